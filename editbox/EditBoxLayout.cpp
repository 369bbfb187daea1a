#include "editbox/EditBoxLayout.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <optional>

namespace editbox {

namespace {

// Whether glyphs of the text may reach past the box's row height: combining marks and
// letters outside the common scripts (whose fonts keep to their line height) do.
bool mayReachOut(QStringView text) {
    // Surrogate halves lie outside the ranges skipped here, so a character beyond U+FFFF, such as
    // an emoji, also answers true. A true only makes makeLayout measure the glyphs; it does not by
    // itself make the row taller.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x300 || (u >= 0x3000 && u <= 0x9fff) || (u >= 0xac00 && u <= 0xd7af) ||
            (u >= 0xff00 && u <= 0xffef))
            continue;
        return true;
    }
    return false;
}

// Whether the text holds a combining mark.
bool hasMarks(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (QChar::isMark(c))
            return true;
    }
    return false;
}

// Whether the character is of a script of its own; the others (punctuation, digits, symbols,
// emoji, spaces, and marks of no script) are laid out in the script of the text around them.
bool ownScript(char32_t c) {
    return QChar::script(c) > QChar::Script_Common;
}

// The index of the text's first character of a script of its own, and the character; -1 when
// there is none.
qsizetype firstOwnIn(QStringView text, char32_t& c) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        c = text[i].unicode();
        const bool pair =
            QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
        if (ownScript(c))
            return i;
        if (pair)
            ++i;
    }
    c = 0;
    return -1;
}

// The character whose script the characters of no script of their own take after `text`,
// given the one before it (0: none yet), as the layout reads scripts: the last one of a script
// of its own but for marks, which stay in the script they follow; where none came before, the
// first one, a mark too.
char32_t scriptAfter(QStringView text, char32_t before) {
    for (qsizetype i = text.size(); i > 0;) {
        char32_t c = text[--i].unicode();
        if (QChar::isLowSurrogate(c) && i > 0 && text[i - 1].isHighSurrogate())
            c = QChar::surrogateToUcs4(text[--i].unicode(), char16_t(c));
        if (ownScript(c) && !QChar::isMark(c))
            return c;
    }
    if (before != 0)
        return before;
    char32_t first = 0;
    firstOwnIn(text, first);
    return first;
}

bool sameScript(char32_t a, char32_t b) {
    return a == 0 || b == 0 ? a == b : QChar::script(a) == QChar::script(b);
}

// Far above any row: the rows of a layout's lead are never drawn.
constexpr qreal kLeadTop = -1e6;

} // namespace

// Replaces one character by one, so a column in the shown text is the same column in the store.
// U+2028 must not reach QTextLayout, which would break the row there. A tab is left for the layout
// to expand.
QString shownText(QString text) {
    QChar* d = text.data();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t c = d[i].unicode();
        if ((c < 0x20 && c != u'\t') || c == 0x7f || c == 0x2028 || c == 0x2029 || c == 0xfffc)
            d[i] = QChar(0x25a1);
    }
    return text;
}

// wholeLine_ is computed from the member piece_, so piece_ has to be declared before it. The extra
// half keeps a line slightly longer than a piece in one layout: with a piece of 1000, up to 1500
// characters. setFont also makes the first row estimates, so the store is read here already.
EditBoxLayout::EditBoxLayout(const TextStore& store, qsizetype piece)
    : store_(store)
    , piece_(std::max<qsizetype>(16, piece))
    , wholeLine_(piece_ * 3 / 2) {
    option_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFont(QFont());
}

void EditBoxLayout::setFont(const QFont& font) {
    font_ = font;
    const QFontMetricsF fm(font_);
    // Rounded up to a whole number, as is the extra room in makeLayout. Row tops are then sums of
    // whole numbers, which lets relayoutAfter compare them with ==.
    rowHeight_ = std::ceil(fm.lineSpacing());
    averageCharWidth_ = std::max<qreal>(1, fm.averageCharWidth());
    restimateAll();
}

void EditBoxLayout::setWidth(qreal width) {
    width = std::max<qreal>(width, 8);
    // Setting the same width again must not throw away layouts and exact row counts.
    if (width == width_)
        return;
    width_ = width;
    restimateAll();
}

void EditBoxLayout::reset() {
    preedit_.clear();
    preeditLine_ = -1;
    restimateAll();
}

qsizetype EditBoxLayout::estimate(qsizetype chars) const {
    return rowsFor(chars, charsPerRow());
}

qsizetype EditBoxLayout::rowsFor(qsizetype chars, qsizetype perRow) {
    return chars <= perRow ? 1 : (chars + perRow - 1) / perRow;
}

void EditBoxLayout::restimateAll() {
    lines_.clear();
    const qsizetype perRow = charsPerRow();
    std::vector<qint32> counts;
    counts.reserve(size_t(store_.lineCount()));
    store_.forEachLineLength(
        [&counts, perRow](qsizetype chars) { counts.push_back(qint32(rowsFor(chars, perRow))); });
    rows_.adopt(std::move(counts));
}

EditBoxLayout::Line& EditBoxLayout::lineInfo(qsizetype line) {
    // Makes an empty entry for a line not seen yet. lines_ is a std::map, so the reference stays
    // valid while entries of other lines are added or erased.
    return lines_[line];
}

// Has to run after a change to a line's pieces: row() searches by firstRow, and locate relies on
// the sums in rows_. Pieces of 10 and 12 rows with the rest estimated at 30 make the line count 52
// rows.
void EditBoxLayout::refreshRows(qsizetype line, Line& info) {
    qsizetype rows = 0;
    for (Piece& p : info.pieces) {
        p.firstRow = rows;
        rows += p.rows;
    }
    if (!info.complete)
        rows += estimate(store_.lineLength(line) - info.known());
    rows_.set(line, std::max<qsizetype>(1, rows));
}

