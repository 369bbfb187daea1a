#pragma once

#include "editbox/SearchOptions.h"
#include "editbox/TextStore.h"

#include <QRegularExpression>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace editbox {

// A stretch of the text that a search found.
struct Match {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end() const { return start + length; }
    bool operator==(const Match&) const = default;
};

// Every match replaced: the stretch from the first match's start to the last one's end, and
// the text it becomes, as one edit; count 0 when nothing matched.
struct Replacement {
    qsizetype start = 0;
    qsizetype length = 0;
    QString text;
    qsizetype count = 0;
};

// A search of the text store, read in place, chunk by chunk. A match never splits a
// user-perceived character (a grapheme cluster, a CR LF among them). Letter case is ignored
// unless the options match it. With the widths ignored, the text and the pattern compare as
// their compatibility forms (NFKC) do, so "２０２６" finds "2026" and "ｶﾞ" finds "ガ", and a
// match covers what it covers in the text. A regular expression (Qt's, with ^ and $ at every
// CR LF) runs over a copy of the whole text, made once for each state of the text; the widths
// are not ignored there.
class TextSearch {
public:
    // An empty pattern finds nothing. False, with error() and errorOffset() saying why, when
    // the pattern is no valid regular expression.
    bool setPattern(const QString& pattern, const SearchOptions& options);
    const QString& pattern() const { return pattern_; }
    const SearchOptions& options() const { return options_; }
    // Whether the pattern can find anything: not empty, and valid.
    bool ready() const { return ready_; }
    const QString& error() const { return error_; }
    qsizetype errorOffset() const { return errorOffset_; } // in the pattern, from 0

    // The first match that starts at or after `from`, and before `until` when that is given.
    std::optional<Match> findForward(const TextStore& store, qsizetype from,
                                     qsizetype until = -1) const;
    // The last match that starts before `before` and ends at or before it, and starts at or
    // after `from`.
    std::optional<Match> findBackward(const TextStore& store, qsizetype before,
                                      qsizetype from = 0) const;
    // The longest a plain pattern's match can be, in code units.
    qsizetype longestMatch() const;
    // When [start, start + length) is a match: the text it is replaced with.
    std::optional<QString> replacementAt(const TextStore& store, qsizetype start, qsizetype length,
                                         const QString& with) const;
    // Every match, from the start of the text, each after the one before it.
    Replacement replaceAll(const TextStore& store, const QString& with) const;
    // Drops the copy of the text that regular expressions run over.
    void forgetText() const;

private:
    // Calls found(match) for each match from `from` on, each after the one before, while it
    // returns true and the matches start before `until`.
    template <typename Found>
    void scanForward(const TextStore& store, qsizetype from, qsizetype until, Found found) const;
    // Where the match starting at `at` of chunk `chunk` (which starts at `base`) ends, or -1.
    qsizetype matchEnd(const TextStore& store, qsizetype chunk, qsizetype base, qsizetype at) const;
    // Where the next (the previous) code unit that may start a match is in a chunk's text,
    // from `from` on (back); -1 when there is none. `ahead` keeps, for each of few_, where it
    // was found in this text: -2 before the first look.
    static constexpr int kFew = 4;
    using Ahead = std::array<qsizetype, kFew>;
    qsizetype nextCandidate(QStringView text, qsizetype from, Ahead& ahead) const;
    qsizetype previousCandidate(QStringView text, qsizetype from, Ahead& ahead) const;
    void prepareCandidates();
    const QString& subject(const TextStore& store) const;
    std::optional<Match> regexForward(const TextStore& store, qsizetype from) const;
    std::optional<Match> regexBackward(const TextStore& store, qsizetype before) const;

    QString pattern_;
    SearchOptions options_;
    bool ready_ = false;
    QString error_;
    qsizetype errorOffset_ = -1;
    // Plain patterns: the pattern's code points as compared (folded), and the code units a
    // match can start with: a few, each looked for on its own, or else any of many, marked in
    // a table of every code unit.
    std::u32string folded_;
    std::vector<char16_t> few_;
    std::vector<quint8> starts_;
    char32_t startsFor_ = 0;
    int startsMode_ = -1;
    QRegularExpression regex_;
    mutable QString subject_;
    mutable quint64 subjectRevision_ = 0;
};

// Found by a search that goes on from the other end of the text when it meets one.
struct Found {
    std::optional<Match> match;
    bool wrapped = false;
};
// Forward: the first match from `from`, else the first in the text. Backward: the last match
// before `from`, else the last in the text.
Found findWrapping(const TextSearch& search, const TextStore& store, qsizetype from, bool forward);

// The text a regular expression's match is replaced with: \0 to \9 its groups, \n a line
// break (CR LF), \t a tab, \\ one backslash; any other backslash stays as it is.
QString expandReplacement(const QString& with, const QRegularExpressionMatch& match);

// Whether pos is an edge of user-perceived characters (grapheme clusters): the text's ends
// are, the middle of a CR LF is not.
bool isClusterBoundary(const TextStore& store, qsizetype pos);

} // namespace editbox
