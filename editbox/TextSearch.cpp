#include "editbox/TextSearch.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <string_view>

namespace editbox {

namespace {

// How far around a position its cluster is looked for, as the caret's moves look.
constexpr qsizetype kClusterReach = 128;
// A regular expression's search backwards looks this far back first, then four times as far.
constexpr qsizetype kBackWindow = 4096;
// Line ends for regular expressions: CR LF alone, as the text has them; a lone CR or LF is a
// character of its line.
const QString kLineEnds = QStringLiteral("(*CRLF)");

enum Mode { Exact, CaseFolded, Decomposed, DecomposedCaseFolded };

// Characters between which a cluster boundary always lies (but for CR LF): Latin and its
// controls, kana, CJK ideographs and punctuation, full-width and half-width forms but the
// voiced marks. For the rest the boundary is looked for.
bool plainForClusters(char16_t c) {
    if (c < 0x300)
        return true;
    if (c >= 0x3040 && c <= 0x30ff)
        return c != 0x3099 && c != 0x309a;
    return (c >= 0x4e00 && c <= 0x9fff) || (c >= 0x3000 && c <= 0x3029) ||
           (c >= 0xff01 && c <= 0xff9d);
}

// The full compatibility decomposition of c (canonical and compatibility mappings, applied
// until none is left). Two texts have the same NFKC form when their decompositions are the
// same; the canonical order of stacked marks is not restored.
void decompose(char32_t c, std::u32string& out) {
    if (QChar::decompositionTag(c) == QChar::NoDecomposition) {
        out.push_back(c);
        return;
    }
    const QString d = QChar::decomposition(c);
    for (qsizetype i = 0; i < d.size(); ++i) {
        char32_t cp = d.at(i).unicode();
        if (d.at(i).isHighSurrogate() && i + 1 < d.size() && d.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(d.at(i), d.at(i + 1));
            ++i;
        }
        decompose(cp, out);
    }
}

// The decompositions of the basic plane, made once: a search compares them for every
// character it reads.
class Decompositions {
public:
    Decompositions()
        : at_(0x10000, 0) {
        std::u32string d;
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (QChar::isSurrogate(c) || QChar::decompositionTag(c) == QChar::NoDecomposition)
                continue;
            d.clear();
            decompose(c, d);
            at_[c] = quint32(data_.size()) << 8 | quint32(d.size());
            data_ += d;
        }
    }
    // The decomposition of c; c itself for a character without one (`self` holds it).
    std::u32string_view of(char16_t c, char32_t& self) const {
        const quint32 a = at_[c];
        if (a == 0) {
            self = c;
            return {&self, 1};
        }
        return std::u32string_view(data_).substr(a >> 8, a & 0xff);
    }

private:
    std::vector<quint32> at_; // offset in data_ << 8 | length; 0 for none
    std::u32string data_;
};

const Decompositions& decompositions() {
    static const Decompositions table;
    return table;
}

// The characters beyond the basic plane that have a decomposition, each with the code point
// its decomposition begins with (mathematical letters, enclosed and compatibility forms).
const std::vector<std::pair<char32_t, char32_t>>& wideDecompositions() {
    static const std::vector<std::pair<char32_t, char32_t>> table = [] {
        std::vector<std::pair<char32_t, char32_t>> out;
        std::u32string d;
        for (char32_t c = 0x10000; c <= QChar::LastValidCodePoint; ++c) {
            if (QChar::decompositionTag(c) == QChar::NoDecomposition)
                continue;
            d.clear();
            decompose(c, d);
            out.emplace_back(c, d.front());
        }
        return out;
    }();
    return table;
}

char32_t foldCase(char32_t c, bool fold) {
    return fold ? QChar::toCaseFolded(c) : c;
}

// Reads the store's code units and code points from a place on, across chunks.
class Reader {
public:
    Reader(const TextStore& store, qsizetype chunk, qsizetype base, qsizetype offset)
        : store_(store)
        , chunk_(chunk)
        , text_(store.chunkText(chunk))
        , base_(base)
        , offset_(offset) {}