bool EditBoxLayout::holdsPreedit(qsizetype line, qsizetype start, qsizetype through) const {
    return !preedit_.isEmpty() && line == preeditLine_ && preeditColumn_ >= start &&
           (preeditColumn_ < through ||
            (preeditColumn_ == through && through == store_.lineLength(line)));
}

qsizetype EditBoxLayout::fromLayout(const Piece& piece, int pos) {
    const qsizetype column = piece.start - piece.lead + pos;
    if (piece.preeditAt < 0 || column <= piece.preeditAt)
        return column;
    return std::max(piece.preeditAt, column - piece.preeditLength);
}

int EditBoxLayout::cutRow(const Piece& piece) {
    // Where a row ends is decided by what comes after it: the word that does not fit, measured
    // to its end, and the last glyph with its overhang, which the text's end measures as the
    // last. So the rows that these reach past the text's end are laid out again with the next
    // piece: the last row; the one before it when the last holds one character alone; and the
    // rows from the one where the last word of the text starts (the one before it, when that
    // word starts a row).
    const int last = piece.rowsLaidOut() - 1;
    if (last <= 0)
        return 0;
    const QString& text = piece.layout->text();
    int cut = last;
    const QTextLine end = piece.rowLine(last);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme,
                                   text.constData() + end.textStart(), end.textLength());
    if (characters.toNextBoundary() == end.textLength())
        cut = last - 1;
    // The last word starts after the last three rows' start, or is wider than a row: it breaks
    // anywhere, where it would.
    const int from = piece.rowLine(std::max(0, last - 2)).textStart();
    QTextBoundaryFinder words(QTextBoundaryFinder::Line, text.constData() + from,
                              text.size() - from);
    words.toEnd();
    const qsizetype word = words.toPreviousBoundary();
    if (word > 0) {
        const int at = from + int(word);
        int row = last;
        while (row > 0 && piece.rowLine(row).textStart() >= at)
            --row;
        cut = std::min(cut, row);
    }
    return cut;
}

char32_t EditBoxLayout::firstOwnScript(qsizetype line, Line& info) const {
    if (info.firstOwnAt == -2) {
        info.firstOwnAt = -1;
        info.firstOwn = 0;
        const qsizetype lineStart = store_.lineStart(line);
        const qsizetype length = store_.lineLength(line);
        // A step at a time, each read one character further, so a pair cut at its end is
        // read whole.
        constexpr qsizetype kStep = 4096;
        for (qsizetype at = 0; at < length && info.firstOwnAt < 0; at += kStep) {
            const QString text = store_.mid(lineStart + at, std::min(kStep + 1, length - at));
            const qsizetype i = firstOwnIn(text, info.firstOwn);
            if (i >= 0 && i < kStep)
                info.firstOwnAt = at + i;
            else
                info.firstOwn = 0;
        }
    }
    return info.firstOwn;
}

char32_t EditBoxLayout::scriptAt(qsizetype line, const Line& info, qsizetype column) const {
    if (column <= 0)
        return 0;
    auto it = std::upper_bound(info.pieces.begin(), info.pieces.end(), column,
                               [](qsizetype c, const Piece& p) { return c <= p.start; });
    if (it != info.pieces.begin() && !(it - 1)->gap && (it - 1)->end == column)
        return (it - 1)->scriptAfter;
    // After a stretch not laid out: the text before, as far as is cheap to read (a character
    // of a script of its own is seldom far).
    constexpr qsizetype kLookBack = 4096;
    const qsizetype from = std::max<qsizetype>(0, column - kLookBack);
    return scriptAfter(store_.mid(store_.lineStart(line) + from, column - from), 0);
}

char32_t EditBoxLayout::scriptInside(qsizetype line, const Piece& piece, qsizetype column) const {
    return scriptAfter(store_.mid(store_.lineStart(line) + piece.start, column - piece.start),
                       piece.scriptBefore);
}

std::unique_ptr<QTextLayout> EditBoxLayout::layOut(qsizetype line, qsizetype start,
                                                   const QString& lead, int scriptLead,
                                                   const QString& own, Piece& piece) {
    QString text = lead + own;
    piece.lead = int(lead.size());
    // The composed text goes in where it stands, through the same shown form.
    const bool composed = holdsPreedit(line, start, start + own.size());
    const int preeditPos = int(preeditColumn_ - start) + piece.lead;
    if (composed)
        text.insert(preeditPos, preedit_);
    piece.preeditAt = composed ? preeditColumn_ : -1;
    piece.preeditLength = composed ? int(preedit_.size()) : 0;
    auto layout = std::make_unique<QTextLayout>(text, font_);
    if (composed) {
        QTextLayout::FormatRange underline;
        underline.start = preeditPos;
        underline.length = int(preedit_.size());
        underline.format.setFontUnderline(true);
        layout->setFormats({underline});
    }
    if (piece.lead > 0) {
        // The lead does not decide which way the piece's paragraph reads: its own text does.
        QTextOption option = option_;
        option.setTextDirection(
            QStringView(text).mid(piece.lead).isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        layout->setTextOption(option);
    } else {
        layout->setTextOption(option_);
    }
    layout->setCacheEnabled(true);
    layout->beginLayout();
    // The script's character ends its row with the line separator; the text before the piece
    // fills a row of its own, as many characters as it holds.
    int ends = 0;
    while (ends < scriptLead) {
        QTextLine row = layout->createLine();
        if (!row.isValid())
            break;
        row.setLineWidth(width_);
        ends = row.textStart() + row.textLength();
    }
    if (piece.lead > scriptLead) {
        const int characters = [&] {
            QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text.constData() + ends,
                                         piece.lead - ends);
            int count = 0;
            while (clusters.toNextBoundary() > 0)
                ++count;
            return count;
        }();
        QTextLine row = layout->createLine();
        // A row holds as many glyphs as it is given: ligatures join characters, and clusters
        // may hold several glyphs (the letters of a flag that is none, say).
        const auto rowEnd = [&row] { return row.textStart() + row.textLength(); };
        const int codePoints = int(QStringView(text).mid(ends, piece.lead - ends).toUcs4().size());
        int n = characters;
        row.setNumColumns(n);
        while (rowEnd() < piece.lead && n < codePoints)
            row.setNumColumns(++n);
        while (rowEnd() > piece.lead && n > 1)
            row.setNumColumns(--n);
        if (rowEnd() != piece.lead) {
            layout->endLayout();
            return nullptr;
        }
    }
    piece.skip = layout->lineCount();
    for (;;) {
        QTextLine row = layout->createLine();
        if (!row.isValid())
            break;
        row.setLineWidth(width_);
    }
    layout->endLayout();
    return layout;
}

