/*
 * Keeps an edited text in `store_` together with an anchor, a caret and a single undo record. Once
 * a text is set, edits go through `replace`, which updates the record, the store and the caret and
 * returns a `Change` telling which lines it touched; `undo` is itself such an edit. Moving by
 * cluster or word changes nothing: it copies a bounded stretch around the position, cuts it into
 * clusters or runs, and turns the offset found back into a position in the text. Positions count
 * UTF-16 units.
 */
#include "editbox/EditModel.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace editbox {

namespace {

// How far around a position clusters and words are looked for. A cluster or a word longer
// than this is cut at the stretch's edge.
constexpr qsizetype kClusterReach = 128;
constexpr qsizetype kWordReach = 512;

enum class Kind { Space, Separator, Word };

// A stretch of one kind: spaces, separators, or a word of one script.
struct Run {
    qsizetype start = 0;
    qsizetype end = 0;
    Kind kind = Kind::Word;
};

// The underscore is left out on purpose to note here: `foo_bar` stays one word, while `foo-bar` is
// cut in three runs.
bool isQtWordSeparator(char32_t c) {
    switch (c) {
    case u'.':
    case u',':
    case u'?':
    case u'!':
    case u'@':
    case u'#':
    case u'$':
    case u':':
    case u';':
    case u'-':
    case u'<':
    case u'>':
    case u'[':
    case u']':
    case u'(':
    case u')':
    case u'{':
    case u'}':
    case u'=':
    case u'/':
    case u'+':
    case u'%':
    case u'&':
    case u'^':
    case u'*':
    case u'\'':
    case u'"':
    case u'`':
    case u'~':
    case u'|':
    case u'\\':
        return true;
    default:
        return false;
    }
}

Kind kindOf(char32_t c) {
    if (c < 0x20 || QChar::isSpace(c))
        return Kind::Space;
    // ASCII is decided by the list above before the Unicode classes are asked, since
    // `QChar::isPunct` holds for the underscore too and would split `foo_bar`.
    if (c < 0x80)
        return isQtWordSeparator(c) ? Kind::Separator : Kind::Word;
    if (QChar::isPunct(c) || QChar::isSymbol(c))
        return Kind::Separator; // 。、「」・ and the like, emoji
    return Kind::Word;
}

bool neutralScript(QChar::Script s) {
    return s == QChar::Script_Common || s == QChar::Script_Inherited || s == QChar::Script_Unknown;
}

// The text cut into runs of whole clusters: spaces, separators, and words that end at every
// change of script (kanji, hiragana, katakana and Latin runs each stand alone). Characters of
// no script of their own (digits, the long-vowel mark) join the word they are in.
std::vector<Run> runsOf(const QString& text) {
    // For example 漢字かな12x gives 漢字, かな12 and x: the digits have no script of their own and stay
    // with the hiragana, and the Latin letter then starts a new run.
    std::vector<Run> runs;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    QChar::Script script = QChar::Script_Common;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        // The finder gives -1 when no boundary is left; taking the rest of the text keeps the loop
        // moving forward.
        if (end <= start)
            end = text.size();
        // The first code point of a cluster decides for all of it, so combining marks never split
        // a word.
        char32_t c = text.at(start).unicode();
        if (QChar::isHighSurrogate(c) && start + 1 < text.size() &&
            text.at(start + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(text.at(start), text.at(start + 1));
        const Kind kind = kindOf(c);
        bool joins = !runs.empty() && runs.back().kind == kind;
        if (kind == Kind::Word) {
            const QChar::Script s = QChar::script(c);
            if (!joins) {
                script = s;
            } else if (!neutralScript(s)) {
                // A word that began with neutral characters takes the first real script it meets:
                // in `12ab` the letters join the digits, and only a later change of script ends
                // the run.
                if (neutralScript(script))
                    script = s;
                else if (s != script) {
                    joins = false;
                    script = s;
                }
            }
        }
        if (joins)
            runs.back().end = end;
        else
            runs.push_back(Run{start, end, kind});
        start = end;
    }
    return runs;
}

// The run holding offset i (runs cover the text without gaps).
const Run* runAt(const std::vector<Run>& runs, qsizetype i) {
    // Finds the first run that ends after i, so an offset on a border belongs to the run that
    // starts there, and the offset at the end of the text has no run.
    const auto it = std::upper_bound(runs.begin(), runs.end(), i,
                                     [](qsizetype v, const Run& r) { return v < r.end; });
    return it == runs.end() ? nullptr : &*it;
}

} // namespace

EditModel::EditModel(qsizetype chunk)
    : store_(chunk) {}

void EditModel::setText(const QString& text) {
    store_.setText(text);
    anchor_ = caret_ = 0;
    // The old record's positions refer to the text just replaced, so it can't be kept.
    undo_ = UndoRecord();
}

void EditModel::setText(const QString& text, const std::vector<quint32>& breaks) {
    store_.setText(text, breaks);
    anchor_ = caret_ = 0;
    undo_ = UndoRecord();
}

// Clamps the position into the text and moves it off the middle of a CR LF pair to before the CR,
// so the caret and anchor never stand between the two.
qsizetype EditModel::normalized(qsizetype pos) const {
    pos = std::clamp(pos, qsizetype(0), store_.size());
    if (pos > 0 && store_.at(pos - 1) == u'\r' && store_.at(pos) == u'\n')
        --pos;
    return pos;
}

void EditModel::setCaret(qsizetype pos, bool extend) {
    caret_ = normalized(pos);
    if (!extend)
        anchor_ = caret_;
}

void EditModel::select(qsizetype anchor, qsizetype caret) {
    anchor_ = normalized(anchor);
    caret_ = normalized(caret);
}

std::optional<Change> EditModel::replace(qsizetype pos, qsizetype length, const QString& text,
                                         EditKind kind) {
    const qsizetype size = store_.size();
    pos = std::clamp(pos, qsizetype(0), size);
    length = std::clamp(length, qsizetype(0), size - pos);
    if (length == 0 && text.isEmpty())
        return std::nullopt; // nothing changes: the undo record stays as it was
    Change change;
    change.pos = pos;
    change.removed = store_.mid(pos, length);
    change.inserted = text;

    UndoRecord& u = undo_;
    // Keystrokes that follow on from each other grow one record. Typing a at 5 and b at 6 leaves
    // position 5 with `ab` inserted; what the first keystroke removed, such as a selection, stays
    // in the record.
    if (kind == EditKind::Typing && u.valid && u.kind == kind && length == 0 &&
        pos == u.pos + u.inserted.size()) {
        u.inserted += text;
    } else if (kind == EditKind::Backspace && u.valid && u.kind == kind && text.isEmpty() &&
               u.inserted.isEmpty() && pos + length == u.pos) {
        // Backspace works towards the front: after c is removed at 2, removing b at 1 gives `bc`
        // at 1.
        u.removed.prepend(change.removed);
        u.pos = pos;
    } else if (kind == EditKind::Delete && u.valid && u.kind == kind && text.isEmpty() &&
               u.inserted.isEmpty() && pos == u.pos) {
        // Forward deletion stays at one position, so the removed text grows at its end.
        u.removed += change.removed;
    } else {
        u = UndoRecord{true, kind, pos, change.removed, text};
    }

    // The line and the old break count must be read before the store changes.
    const qsizetype first = store_.lineOf(pos);
    // Looks one character past the edit, here and again after it, so that a CR before the edit and
    // an LF after it are seen when the edit joins or parts them. A break just after the edit can
    // thus be counted on both sides; the difference between the two counts is what the line count
    // changes by.
    const qsizetype oldLast = store_.lineOf(std::min(size, pos + length + 1));
    change.line = first;
    change.column = pos - store_.lineStart(first);
    store_.replace(pos, length, text);
    const qsizetype newLast = store_.lineOf(std::min(store_.size(), pos + text.size() + 1));
    change.removedBreaks = oldLast - first;
    change.insertedBreaks = newLast - first;
    anchor_ = caret_ = normalized(pos + text.size());
    return change;
}

std::optional<Change> EditModel::undo() {
    if (!undo_.valid)
        return std::nullopt;
    // A copy is needed because `replace` overwrites `undo_` while its text argument still refers
    // to this record.
    const UndoRecord u = undo_;
    std::optional<Change> change = replace(u.pos, u.inserted.size(), u.removed, EditKind::Other);
    // The record is now the reverse edit, so a second undo brings the change back. Its kind
    // `Other` keeps later typing from being merged into it.
    undo_ = UndoRecord{true, EditKind::Other, u.pos, u.inserted, u.removed};
    return change;
}

qsizetype EditModel::previousCodePoint(qsizetype pos) const {
    if (pos <= 0)
        return 0;
    if (pos >= 2 && store_.at(pos - 1) == u'\n' && store_.at(pos - 2) == u'\r')
        return pos - 2;
    if (pos >= 2 && store_.at(pos - 1).isLowSurrogate() && store_.at(pos - 2).isHighSurrogate())
        return pos - 2;
    return pos - 1;
}

qsizetype EditModel::nextCluster(qsizetype pos) const {
    const qsizetype size = store_.size();
    if (pos >= size)
        return size;
    // Text before the position is included because a boundary can depend on it: regional
    // indicators, for instance, pair up into flags from the start of their sequence.
    const qsizetype from = std::max<qsizetype>(0, pos - kClusterReach);
    const qsizetype to = std::min(size, pos + kClusterReach);
    const QString text = store_.mid(from, to - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(int(pos - from));
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? to : normalized(from + next);
}

qsizetype EditModel::previousCluster(qsizetype pos) const {
    if (pos <= 0)
        return 0;
    const qsizetype from = std::max<qsizetype>(0, pos - kClusterReach);
    const qsizetype to = std::min(store_.size(), pos + kClusterReach);
    const QString text = store_.mid(from, to - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(int(pos - from));
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? from : normalized(from + previous);
}

qsizetype EditModel::wordEdge(qsizetype pos, bool forward) const {
    const qsizetype line = store_.lineOf(pos);
    const qsizetype lineStart = store_.lineStart(line);
    const qsizetype length = store_.lineLength(line);
    const qsizetype column = pos - lineStart;
    if (forward && column >= length)
        return line + 1 < store_.lineCount() ? store_.lineStart(line + 1) : store_.size();
    // At the start of a line the step back goes over the break before it, both characters of a CR
    // LF at once.
    if (!forward && column <= 0)
        return previousCodePoint(pos);
    // Words are looked for in a stretch of the line around the position.
    const qsizetype from = std::max<qsizetype>(0, column - (forward ? 64 : kWordReach));
    const qsizetype to = std::min(length, column + (forward ? kWordReach : 64));
    // The stretch reaches far in the direction of travel and a little the other way, so that the
    // run at the position is seen with the text that sets its script.
    const QString text = store_.mid(lineStart + from, to - from);
    const std::vector<Run> runs = runsOf(text);
    qsizetype at = column - from;
    // In `foo  bar`, going forward from 0 passes `foo` and both spaces and stops at 5; going back
    // from 5 passes the spaces and then `foo`, and stops at 0.
    if (forward) {
        // Past the word or the separators here, then past the spaces after them.
        const Run* r = runAt(runs, at);
        if (r) {
            at = r->end;
            if (r->kind != Kind::Space) {
                const Run* next = runAt(runs, at);
                if (next && next->kind == Kind::Space)
                    at = next->end;
            }
        }
    } else {
        // Back over spaces, then over the word or the separators before them.
        const Run* r = at > 0 ? runAt(runs, at - 1) : nullptr;
        if (r && r->kind == Kind::Space) {
            at = r->start;
            r = at > 0 ? runAt(runs, at - 1) : nullptr;
        }
        if (r)
            at = r->start;
    }
    return lineStart + from + at;
}

std::pair<qsizetype, qsizetype> EditModel::wordAt(qsizetype pos) const {
    const qsizetype line = store_.lineOf(pos);
    const qsizetype lineStart = store_.lineStart(line);
    const qsizetype length = store_.lineLength(line);
    const qsizetype column = pos - lineStart;
    const qsizetype from = std::max<qsizetype>(0, column - kWordReach / 2);
    const qsizetype to = std::min(length, column + kWordReach / 2);
    const QString text = store_.mid(lineStart + from, to - from);
    // On an empty line there is no run to look up, and the result is an empty range.
    if (text.isEmpty())
        return {pos, pos};
    const std::vector<Run> runs = runsOf(text);
    // In `ab cd`, offset 2 is the first space and gives `ab`. With two spaces between the words,
    // offset 3 is not the start of the space run, so the spaces themselves are chosen.
    const qsizetype at = std::min(column - from, text.size() - 1); // past the end: the one before
    const Run* r = runAt(runs, at);
    // On a space after a word or a separator, the word or separator before it (as Qt's boxes
    // choose).
    if (r->kind == Kind::Space && r->start == at && at > 0)
        r = runAt(runs, at - 1);
    qsizetype start = r->start;
    qsizetype end = r->end;
    if (r->kind == Kind::Separator) {
        // One separator (one cluster) alone.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        // After the step back from a space, `at` is the end of the separator run; clamping brings
        // it onto the run's last character.
        const qsizetype c = std::clamp(at, r->start, r->end - 1);
        finder.setPosition(int(c));
        start = finder.isAtBoundary() ? c : finder.toPreviousBoundary();
        // `toPreviousBoundary` may have moved the finder, so it is set again before the end is
        // looked for.
        finder.setPosition(int(c));
        end = finder.toNextBoundary();
        if (end < 0)
            end = text.size();
    }
    return {lineStart + from + start, lineStart + from + end};
}

// The range takes in the line's break, except on the last line, which ends with its text.
std::pair<qsizetype, qsizetype> EditModel::lineAt(qsizetype pos) const {
    const qsizetype line = store_.lineOf(pos);
    const qsizetype start = store_.lineStart(line);
    const qsizetype end = line + 1 < store_.lineCount() ? store_.lineStart(line + 1)
                                                        : start + store_.lineLength(line);
    return {start, end};
}

} // namespace editbox