    bool atEnd() {
        while (offset_ >= text_.size()) {
            if (chunk_ + 1 >= store_.chunkCount())
                return true;
            base_ += text_.size();
            text_ = store_.chunkText(++chunk_);
            offset_ = 0;
        }
        return false;
    }
    // Only when not atEnd().
    char16_t unit() { return text_[offset_++].unicode(); }
    char32_t codePoint() {
        const char16_t u = unit();
        if (QChar::isHighSurrogate(u) && !atEnd() && text_[offset_].isLowSurrogate())
            return QChar::surrogateToUcs4(u, unit());
        return u;
    }
    qsizetype position() const { return base_ + offset_; }

private:
    const TextStore& store_;
    qsizetype chunk_;
    QStringView text_;
    qsizetype base_;
    qsizetype offset_;
};

// Appends [from, to) of the store, chunk by chunk.
void appendRange(QString& out, const TextStore& store, qsizetype from, qsizetype to) {
    if (to <= from)
        return;
    qsizetype c = store.chunkAt(from);
    qsizetype base = store.chunkStart(c);
    while (from < to && c < store.chunkCount()) {
        const QStringView t = store.chunkText(c);
        const qsizetype take = std::min(to, base + t.size()) - from;
        out += t.mid(from - base, take);
        from += take;
        base += t.size();
        ++c;
    }
}

// The first code point boundary at or after pos in the subject.
qsizetype codePointStart(const QString& s, qsizetype pos) {
    if (pos > 0 && pos < s.size() && s.at(pos).isLowSurrogate() && s.at(pos - 1).isHighSurrogate())
        return pos + 1;
    return pos;
}

} // namespace

bool isClusterBoundary(const TextStore& store, qsizetype pos) {
    const qsizetype size = store.size();
    if (pos <= 0 || pos >= size)
        return true;
    const char16_t a = store.at(pos - 1).unicode();
    const char16_t b = store.at(pos).unicode();
    if (a == u'\r' && b == u'\n')
        return false;
    if (plainForClusters(a) && plainForClusters(b))
        return true;
    const qsizetype from = std::max<qsizetype>(0, pos - kClusterReach);
    const qsizetype to = std::min(size, pos + kClusterReach);
    const QString text = store.mid(from, to - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(pos - from);
    return finder.isAtBoundary();
}

// ---- the pattern ---------------------------------------------------------------------------

bool TextSearch::setPattern(const QString& pattern, const SearchOptions& options) {
    pattern_ = pattern;
    options_ = options;
    ready_ = false;
    error_.clear();
    errorOffset_ = -1;
    folded_.clear();
    regex_ = QRegularExpression();
    if (pattern.isEmpty())
        return true;
    if (options.regex) {
        QRegularExpression::PatternOptions o =
            QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
        if (!options.matchCase)
            o |= QRegularExpression::CaseInsensitiveOption;
        regex_ = QRegularExpression(kLineEnds + pattern, o);
        if (!regex_.isValid()) {
            error_ = regex_.errorString();
            errorOffset_ = std::max<qsizetype>(0, regex_.patternErrorOffset() - kLineEnds.size());
            regex_ = QRegularExpression();
            return false;
        }
        regex_.optimize();
        ready_ = true;
        return true;
    }
    const bool fold = !options.matchCase;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        char32_t c = pattern.at(i).unicode();
        if (pattern.at(i).isHighSurrogate() && i + 1 < pattern.size() &&
            pattern.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(pattern.at(i), pattern.at(i + 1));
            ++i;
        }
        if (options.ignoreWidth) {
            const size_t from = folded_.size();
            decompose(c, folded_);
            for (size_t k = from; k < folded_.size(); ++k)
                folded_[k] = foldCase(folded_[k], fold);
        } else {
            folded_.push_back(foldCase(c, fold));
        }
    }
    prepareCandidates();
    ready_ = true;
    return true;
}

void TextSearch::prepareCandidates() {
    const bool fold = !options_.matchCase;
    const int mode = (options_.ignoreWidth ? Decomposed : Exact) + (fold ? 1 : 0);
    if (mode == Exact) {
        few_.assign(1, pattern_.at(0).unicode());
        startsMode_ = -1;
        return;
    }
    const char32_t first = folded_.front();
    if (mode == startsMode_ && first == startsFor_)
        return; // as for the pattern before (typing on in the field)
    startsMode_ = mode;
    startsFor_ = first;
    // Every unit whose folded form begins as the pattern's does.
    std::vector<quint8> starts(0x10000, 0);
    std::vector<char16_t> found;
    const Decompositions* table = options_.ignoreWidth ? &decompositions() : nullptr;
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (QChar::isSurrogate(c))
            continue;
        char32_t self = 0;
        const char32_t head = table ? table->of(char16_t(c), self).front() : c;
        if (foldCase(head, fold) == first) {
            starts[c] = 1;
            found.push_back(char16_t(c));
        }
    }
    // A lone surrogate is a character of its own: it begins only itself.
    if (QChar::isSurrogate(first)) {
        starts[first] = 1;
        found.push_back(char16_t(first));
    }
    // Beyond the basic plane: the high surrogates of the characters that may begin so.
    const auto addWide = [&](char32_t c) {
        const char16_t high = QChar::highSurrogate(c);
        if (!starts[high]) {
            starts[high] = 1;
            found.push_back(high);
        }
    };
    if (first > 0xffff) {
        for (char32_t c = 0xd800; c < 0xdc00; ++c)
            addWide(QChar::surrogateToUcs4(char16_t(c), char16_t(0xdc00)));
    } else if (table) {
        for (const auto& [c, head] : wideDecompositions())
            if (foldCase(head, fold) == first)
                addWide(c);
    }
    if (found.size() <= size_t(kFew)) {
        few_ = found; // none: nothing can match
        starts_.clear();
    } else {
        few_.clear();
        starts_ = std::move(starts);
    }
}