qsizetype EditBoxLayout::contextBefore(qsizetype line, qsizetype start,
                                       char32_t scriptBefore) const {
    // The layout measures a row's glyphs with the glyphs before them in the same run of one
    // script (the text's runs, which tabs also end): it reads the last glyph of the row before,
    // and where a run starts, a glyph of the run before it. So the piece's layout holds the
    // text from the start of the run that its first character follows, if that is near.
    constexpr qsizetype kNear = 32;
    if (start <= 0)
        return 0;
    const qsizetype from = std::max<qsizetype>(0, start - kNear);
    const QString before = store_.mid(store_.lineStart(line) + from, start - from);
    const int script = scriptBefore != 0 ? QChar::script(scriptBefore) : -1;
    qsizetype runStart = before.size(); // in `before`
    bool ended = false;
    for (qsizetype i = before.size(); i > 0 && !ended;) {
        char32_t c = before[--i].unicode();
        if (c == u'\t') {
            runStart = i + 1 == before.size() ? i : i + 1; // a tab is a run of its own
            ended = true;
        } else {
            if (QChar::isLowSurrogate(c) && i > 0 && before[i - 1].isHighSurrogate())
                c = QChar::surrogateToUcs4(before[--i].unicode(), char16_t(c));
            if (ownScript(c) && !QChar::isMark(c)) {
                // The run starts at the first character of its script after another's.
                ended = QChar::script(c) != script;
                if (!ended)
                    runStart = i;
            }
        }
    }
    if (!ended) {
        if (from == 0) {
            runStart = 0; // the line's first run holds what comes before its first letter
        } else {
            // Farther than is cheap: from a character's start near it.
            runStart = 0;
            while (runStart < before.size() && (before[runStart].isLowSurrogate() ||
                                                takesBreakFromBefore(line, from + runStart)))
                ++runStart;
        }
    }
    return before.size() - runStart;
}

std::unique_ptr<QTextLayout> EditBoxLayout::makeLayout(qsizetype line, qsizetype start,
                                                       qsizetype through, Piece& piece) {
    const QString own = shownText(store_.mid(store_.lineStart(line) + start, through - start));
    // The piece's first characters take the script, and the font, that the text before them
    // gives them: a character of that script goes first, in rows of its own. Before any such
    // character they take the script of the first one after them, maybe past the piece.
    char32_t script = piece.scriptBefore;
    piece.ahead = script == 0 && scriptAfter(own, 0) == 0;
    if (piece.ahead)
        script = firstOwnScript(line, lines_[line]);
    QString lead;
    if (script != 0) {
        lead = QString::fromUcs4(&script, 1);
        lead += QChar::LineSeparator;
    }
    const int scriptLead = int(lead.size());
    // Then the text before the piece that its rows are measured with, in a row of its own.
    const qsizetype context = contextBefore(line, start, piece.scriptBefore);
    lead += shownText(store_.mid(store_.lineStart(line) + start - context, context));
    std::unique_ptr<QTextLayout> layout = layOut(line, start, lead, scriptLead, own, piece);
    if (!layout) // the context's row did not end at the piece's start
        layout = layOut(line, start, lead.left(scriptLead), scriptLead, own, piece);
    const QString& text = layout->text();
    for (int i = 0; i < piece.skip; ++i)
        layout->lineAt(i).setPosition(QPointF(0, kLeadTop));
    // A row whose glyphs reach past the row height (stacked marks, taller fallback glyphs)
    // gets the room they need above and below.
    std::vector<qreal> tops;
    tops.reserve(size_t(layout->lineCount() - piece.skip) + 1);
    qreal y = 0;
    for (int i = piece.skip; i < layout->lineCount(); ++i) {
        QTextLine row = layout->lineAt(i);
        qreal above = 0;
        qreal below = 0;
        if (mayReachOut(QStringView(text).mid(row.textStart(), row.textLength()))) {
            qreal inkTop = row.y();
            qreal inkBottom = row.y() + rowHeight_;
            const QList<QGlyphRun> runs = row.glyphRuns();
            for (const QGlyphRun& run : runs) {
                const QRawFont font = run.rawFont();
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> at = run.positions();
                for (qsizetype g = 0; g < glyphs.size() && g < at.size(); ++g) {
                    const QRectF ink = font.boundingRect(glyphs[g]).translated(at[g]);
                    if (!ink.isEmpty()) {
                        inkTop = std::min(inkTop, ink.top());
                        inkBottom = std::max(inkBottom, ink.bottom());
                    }
                }
            }
            above = std::ceil(row.y() - inkTop);
            below = std::ceil(inkBottom - row.y() - rowHeight_);
        }
        tops.push_back(y);
        row.setPosition(QPointF(0, y + above));
        y += rowHeight_ + above + below;
    }
    tops.push_back(y);
    piece.tops = std::move(tops);
    ++layoutsMade_;
    return layout;
}

