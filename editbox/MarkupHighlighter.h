#pragma once

#include "editbox/MarkupLexer.h"
#include "editbox/TextStore.h"

#include <map>
#include <utility>
#include <vector>

namespace editbox {

// The text's colours as markup. The lexer's state is kept at every line start and, in a long
// line, about every kStride characters (two to a piece of its layout), so the colours of a row
// are read from the nearest state before it, and only for the rows asked for. States are found
// as far as they are asked for. An edit keeps the states it cannot have changed; those after it
// are found again as they are needed, and where one comes out as it was, the ones after it are
// known to be as they were.
class MarkupHighlighter {
public:
    explicit MarkupHighlighter(const TextStore& store);

    // The whole text was replaced.
    void reset();
    // An edit at column `column` of `line` removed `removedChars` characters holding
    // `removedBreaks` line breaks and put in `insertedChars` holding `insertedBreaks`; the store
    // already holds the new text.
    void edited(qsizetype line, qsizetype column, qsizetype removedChars, qsizetype removedBreaks,
                qsizetype insertedChars, qsizetype insertedBreaks);

    // The stretches of the line's columns [from, to) with their kinds, in order and cut to the
    // range; every column is in one.
    void spans(qsizetype line, qsizetype from, qsizetype to, std::vector<MarkupSpan>& out);

    // After an edit at `column` of `line` that kept its line breaks, `removed` taken out and
    // `insertedChars` put in: the column of the line up to which its colours may have changed
    // (those after it are as they were), looking no further than `limit`; -1 when they may
    // have changed up to `limit` and past it. A short line is drawn whole: its length.
    qsizetype recolouredUpTo(qsizetype line, qsizetype column, const QString& removed,
                             qsizetype insertedChars, qsizetype limit);
    // After an edit in `line`: the last line up to `lastLine` whose colours changed with the
    // state at its start; `line` when none did.
    qsizetype recolouredThrough(qsizetype line, qsizetype lastLine);

    // The state at the line's start.
    MarkupState stateAt(qsizetype line);
    // For tests: the states kept inside a long line (column, state), found to its end.
    std::vector<std::pair<qsizetype, MarkupState>> pieceStates(qsizetype line);
    // For tests: how many characters the lexer read since the counter was reset.
    qsizetype charactersRead() const { return read_; }
    void resetCharactersRead() { read_ = 0; }

    static constexpr qsizetype kStride = 512;
    // Lines longer than this keep states inside them.
    static constexpr qsizetype kLongLine = 2 * kStride;

private:
    // A state kept inside a long line. `fresh`: not known to follow from the one before it
    // (an edit came between them).
    struct Mark {
        qsizetype column = 0;
        MarkupState state;
        bool fresh = false;
    };
    struct LongLine {
        MarkupState from;        // the line's start state the marks were found from
        std::vector<Mark> marks; // by column; one at the line's length once found to its end
        size_t verified = 0;     // marks[0, verified) hold for the text as it is
    };

    // Finds the states at line starts up to `line`.
    void advanceTo(qsizetype line);
    // The state at the end of the line, from the state at its start; `text` is the line's
    // text when the caller has it.
    MarkupState endState(qsizetype line, MarkupState start, QStringView text);
    LongLine& longLine(qsizetype line, MarkupState start);
    // Finds the line's marks until one at or past `column` holds (the line's length: its end);
    // returns the column where the marks met the ones kept from before an edit, or -1.
    qsizetype settle(qsizetype line, LongLine& info, qsizetype column, QStringView text);
    qsizetype lex(QStringView text, qsizetype from, qsizetype stop, bool lineEnds,
                  MarkupState& state, std::vector<MarkupSpan>* spans);

    const TextStore& store_;
    std::vector<MarkupState> starts_; // the state at each line start found so far
    qsizetype verified_ = 1;          // starts_[0, verified_) hold for the text as it is
    // Lines at or past verified_ whose kept state is not known to follow from the line before.
    std::vector<qsizetype> breaks_;
    qsizetype lastChanged_ = -1; // the last line start whose state came out other than kept
    std::map<qsizetype, LongLine> long_;
    // The colours found last: the line's columns [from, to).
    qsizetype cachedLine_ = -1;
    qsizetype cachedFrom_ = 0;
    qsizetype cachedTo_ = 0;
    std::vector<MarkupSpan> cached_;
    qsizetype read_ = 0;
};

} // namespace editbox