// ---- plain patterns ------------------------------------------------------------------------

qsizetype TextSearch::nextCandidate(QStringView text, qsizetype from, Ahead& ahead) const {
    if (few_.empty() && starts_.empty())
        return -1;
    if (few_.empty()) {
        const char16_t* d = text.utf16();
        const quint8* starts = starts_.data();
        for (qsizetype i = from, n = text.size(); i < n; ++i) {
            if (starts[d[i]])
                return i;
        }
        return -1;
    }
    // Each unit found by the vectorised search of its own, and kept until passed.
    qsizetype best = -1;
    for (size_t k = 0; k < few_.size(); ++k) {
        qsizetype& at = ahead[k];
        if (at == -1)
            continue;
        if (at < from)
            at = text.indexOf(QChar(few_[k]), from);
        if (at >= 0 && (best < 0 || at < best))
            best = at;
    }
    return best;
}

qsizetype TextSearch::previousCandidate(QStringView text, qsizetype from, Ahead& ahead) const {
    if (from < 0 || (few_.empty() && starts_.empty()))
        return -1;
    if (few_.empty()) {
        const char16_t* d = text.utf16();
        const quint8* starts = starts_.data();
        for (qsizetype i = from; i >= 0; --i) {
            if (starts[d[i]])
                return i;
        }
        return -1;
    }
    qsizetype best = -1;
    for (size_t k = 0; k < few_.size(); ++k) {
        qsizetype& at = ahead[k];
        if (at == -1)
            continue;
        if (at == -2 || at > from)
            at = text.lastIndexOf(QChar(few_[k]), from);
        best = std::max(best, at);
    }
    return best;
}

qsizetype TextSearch::matchEnd(const TextStore& store, qsizetype chunk, qsizetype base,
                               qsizetype at) const {
    Reader r(store, chunk, base, at);
    const bool fold = !options_.matchCase;
    if (options_.ignoreWidth) {
        const Decompositions& table = decompositions();
        std::u32string wide;
        size_t i = 0;
        while (i < folded_.size()) {
            if (r.atEnd())
                return -1;
            const char32_t c = r.codePoint();
            char32_t self = 0;
            std::u32string_view form;
            if (c < 0x10000) {
                form = table.of(char16_t(c), self);
            } else {
                wide.clear();
                decompose(c, wide);
                form = wide;
            }
            // The pattern must end where a character's form ends, never inside it.
            for (const char32_t d : form) {
                if (i >= folded_.size() || foldCase(d, fold) != folded_[i])
                    return -1;
                ++i;
            }
        }
        return r.position();
    }
    if (fold) {
        for (const char32_t p : folded_) {
            if (r.atEnd() || QChar::toCaseFolded(r.codePoint()) != p)
                return -1;
        }
        return r.position();
    }
    for (const QChar p : pattern_) {
        if (r.atEnd() || r.unit() != p.unicode())
            return -1;
    }
    return r.position();
}

qsizetype TextSearch::longestMatch() const {
    // Each character of the text gives one code point of the pattern or more, in one or two
    // code units; letter case keeps the count of code points.
    return options_.matchCase && !options_.ignoreWidth ? pattern_.size()
                                                       : 2 * qsizetype(folded_.size());
}