EditBoxLayout::Piece EditBoxLayout::layoutPiece(qsizetype line, qsizetype start, qsizetype limit,
                                                char32_t scriptBefore) {
    Piece p;
    p.start = start;
    p.scriptBefore = scriptBefore;
    // A piece ends where a row ends: one that holds less than a whole row is laid out again,
    // twice as long, until it holds one.
    int next = 0; // the row that starts the next piece
    for (qsizetype span = piece_;; span *= 2) {
        p.layoutEnd =
            limit - start <= std::max(wholeLine_, span * 3 / 2)
                ? limit
                : runsReach(line, start, wordEdge(line, start, start + span, limit), limit);
        p.layout = makeLayout(line, start, p.layoutEnd, p);
        if (p.layoutEnd == limit)
            break;
        // The last row may be cut short by the piece's end: it starts the next piece. So do the
        // rows that the text's end decided, one that begins with a mark, which breaks as what
        // it follows does (a tab, say), and one that begins inside the composed text or just
        // after it, which the next piece, starting at its column, lays out whole.
        const auto startsNext = [&](int row) {
            const int at = p.rowLine(row).textStart();
            const int composed = p.lead + int(p.preeditAt - start);
            if (p.preeditAt >= 0 && at > composed && at <= composed + p.preeditLength)
                return false;
            return !takesBreakFromBefore(line, fromLayout(p, at));
        };
        next = cutRow(p);
        while (next > 0 && !startsNext(next))
            --next;
        if (next > 0)
            break;
    }
    if (p.layoutEnd == limit) {
        p.end = limit;
        p.rows = p.rowsLaidOut();
    } else {
        p.end = fromLayout(p, p.rowLine(next).textStart());
        p.rows = next;
    }
    p.scriptAfter =
        p.preeditAt < 0
            ? scriptAfter(QStringView(p.layout->text()).mid(p.lead, p.end - start), scriptBefore)
            : scriptInside(line, p, p.end);
    p.used = tick_;
    return p;
}

bool EditBoxLayout::extend(qsizetype line, Line& info) {
    if (info.complete)
        return false;
    const qsizetype length = store_.lineLength(line);
    Piece p = layoutPiece(line, info.known(), length, scriptAt(line, info, info.known()));
    p.guessed = !info.pieces.empty() && (info.pieces.back().gap || info.pieces.back().guessed);
    info.complete = p.end >= length;
    info.pieces.push_back(std::move(p));
    // Walking far into a long line keeps only the last few layouts; the rows found stay.
    constexpr size_t kKept = 8;
    if (info.pieces.size() > kKept)
        info.pieces[info.pieces.size() - kKept - 1].layout.reset();
    refreshRows(line, info);
    return true;
}

qsizetype EditBoxLayout::charsPerRow() const {
    return std::max<qsizetype>(1, qsizetype(std::floor(width_ / averageCharWidth_)));
}

bool EditBoxLayout::takesBreakFromBefore(qsizetype line, qsizetype column) const {
    if (column <= 0 || column >= store_.lineLength(line))
        return false;
    const qsizetype at = store_.lineStart(line) + column;
    char32_t c = store_.at(at).unicode();
    if (QChar::isHighSurrogate(c) && column + 1 < store_.lineLength(line))
        c = QChar::surrogateToUcs4(char16_t(c), store_.at(at + 1).unicode());
    // A mark, a zero-width joiner, and the skin tones that follow an emoji.
    return QChar::isMark(c) || c == 0x200d || (c >= 0x1f3fb && c <= 0x1f3ff);
}

qsizetype EditBoxLayout::clusterEdge(qsizetype line, qsizetype from, qsizetype column,
                                     qsizetype limit) const {
    // A piece cut inside a character (between the halves of a surrogate pair, before a
    // combining mark or a joined emoji) would lay out its last character as another, wider or
    // narrower, and move the end of the row before it. Clusters are found from the piece's
    // start, which is a row's start and so the start of one.
    constexpr qsizetype kLongestCluster = 64;
    const qsizetype lineStart = store_.lineStart(line);
    const qsizetype to = std::min(limit, column + kLongestCluster);
    const QString text = store_.mid(lineStart + from, to - from);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    clusters.setPosition(int(column - from));
    if (clusters.isAtBoundary())
        return column;
    const qsizetype next = clusters.toNextBoundary();
    return next < 0 ? to : from + next;
}

qsizetype EditBoxLayout::wordEdge(qsizetype line, qsizetype from, qsizetype column,
                                  qsizetype limit) const {
    // Where a row ends depends on the whole word after it, to its end: a word that runs on
    // into text of another script (another run of glyphs) can leave the row before it a
    // character longer. So a piece's text ends at a place where the line may break, if one is
    // near; a longer word is cut between its characters. The rules for breaking look back
    // over spaces and the like: a little of the text before the column is read too.
    constexpr qsizetype kBefore = 256;
    constexpr qsizetype kLongestWord = 1024;
    const qsizetype begin = std::max(from, column - kBefore);
    for (qsizetype ahead = 64;; ahead = kLongestWord) {
        const qsizetype to = std::min(limit, column + ahead);
        const QString text = shownText(store_.mid(store_.lineStart(line) + begin, to - begin));
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
        breaks.setPosition(int(column - begin));
        const qsizetype at = breaks.isAtBoundary() ? column - begin : breaks.toNextBoundary();
        if (at >= 0 && (at < text.size() || to == limit))
            return begin + at;
        if (to == limit || ahead == kLongestWord)
            return clusterEdge(line, from, column, limit);
    }
}

