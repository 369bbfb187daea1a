#pragma once

#include "editbox/TextStore.h"

#include <QFont>
#include <QTextLayout>

#include <map>
#include <memory>
#include <vector>

namespace editbox {

// The text as the box shows it, one character for one so columns stay the same: a lone CR
// or LF, other control characters and the line and paragraph separators (which would break
// the row) show as a box. Rows and the text being composed are both laid out from it.
QString shownText(QString text);

// Where the edit box's lines wrap into rows. Only lines that are shown are laid
// out; every other line counts the rows its length suggests. A line is laid out
// in pieces of a few thousand characters that each end where a row ends, so a
// long line is laid out only as far as it is looked at, and an edit inside it
// lays out the piece that holds it and goes on only until the rows meet the old
// ones again. A piece's rows break where a layout of the whole line breaks them:
// it starts with the script the text before it sets, and ends before the rows
// that its own end decided.
class EditBoxLayout {
public:
    // Lines up to 1.5 pieces long are laid out whole; longer ones in pieces of about `piece`
    // characters (at least 16); tests use small ones to cross piece joins with short strings.
    explicit EditBoxLayout(const TextStore& store, qsizetype piece = kDefaultPiece);
    qsizetype pieceSize() const { return piece_; }

    void setFont(const QFont& font);
    const QFont& font() const { return font_; }
    void setWidth(qreal width);
    qreal width() const { return width_; }
    qreal rowHeight() const { return rowHeight_; }

    // The whole text was replaced.
    void reset();
    // An edit at column `column` of `line` removed `removedChars` characters holding
    // `removedBreaks` line breaks and put in `insertedChars` holding `insertedBreaks`;
    // the store already holds the new text.
    void edited(qsizetype line, qsizetype column, qsizetype removedChars, qsizetype removedBreaks,
                qsizetype insertedChars, qsizetype insertedBreaks);

    // After an edit that kept its line breaks: the column up to which the line's rows may have
    // changed, -1 when that is not known (the rest of the line).
    qsizetype editReach() const { return editReach_; }

    // Rows of the whole text and before a line: exact where laid out, estimated elsewhere.
    qsizetype totalRows() const { return rows_.total(); }
    qsizetype rowsBefore(qsizetype line) const { return rows_.prefix(line); }
    qsizetype rowCount(qsizetype line) const { return rows_.value(line); }
    // The line and row within it of a row counted from the top of the text.
    std::pair<qsizetype, qsizetype> locate(qsizetype globalRow) const;

    // Lays out the line as far as its row `row`; false when the line has no such row.
    bool ensureRow(qsizetype line, qsizetype row);
    // The row of the line that holds the column (laid out as needed).
    qsizetype rowOfColumn(qsizetype line, qsizetype column);

    // The text being composed, shown at a column of a line and laid out with the row that
    // holds it, so it wraps with the row; an empty text takes it away.
    void setPreedit(qsizetype line, qsizetype column, const QString& text);
    bool hasPreedit() const { return !preedit_.isEmpty(); }

    // One row: the layout holding it, its index there, and the column where that
    // layout's text begins. Columns count the line's characters; positions in the
    // layout count the composed text too, where the row holds it.
    struct RowRef {
        const QTextLayout* layout = nullptr;
        int index = 0;
        qsizetype offset = 0;     // the column the layout's first position stands for
        qsizetype start = 0;      // first column of the row
        qsizetype end = 0;        // column after the row
        qsizetype preeditAt = -1; // the column where the composed text stands, or -1
        int preeditLength = 0;
        qreal top = 0;    // the row's top in the layout
        qreal height = 0; // as tall as its glyphs need, at least the box's row height
        // A column of the line as a position in the layout (before the composed text).
        int toLayout(qsizetype column) const {
            return int(column - offset +
                       (preeditAt >= 0 && column > preeditAt ? preeditLength : 0));
        }
        // A position in the layout as a column; inside the composed text, its column.
        qsizetype fromLayout(int pos) const {
            if (preeditAt < 0 || offset + pos <= preeditAt)
                return offset + pos;
            return std::max(preeditAt, offset + pos - preeditLength);
        }
    };
    RowRef row(qsizetype line, qsizetype row);
    // The row of the line that holds the layout position `within` characters into the
    // composed text standing at the column (0 when there is none).
    qsizetype rowOfComposed(qsizetype line, qsizetype column, int within);

    // Layouts not asked for since the last call are dropped.
    void trim();

    // For tests: the columns where the line's rows start (a line with stretches estimated, or
    // laid out from a start guessed in one, is laid out afresh from its start first), and how
    // many of its pieces were laid out since the counter was reset.
    std::vector<qsizetype> rowStarts(qsizetype line);
    int layoutsMade() const { return layoutsMade_; }
    void resetLayoutsMade() { layoutsMade_ = 0; }

    static constexpr qsizetype kDefaultPiece = 1024;

private:
    struct Piece {
        qsizetype start = 0;
        qsizetype end = 0;
        qsizetype layoutEnd = 0; // the layout's text may run past the piece's last row
        qsizetype firstRow = 0;
        int rows = 0;
        std::unique_ptr<QTextLayout> layout;
        quint64 used = 0;
        qsizetype preeditAt = -1; // the column of the composed text laid out in it
        int preeditLength = 0;
        // A stretch not laid out, far from what was looked at: its rows are estimated.
        bool gap = false;
        // Laid out in such a stretch, from a start guessed inside it, or after such a piece:
        // its rows may break a little apart from where the whole line would break them.
        bool guessed = false;
        // The tops of its rows in the layout, and the bottom of the last.
        std::vector<qreal> tops;
        // Characters of no script of their own (punctuation, digits, symbols, emoji) take the
        // script of the text before them, and the font with it. The character that sets the
        // script before the piece and after it (0: no character of a script of its own yet).
        // The layout's text starts with the first and a line separator, and the text just
        // before the piece: `lead` characters in `skip` rows that are not the piece's.
        char32_t scriptBefore = 0;
        char32_t scriptAfter = 0;
        int lead = 0;
        int skip = 0;
        // No character of a script of its own before it or in its text: its script is that of
        // the line's first one.
        bool ahead = false;
        int rowsLaidOut() const { return layout->lineCount() - skip; }
        QTextLine rowLine(int i) const { return layout->lineAt(i + skip); }
    };
    struct Line {
        std::vector<Piece> pieces;
        bool complete = false;
        // The first character of the line of a script of its own, and its column; -1 when
        // there is none, -2 until it is looked for.
        qsizetype firstOwnAt = -2;
        char32_t firstOwn = 0;
        qsizetype known() const { return pieces.empty() ? 0 : pieces.back().end; }
    };