template <typename Found>
void TextSearch::scanForward(const TextStore& store, qsizetype from, qsizetype until,
                             Found found) const {
    qsizetype c = store.chunkAt(from);
    qsizetype base = store.chunkStart(c);
    qsizetype i = from - base;
    while (c < store.chunkCount() && base < until) {
        const QStringView t = store.chunkText(c);
        Ahead ahead;
        ahead.fill(-2);
        qsizetype resume = -1; // where to go on, past this chunk
        for (qsizetype at = nextCandidate(t, i, ahead); at >= 0;
             at = nextCandidate(t, at + 1, ahead)) {
            if (base + at >= until)
                return;
            const qsizetype end = matchEnd(store, c, base, at);
            if (end < 0 || !isClusterBoundary(store, base + at) || !isClusterBoundary(store, end))
                continue;
            if (!found(Match{base + at, end - base - at}))
                return;
            if (end - base >= t.size()) {
                resume = end;
                break;
            }
            at = end - base - 1; // on from the match's end (a plain match is never empty)
        }
        if (resume >= 0) {
            if (resume >= store.size())
                return;
            c = store.chunkAt(resume);
            base = store.chunkStart(c);
            i = resume - base;
        } else {
            base += t.size();
            ++c;
            i = 0;
        }
    }
}

std::optional<Match> TextSearch::findForward(const TextStore& store, qsizetype from,
                                             qsizetype until) const {
    if (!ready_)
        return std::nullopt;
    from = std::clamp(from, qsizetype(0), store.size());
    if (until < 0)
        until = store.size() + 1;
    if (options_.regex) {
        std::optional<Match> m = regexForward(store, from);
        return m && m->start < until ? m : std::nullopt;
    }
    std::optional<Match> first;
    scanForward(store, from, until, [&first](const Match& m) {
        first = m;
        return false;
    });
    return first;
}

std::optional<Match> TextSearch::findBackward(const TextStore& store, qsizetype before,
                                              qsizetype from) const {
    if (!ready_)
        return std::nullopt;
    before = std::clamp(before, qsizetype(0), store.size());
    if (options_.regex) {
        std::optional<Match> m = regexBackward(store, before);
        return m && m->start >= from ? m : std::nullopt;
    }
    if (before == 0)
        return std::nullopt;
    qsizetype c = store.chunkAt(before - 1);
    qsizetype base = store.chunkStart(c);
    qsizetype i = before - 1 - base;
    for (; c >= 0 && base + i >= from; --c) {
        const QStringView t = store.chunkText(c);
        Ahead ahead;
        ahead.fill(-2);
        for (qsizetype at = previousCandidate(t, i, ahead); at >= 0;
             at = previousCandidate(t, at - 1, ahead)) {
            if (base + at < from)
                return std::nullopt;
            const qsizetype end = matchEnd(store, c, base, at);
            if (end >= 0 && end <= before && isClusterBoundary(store, base + at) &&
                isClusterBoundary(store, end))
                return Match{base + at, end - base - at};
        }
        if (c > 0) {
            i = store.chunkText(c - 1).size() - 1;
            base -= i + 1;
        }
    }
    return std::nullopt;
}

// ---- regular expressions -------------------------------------------------------------------

const QString& TextSearch::subject(const TextStore& store) const {
    if (subjectRevision_ == store.revision() && subject_.size() == store.size())
        return subject_;
    // Copied chunk by chunk into the copy made before, whose memory is then touched already.
    subject_.resize(store.size());
    QChar* out = subject_.data();
    for (qsizetype c = 0; c < store.chunkCount(); ++c) {
        const QStringView t = store.chunkText(c);
        std::copy(t.begin(), t.end(), out);
        out += t.size();
    }
    // The expression reads UTF-16 and is told the text is valid, so a lone surrogate (which
    // the text may hold) becomes a replacement character in this copy, at the same offset.
    const qsizetype n = subject_.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(subject_.constData());
    bool surrogates = false;
    for (qsizetype i = 0; i < n; ++i) // one pass the compiler makes wide; most texts have none
        surrogates |= (units[i] & 0xf800) == 0xd800;
    const QChar* d = subject_.constData();
    for (qsizetype i = 0; surrogates && i < n; ++i) {
        if (!d[i].isSurrogate())
            continue;
        if (d[i].isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        subject_[i] = QChar::ReplacementCharacter;
        d = subject_.constData();
    }
    subjectRevision_ = store.revision();
    return subject_;
}

void TextSearch::forgetText() const {
    subject_ = QString();
    subjectRevision_ = 0;
}

std::optional<Match> TextSearch::regexForward(const TextStore& store, qsizetype from) const {
    const QString& s = subject(store);
    qsizetype at = codePointStart(s, from);
    while (at <= s.size()) {
        const QRegularExpressionMatch m =
            regex_.match(s, at, QRegularExpression::NormalMatch,
                         QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!m.hasMatch())
            return std::nullopt;
        const qsizetype start = m.capturedStart();
        const qsizetype end = m.capturedEnd();
        if (isClusterBoundary(store, start) && isClusterBoundary(store, end))
            return Match{start, end - start};
        // A match that would split a character is none; the search goes on after its start.
        at = codePointStart(s, start + 1);
    }
    return std::nullopt;
}

std::optional<Match> TextSearch::regexBackward(const TextStore& store, qsizetype before) const {
    const QString& s = subject(store);
    for (qsizetype window = kBackWindow;; window *= 4) {
        const qsizetype from = codePointStart(s, std::max<qsizetype>(0, before - window));
        std::optional<Match> last;
        QRegularExpressionMatchIterator it =
            regex_.globalMatch(s, from, QRegularExpression::NormalMatch,
                               QRegularExpression::DontCheckSubjectStringMatchOption);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype start = m.capturedStart();
            const qsizetype end = m.capturedEnd();
            if (start >= before)
                break;
            if (end <= before && isClusterBoundary(store, start) && isClusterBoundary(store, end))
                last = Match{start, end - start};
        }
        if (last || from == 0)
            return last;
    }
}