qsizetype EditBoxLayout::runsReach(qsizetype line, qsizetype start, qsizetype end,
                                   qsizetype limit) const {
    // Where the word after a row runs on into another run of glyphs (another script, a tab)
    // with no place to break between them, the layout measures the overhang of the row's last
    // glyph with a glyph of the next run: the one as far into it as the row's last glyph is
    // into its own run. So the text goes on past each such join as far as the run before it
    // is long (from the context before the piece, at most this far back).
    constexpr qsizetype kContext = 32;
    constexpr qsizetype kFarthest = 4096;
    const qsizetype lineStart = store_.lineStart(line);
    const qsizetype from = std::max<qsizetype>(0, start - kContext);
    qsizetype scanned = from;
    qsizetype runStart = from;
    int script = -1;
    bool afterTab = false;
    while (scanned < end) {
        const QString text = shownText(store_.mid(lineStart + from, end - from));
        std::optional<QTextBoundaryFinder> breaks; // found only where runs meet
        qsizetype need = end;
        for (qsizetype i = scanned - from; i < text.size(); ++i) {
            char32_t c = text[i].unicode();
            const qsizetype at = i;
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
            const bool tab = c == u'\t';
            const int sc = QChar::script(c);
            const bool own = ownScript(c) && !QChar::isMark(c);
            bool joins = tab || afterTab;
            if (own && !tab) {
                if (script >= 0 && sc != script)
                    joins = true;
                if (script < 0 || joins)
                    script = sc;
            }
            afterTab = tab;
            if (!joins)
                continue;
            if (!breaks)
                breaks.emplace(QTextBoundaryFinder::Line, text);
            breaks->setPosition(int(at));
            if (at > 0 && !breaks->isAtBoundary())
                need = std::max(need, from + at + (at - (runStart - from)) + 2);
            runStart = from + at;
        }
        scanned = end;
        if (need <= end || need - start > kFarthest || end >= limit)
            break;
        end = wordEdge(line, start, std::min(need, limit), limit);
    }
    return end;
}

qsizetype EditBoxLayout::safeStart(qsizetype line, qsizetype column) const {
    column = std::clamp<qsizetype>(column, 0, store_.lineLength(line));
    const qsizetype at = store_.lineStart(line) + column;
    // A start found by arithmetic can fall between the halves of a surrogate pair; stepping back
    // keeps the character whole in one piece.
    if (column > 0 && store_.at(at).isLowSurrogate() && store_.at(at - 1).isHighSurrogate())
        --column;
    return column;
}

EditBoxLayout::Piece EditBoxLayout::gapPiece(qsizetype start, qsizetype end, qsizetype rows) {
    Piece g;
    g.gap = true;
    g.start = start;
    g.end = end;
    g.layoutEnd = end;
    // At least one row, because fillGapAtRow divides by the count and the search by firstRow needs
    // distinct rows. The upper limit keeps the estimate within an int.
    g.rows = int(std::clamp<qsizetype>(rows, 1, INT_MAX / 2));
    return g;
}

void EditBoxLayout::replaceGap(qsizetype line, Line& info, size_t k, qsizetype start,
                               qsizetype rowsBefore) {
    const char32_t scriptBefore = scriptAt(line, info, start);
    const Piece g = std::move(info.pieces[k]);
    std::vector<Piece> parts;
    if (start > g.start)
        parts.push_back(gapPiece(g.start, start, rowsBefore));
    // Laid out from a start guessed inside the stretch: its rows may break a little apart
    // from where the whole line would break them, and are counted as found.
    Piece p = layoutPiece(line, start, g.end, scriptBefore);
    p.guessed = true;
    const qsizetype end = p.end;
    parts.push_back(std::move(p));
    if (end < g.end)
        parts.push_back(gapPiece(end, g.end, estimate(g.end - end)));
    info.pieces.erase(info.pieces.begin() + qsizetype(k));
    info.pieces.insert(info.pieces.begin() + qsizetype(k), std::make_move_iterator(parts.begin()),
                       std::make_move_iterator(parts.end()));
    refreshRows(line, info);
}

void EditBoxLayout::fillGapAtRow(qsizetype line, Line& info, size_t k, qsizetype row) {
    const Piece& g = info.pieces[k];
    // The column is found in proportion: in a gap of 100 rows from row 10, covering columns 1000
    // to 9000, row 35 is 25 rows in and starts at column 3000. The gap left before it gets those
    // 25 rows, so the new piece begins at the row asked for.
    const qsizetype i = std::clamp<qsizetype>(row - g.firstRow, 0, g.rows - 1);
    const qsizetype start = safeStart(line, g.start + i * (g.end - g.start) / g.rows);
    replaceGap(line, info, k, start, i);
}

void EditBoxLayout::fillGapAtColumn(qsizetype line, Line& info, size_t k, qsizetype column) {
    const Piece& g = info.pieces[k];
    // Starts half a piece early so that rows before the column are laid out too.
    const qsizetype start = safeStart(line, std::max(g.start, column - piece_ / 2));
    replaceGap(line, info, k, start, estimate(start - g.start));
}

bool EditBoxLayout::ensureRow(qsizetype line, qsizetype row) {
    if (line < 0 || line >= store_.lineCount())
        return false;
    Line& info = lineInfo(line);
    auto known = [&] {
        return info.pieces.empty() ? 0 : info.pieces.back().firstRow + info.pieces.back().rows;
    };
    // A row far past what is laid out: the rows between are estimated, not laid out.
    const qsizetype far = row - known();
    const qsizetype length = store_.lineLength(line);
    // With 80 characters a row, a piece of 1000, and 20 rows known up to column 1600, asking for
    // row 1020 in a line long enough adds a gap of 1000 rows up to column 81600; extend goes on
    // from there. Near the line's end no gap is made, as the guessed start could leave too little
    // text behind it.
    if (!info.complete && far > 4 * estimate(piece_) && far < length) {
        const qsizetype start = safeStart(line, info.known() + far * charsPerRow());
        if (start + 2 * piece_ < length) {
            info.pieces.push_back(gapPiece(info.known(), start, far));
            refreshRows(line, info);
        }
    }
    while (!info.complete && known() <= row)
        extend(line, info);
    return row < known();
}