    qsizetype estimate(qsizetype chars) const;
    static qsizetype rowsFor(qsizetype chars, qsizetype perRow);
    void refreshRows(qsizetype line, Line& info);
    void restimateAll();
    Line& lineInfo(qsizetype line);
    // Lays out the piece's columns from `start` on, with the text after them up to `through`:
    // a word that goes on past the piece decides where the row before it ends.
    std::unique_ptr<QTextLayout> makeLayout(qsizetype line, qsizetype start, qsizetype through,
                                            Piece& piece);
    // The layout of `lead` and the piece's text `own`, the lead in rows of its own: its first
    // `scriptLead` characters end with a line separator, the rest fill one row. Null when that
    // row does not end where the piece starts.
    std::unique_ptr<QTextLayout> layOut(qsizetype line, qsizetype start, const QString& lead,
                                        int scriptLead, const QString& own, Piece& piece);
    // How many characters before the column a layout starting there holds before it, so that
    // the row it starts with is measured as in the whole line.
    qsizetype contextBefore(qsizetype line, qsizetype start, char32_t scriptBefore) const;
    // The row of a piece's layout, cut short by its text's end, that starts the next piece.
    static int cutRow(const Piece& piece);
    // Whether the composed text goes into a layout of the line's text from `start` to
    // `through`: it stands inside, or at its end when that is the line's.
    bool holdsPreedit(qsizetype line, qsizetype start, qsizetype through) const;
    static qsizetype fromLayout(const Piece& piece, int pos);
    Piece layoutPiece(qsizetype line, qsizetype start, qsizetype limit, char32_t scriptBefore);
    // The character that sets the script at the column: the piece that ends there knows it,
    // else it is looked for in the text before.
    char32_t scriptAt(qsizetype line, const Line& info, qsizetype column) const;
    // The same at a column inside a piece laid out.
    char32_t scriptInside(qsizetype line, const Piece& piece, qsizetype column) const;
    char32_t firstOwnScript(qsizetype line, Line& info) const;
    qsizetype charsPerRow() const;
    qsizetype safeStart(qsizetype line, qsizetype column) const;
    // The first grapheme cluster boundary of the line at or after `column`, counted from
    // `from` (a boundary), and not past `limit`.
    qsizetype clusterEdge(qsizetype line, qsizetype from, qsizetype column, qsizetype limit) const;
    // The first place at or after `column` where the line may break, counted from `from` (a
    // row's start), not past `limit`; the cluster edge there when none is near.
    qsizetype wordEdge(qsizetype line, qsizetype from, qsizetype column, qsizetype limit) const;
    // The end of a piece's text from `start`, at `end` or past it, far enough past each place
    // where a word runs on from one run of glyphs into another that the rows before it are
    // measured as in the whole line.
    qsizetype runsReach(qsizetype line, qsizetype start, qsizetype end, qsizetype limit) const;
    // Whether the character at the column breaks as the one before it does (a mark, a joiner,
    // a skin tone): a layout that starts there would break its rows otherwise.
    bool takesBreakFromBefore(qsizetype line, qsizetype column) const;
    static Piece gapPiece(qsizetype start, qsizetype end, qsizetype rows);
    // Lays out the part of gap k that holds the row or the column; the gap's rows before it
    // keep their numbers.
    void fillGapAtRow(qsizetype line, Line& info, size_t k, qsizetype row);
    void fillGapAtColumn(qsizetype line, Line& info, size_t k, qsizetype column);
    void replaceGap(qsizetype line, Line& info, size_t k, qsizetype start, qsizetype rowsBefore);
    bool extend(qsizetype line, Line& info); // one more piece; false when complete
    Piece& pieceForColumn(qsizetype line, Line& info, qsizetype column);
    const QTextLayout& pieceLayout(qsizetype line, Piece& piece);
    // After an edit at the column: false when it changed the script of the line's first
    // character of a script of its own, which the pieces before it took: they are taken away.
    bool keepsFirstOwnScript(qsizetype line, Line& info, qsizetype column, qsizetype removed,
                             qsizetype inserted, bool sameLine);
    void relayoutAfter(qsizetype line, Line& info, qsizetype column, qsizetype removed,
                       qsizetype delta, bool sameLine);

    const TextStore& store_;
    qsizetype piece_ = kDefaultPiece;
    qsizetype wholeLine_ = kDefaultPiece * 3 / 2;
    QFont font_;
    qreal width_ = 100;
    qreal rowHeight_ = 16;
    qreal averageCharWidth_ = 8;
    QTextOption option_;
    std::map<qsizetype, Line> lines_;
    QString preedit_;
    qsizetype preeditLine_ = -1;
    qsizetype preeditColumn_ = 0;
    CountIndex rows_;
    quint64 tick_ = 1;
    int layoutsMade_ = 0;
    qsizetype editReach_ = -1;
};

} // namespace editbox