// ---- replacing -----------------------------------------------------------------------------

QString expandReplacement(const QString& with, const QRegularExpressionMatch& match) {
    QString out;
    out.reserve(with.size());
    for (qsizetype i = 0; i < with.size(); ++i) {
        const QChar c = with.at(i);
        if (c != u'\\' || i + 1 == with.size()) {
            out += c;
            continue;
        }
        const char16_t n = with.at(++i).unicode();
        if (n >= u'0' && n <= u'9')
            out += match.captured(int(n - u'0'));
        else if (n == u'n')
            out += QStringLiteral("\r\n");
        else if (n == u't')
            out += u'\t';
        else if (n == u'\\')
            out += u'\\';
        else
            out += QStringView(with).mid(i - 1, 2);
    }
    return out;
}

std::optional<QString> TextSearch::replacementAt(const TextStore& store, qsizetype start,
                                                 qsizetype length, const QString& with) const {
    if (!ready_ || start < 0 || length < 0 || start + length > store.size() ||
        !isClusterBoundary(store, start) || !isClusterBoundary(store, start + length))
        return std::nullopt;
    if (options_.regex) {
        const QString& s = subject(store);
        const QRegularExpressionMatch m =
            regex_.match(s, codePointStart(s, start), QRegularExpression::NormalMatch,
                         QRegularExpression::AnchorAtOffsetMatchOption |
                             QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!m.hasMatch() || m.capturedStart() != start || m.capturedEnd() != start + length)
            return std::nullopt;
        return expandReplacement(with, m);
    }
    if (length == 0)
        return std::nullopt;
    const qsizetype c = store.chunkAt(start);
    const qsizetype base = store.chunkStart(c);
    if (matchEnd(store, c, base, start - base) != start + length)
        return std::nullopt;
    return with;
}

Replacement TextSearch::replaceAll(const TextStore& store, const QString& with) const {
    Replacement r;
    if (!ready_)
        return r;
    qsizetype done = -1; // the end of the last match, -1 before the first
    const auto take = [&](qsizetype start, qsizetype end, const QString& text) {
        if (done < 0)
            r.start = start;
        else
            appendRange(r.text, store, done, start);
        r.text += text;
        done = end;
        ++r.count;
    };
    if (options_.regex) {
        const QString& s = subject(store);
        QRegularExpressionMatchIterator it =
            regex_.globalMatch(s, 0, QRegularExpression::NormalMatch,
                               QRegularExpression::DontCheckSubjectStringMatchOption);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype start = m.capturedStart();
            const qsizetype end = m.capturedEnd();
            if (isClusterBoundary(store, start) && isClusterBoundary(store, end))
                take(start, end, expandReplacement(with, m));
        }
    } else {
        scanForward(store, 0, store.size() + 1, [&](const Match& m) {
            take(m.start, m.end(), with);
            return true;
        });
    }
    if (r.count > 0)
        r.length = done - r.start;
    return r;
}

Found findWrapping(const TextSearch& search, const TextStore& store, qsizetype from, bool forward) {
    Found found;
    found.match = forward ? search.findForward(store, from) : search.findBackward(store, from);
    if (!found.match) {
        found.match =
            forward ? search.findForward(store, 0) : search.findBackward(store, store.size());
        found.wrapped = found.match.has_value();
    }
    return found;
}

} // namespace editbox