EditBoxLayout::Piece& EditBoxLayout::pieceForColumn(qsizetype line, Line& info, qsizetype column) {
    // A column far past what is laid out: the stretch before it is estimated.
    if (!info.complete && column - info.known() > 4 * piece_) {
        const qsizetype start = safeStart(line, column - piece_ / 2);
        info.pieces.push_back(gapPiece(info.known(), start, estimate(start - info.known())));
        refreshRows(line, info);
    }
    // A column where one piece ends belongs to the next, hence >=. At the line's end no next piece
    // exists; the loop stops because the line is complete, and the last piece answers.
    while (!info.complete && (info.pieces.empty() || column >= info.known()))
        extend(line, info);
    // Filling a gap rearranges the vector and invalidates the iterator, so the search starts over
    // until it lands on a piece that is laid out.
    for (;;) {
        auto it = std::upper_bound(info.pieces.begin(), info.pieces.end(), column,
                                   [](qsizetype c, const Piece& p) { return c < p.start; });
        if (it != info.pieces.begin())
            --it;
        if (!it->gap)
            return *it;
        fillGapAtColumn(line, info, size_t(it - info.pieces.begin()), column);
    }
}

const QTextLayout& EditBoxLayout::pieceLayout(qsizetype line, Piece& piece) {
    if (!piece.layout) {
        // Laid out again from the same text: its rows break where they did.
        piece.layout = makeLayout(line, piece.start, piece.layoutEnd, piece);
    }
    piece.used = tick_;
    return *piece.layout;
}

std::pair<qsizetype, qsizetype> EditBoxLayout::locate(qsizetype globalRow) const {
    const qsizetype lines = rows_.size();
    globalRow = std::max<qsizetype>(0, globalRow);
    const qsizetype line = rows_.find(globalRow);
    if (line >= lines)
        return {lines - 1, rows_.value(lines - 1) - 1};
    return {line, globalRow - rows_.prefix(line)};
}

qsizetype EditBoxLayout::rowOfColumn(qsizetype line, qsizetype column) {
    Line& info = lineInfo(line);
    Piece& p = pieceForColumn(line, info, column);
    const QTextLayout& layout = pieceLayout(line, p);
    const int pos = int(column - p.start) + p.lead +
                    (p.preeditAt >= 0 && column > p.preeditAt ? p.preeditLength : 0);
    const QTextLine tl = layout.lineForTextPosition(pos);
    int index = tl.isValid() ? tl.lineNumber() - p.skip : -1;
    if (index < 0 || index >= p.rows)
        index = p.rows - 1;
    return p.firstRow + index;
}

qsizetype EditBoxLayout::rowOfComposed(qsizetype line, qsizetype column, int within) {
    Line& info = lineInfo(line);
    Piece& p = pieceForColumn(line, info, column);
    const QTextLayout& layout = pieceLayout(line, p);
    if (p.preeditAt != column)
        within = 0;
    const QTextLine tl = layout.lineForTextPosition(int(column - p.start) + p.lead + within);
    int index = tl.isValid() ? tl.lineNumber() - p.skip : -1;
    if (index < 0 || index >= p.rows)
        index = p.rows - 1;
    return p.firstRow + index;
}

void EditBoxLayout::setPreedit(qsizetype line, qsizetype column, const QString& text) {
    const qsizetype oldLine = preeditLine_;
    const qsizetype oldColumn = preeditColumn_;
    const bool had = !preedit_.isEmpty();
    preedit_ = shownText(text);
    preeditLine_ = text.isEmpty() ? -1 : line;
    preeditColumn_ = column;
    // The composed text changes the rows as typing it there would: the pieces around the old
    // place and the new are laid out again, as after an edit, until their rows meet the old
    // ones; a line not laid out yet takes it in when it is.
    const qsizetype reach = editReach_;
    auto relay = [this](qsizetype l, qsizetype c) {
        const auto it = lines_.find(l);
        if (it != lines_.end())
            relayoutAfter(l, it->second, c, 0, 0, true);
    };
    if (had)
        relay(oldLine, oldColumn);
    if (!text.isEmpty())
        relay(line, column);
    editReach_ = reach;
}

EditBoxLayout::RowRef EditBoxLayout::row(qsizetype line, qsizetype row) {
    RowRef ref;
    if (!ensureRow(line, row))
        return ref;
    Line& info = lines_[line];
    auto find = [&] {
        auto it = std::upper_bound(info.pieces.begin(), info.pieces.end(), row,
                                   [](qsizetype r, const Piece& p) { return r < p.firstRow; });
        return --it;
    };
    auto it = find();
    while (it->gap) {
        fillGapAtRow(line, info, size_t(it - info.pieces.begin()), row);
        it = find();
    }
    const QTextLayout& layout = pieceLayout(line, *it);
    const int index = std::min(int(row - it->firstRow), it->rowsLaidOut() - 1);
    ref.layout = &layout;
    ref.index = index + it->skip;
    ref.offset = it->start - it->lead;
    const QTextLine tl = it->rowLine(index);
    ref.start = fromLayout(*it, tl.textStart());
    ref.end = index == it->rows - 1 ? it->end : fromLayout(*it, tl.textStart() + tl.textLength());
    ref.preeditAt = it->preeditAt;
    ref.preeditLength = it->preeditLength;
    if (size_t(index) + 1 < it->tops.size()) {
        ref.top = it->tops[size_t(index)];
        ref.height = it->tops[size_t(index) + 1] - ref.top;
    } else {
        ref.top = index * rowHeight_;
        ref.height = rowHeight_;
    }
    return ref;
}

void EditBoxLayout::trim() {
    for (auto it = lines_.begin(); it != lines_.end();) {
        bool any = false;
        for (Piece& p : it->second.pieces) {
            // A layout used since the last trim carries the present tick and survives; one left
            // untouched until the next trim is dropped then. Row counts stay either way.
            if (p.layout && p.used < tick_)
                p.layout.reset();
            any = any || p.layout;
        }
        // A short line keeps its exact row count in the sums; nothing else to keep.
        // The line with the composed text keeps its layout: its rows count that text.
        const bool shortLine =
            it->second.complete && it->second.pieces.size() == 1 && it->first != preeditLine_;
        if (!any && shortLine)
            it = lines_.erase(it);
        else
            ++it;
    }
    ++tick_;
}

std::vector<qsizetype> EditBoxLayout::rowStarts(qsizetype line) {
    std::vector<qsizetype> starts;
    const auto old = lines_.find(line);
    // Estimated stretches, or rows from a guessed start: laid out from the start instead.
    if (old != lines_.end() && std::any_of(old->second.pieces.begin(), old->second.pieces.end(),
                                           [](const Piece& p) { return p.gap || p.guessed; }))
        lines_.erase(old);
    Line& info = lineInfo(line);
    while (extend(line, info)) {
    }
    for (Piece& p : info.pieces) {
        pieceLayout(line, p);
        for (int i = 0; i < p.rows && i < p.rowsLaidOut(); ++i)
            starts.push_back(fromLayout(p, p.rowLine(i).textStart()));
    }
    return starts;
}

void EditBoxLayout::edited(qsizetype line, qsizetype column, qsizetype removedChars,
                           qsizetype removedBreaks, qsizetype insertedChars,
                           qsizetype insertedBreaks) {
    editReach_ = -1;
    if (removedBreaks != 0 || insertedBreaks != 0) {
        const qsizetype shift = insertedBreaks - removedBreaks;
        std::map<qsizetype, Line> moved;
        for (auto& [l, info] : lines_) {
            if (l <= line)
                moved.emplace(l, std::move(info));
            else if (l > line + removedBreaks)
                moved.emplace(l + shift, std::move(info));
        }
        lines_.swap(moved);
        std::vector<qsizetype> added;
        added.reserve(size_t(insertedBreaks));
        const qsizetype perRow = charsPerRow();
        store_.forEachLineLength(line + 1, insertedBreaks, [&added, perRow](qsizetype chars) {
            added.push_back(rowsFor(chars, perRow));
        });
        rows_.replace(line + 1, removedBreaks, added);
    }
    const auto it = lines_.find(line);
    const qsizetype length = store_.lineLength(line);
    if (it == lines_.end()) {
        rows_.set(line, estimate(length));
        return;
    }
    if (length <= wholeLine_) {
        // A line in view is laid out again at once, so its row count stays exact.
        lines_.erase(it);
        Line& info = lineInfo(line);
        extend(line, info);
        editReach_ = length;
        return;
    }
    const bool sameLine = removedBreaks == 0 && insertedBreaks == 0;
    if (!keepsFirstOwnScript(line, it->second, column, removedChars, insertedChars, sameLine))
        return;
    relayoutAfter(line, it->second, column, removedChars, insertedChars - removedChars, sameLine);
}

bool EditBoxLayout::keepsFirstOwnScript(qsizetype line, Line& info, qsizetype column,
                                        qsizetype removed, qsizetype inserted, bool sameLine) {
    if (info.firstOwnAt >= 0 && info.firstOwnAt < column)
        return true;
    const qsizetype oldAt = info.firstOwnAt;
    const char32_t old = info.firstOwn;
    info.firstOwnAt = -2;
    const auto ahead = std::find_if(info.pieces.begin(), info.pieces.end(),
                                    [](const Piece& p) { return p.ahead; });
    if (ahead == info.pieces.end())
        return true;
    // The pieces before the line's first character of a script of its own took its script:
    // they stay while the first one after the edit has the same script.
    bool same = false;
    if (sameLine && oldAt != -2) {
        char32_t first = 0;
        const qsizetype at =
            firstOwnIn(store_.mid(store_.lineStart(line) + column, inserted), first);
        if (at >= 0) {
            info.firstOwnAt = column + at;
            info.firstOwn = first;
        } else if (oldAt == -1 || oldAt >= column + removed) {
            info.firstOwnAt = oldAt < 0 ? -1 : oldAt + inserted - removed;
            info.firstOwn = old;
        }
        same = info.firstOwnAt != -2 && sameScript(info.firstOwn, old);
    }
    if (same)
        return true;
    info.pieces.erase(ahead, info.pieces.end());
    info.complete = false;
    refreshRows(line, info);
    return false;
}

void EditBoxLayout::relayoutAfter(qsizetype line, Line& info, qsizetype column, qsizetype removed,
                                  qsizetype delta, bool sameLine) {
    std::vector<Piece>& ps = info.pieces;
    if (ps.empty()) {
        refreshRows(line, info);
        return;
    }
    const qsizetype known = info.known();
    qsizetype k = 0;
    if (!info.complete && column >= known) {
        if (column > known + 2 * piece_) {
            refreshRows(line, info); // nothing laid out can move
            return;
        }
        k = qsizetype(ps.size()) - 1;
    } else {
        auto at = std::upper_bound(ps.begin(), ps.end(), column,
                                   [](qsizetype c, const Piece& p) { return c < p.start; });
        k = std::max<qsizetype>(0, qsizetype(at - ps.begin()) - 1);
        Piece& g = ps[size_t(k)];
        if (g.gap) {
            // Inside a stretch not laid out: it only grows or shrinks.
            if (sameLine && column + removed <= g.end) {
                g.end += delta;
                g.layoutEnd = g.end;
                g.rows = int(estimate(g.end - g.start));
                for (size_t j = size_t(k) + 1; j < ps.size(); ++j) {
                    ps[j].start += delta;
                    ps[j].end += delta;
                    ps[j].layoutEnd += delta;
                    if (ps[j].preeditAt >= 0)
                        ps[j].preeditAt += delta;
                }
            } else {
                ps.resize(size_t(k));
                info.complete = false;
            }
            refreshRows(line, info);
            return;
        }
        // An edit in a piece's first row can pull a word up into the row before it.
        if (k > 0 && !ps[size_t(k) - 1].gap) {
            bool firstRow = true;
            const Piece& p = ps[size_t(k)];
            if (p.layout && p.rowsLaidOut() > 1)
                firstRow = column < fromLayout(p, p.rowLine(1).textStart());
            if (firstRow)
                --k;
        }
        // A piece whose layout read on into the edited text, or up to it, is laid out again
        // too: its text ends where the line may break, which depends on what follows.
        while (k > 0 && !ps[size_t(k) - 1].gap && ps[size_t(k) - 1].layoutEnd >= column)
            --k;
    }
    if (!sameLine) {
        // The rest of the line is other text now: keep what comes before the edit.
        ps.resize(size_t(k));
        info.complete = false;
        refreshRows(line, info);
        return;
    }
    const bool oldComplete = info.complete;
    // The old rows after the edit, with their tops measured from the first piece laid out
    // again: where a new row starts where one of them now starts, at the same height, the
    // rows from there on are the old ones and need no drawing.
    std::vector<std::pair<qsizetype, qreal>> oldRows;
    qreal oldY = 0;
    for (size_t j = size_t(k); j < ps.size() && ps[j].start <= column + removed; ++j) {
        const Piece& p = ps[j];
        if (p.gap || !p.layout || p.preeditAt >= 0 || p.rows > p.rowsLaidOut() ||
            p.tops.size() <= size_t(p.rows))
            break;
        for (int i = 0; i < p.rows; ++i) {
            const qsizetype rs = fromLayout(p, p.rowLine(i).textStart());
            if (rs > column + removed)
                oldRows.emplace_back(rs + delta, oldY + p.tops[size_t(i)]);
        }
        oldY += p.tops[size_t(p.rows)];
    }
    size_t o = 0;
    qreal newY = 0;
    qsizetype reach = -1;
    std::vector<Piece> tail;
    for (size_t j = size_t(k) + 1; j < ps.size(); ++j) {
        if (ps[j].start > column + removed) {
            Piece p = std::move(ps[j]);
            p.start += delta;
            p.end += delta;
            p.layoutEnd += delta;
            tail.push_back(std::move(p));
        }
    }
    qsizetype start = ps[size_t(k)].start;
    const bool guessed =
        ps[size_t(k)].guessed || (k > 0 && (ps[size_t(k) - 1].gap || ps[size_t(k) - 1].guessed));
    ps.resize(size_t(k));
    const qsizetype length = store_.lineLength(line);
    const qsizetype oldKnownNow = known + delta;
    info.complete = false;
    size_t t = 0;
    int made = 0;
    // An old row is the same row only where its text takes the script it took: past a
    // character of a script of its own after the edit (one not far, or none is looked for).
    const qsizetype editEnd = column + removed + delta;
    qsizetype settled = length + 1;
    {
        constexpr qsizetype kNear = 256;
        const QString after =
            store_.mid(store_.lineStart(line) + editEnd, std::min(length - editEnd, kNear));
        for (qsizetype i = 0; i < after.size(); ++i) {
            char32_t c = after[i].unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < after.size() && after[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), after[++i].unicode());
            if (ownScript(c) && !QChar::isMark(c)) {
                settled = editEnd + i + 1;
                break;
            }
        }
    }
    char32_t scriptBefore = scriptAt(line, info, start);
    // The rows from the one that met an old row to `end` are laid out anew: they need drawing
    // after all when they hold marks, whose offsets on their letters may come out a fraction
    // of a pixel apart in a layout made anew, for the same text in the same place.
    const auto reachTo = [&](qsizetype end) {
        if (reach >= 0 && hasMarks(store_.mid(store_.lineStart(line) + reach, end - reach)))
            return end;
        return reach >= 0 ? reach : end;
    };
    for (;;) {
        Piece p = layoutPiece(line, start, length, scriptBefore);
        p.guessed = guessed;
        bool met = false;
        for (int i = 1; i < p.rowsLaidOut() && i <= p.rows; ++i) {
            const qsizetype rs = fromLayout(p, p.rowLine(i).textStart());
            if (reach < 0 && p.preeditAt < 0 && size_t(i) < p.tops.size() && rs >= settled) {
                while (o < oldRows.size() && oldRows[o].first < rs)
                    ++o;
                if (o < oldRows.size() && oldRows[o].first == rs &&
                    oldRows[o].second == newY + p.tops[size_t(i)])
                    reach = rs;
            }
            while (t < tail.size() && tail[t].start < rs)
                ++t;
            if (t < tail.size() && tail[t].start == rs) {
                const char32_t script = scriptInside(line, p, rs);
                if (!sameScript(script, tail[t].scriptBefore))
                    continue;
                // The rows meet the old ones again: the rest stays as it was.
                p.end = rs;
                p.rows = i;
                p.scriptAfter = script;
                met = true;
                editReach_ = reachTo(rs);
                break;
            }
        }
        if (met) {
            ps.push_back(std::move(p));
            for (; t < tail.size(); ++t)
                ps.push_back(std::move(tail[t]));
            info.complete = oldComplete;
            break;
        }
        const bool atEnd = p.end >= length;
        start = p.end;
        scriptBefore = p.scriptAfter;
        if (p.tops.size() > size_t(p.rows))
            newY += p.tops[size_t(p.rows)];
        else
            oldRows.clear(); // heights unknown: no later row can be matched
        ps.push_back(std::move(p));
        if (atEnd) {
            info.complete = true;
            editReach_ = reachTo(length); // laid out again to the line's end
            break;
        }
        if ((!oldComplete && start >= oldKnownNow) || ++made >= 3) {
            // Past what was laid out before, or rows that do not meet the old ones soon
            // (text without spaces wraps by width alone): the rest waits until it is shown.
            info.complete = false;
            break;
        }
    }
    refreshRows(line, info);
}

} // namespace editbox
