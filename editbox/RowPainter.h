#pragma once

#include "editbox/EditBoxLayout.h"
#include "editbox/MarkupLexer.h"
#include "editbox/TextStore.h"

#include <QGlyphRun>
#include <QPalette>
#include <QRawFont>
#include <QTextCharFormat>
#include <QTextLayout>

#include <vector>

class QPainter;

namespace editbox {

// What the rows show besides their text: the selection, the caret, the caret inside the text
// being composed and the caret of a drop. Positions count characters of the text; the caret's
// line and column are where it stands.
struct RowMarks {
    qsizetype selFrom = 0;
    qsizetype selTo = 0;
    qsizetype caretLine = -1;
    qsizetype caretColumn = 0;
    bool caretShown = false; // the plain caret: focused, blinked on, nothing being composed
    bool focused = false;    // the caret inside the composed text
    int preeditCursor = 0;   // where that caret stands in the composed text
    qsizetype dropCaret = -1;
};

// Draws rows of the edit box, one at a time, from the text and rows already laid out; it
// changes neither. With a markup palette, rows are drawn in the colours of their stretches'
// kinds; the selection, the composed text and the carets draw over them as over plain text.
class RowPainter {
public:
    RowPainter(QPainter& painter, const TextStore& store, const QFont& font,
               const QPalette& palette, const RowMarks& marks,
               const MarkupPalette* markup = nullptr);

    // Draws the row of the line (starting at lineStart in the text) whose top is at y, its
    // text starting at x = left, across a row of the given width; caretRow when the caret
    // stands on this row. `spans`: the kinds of the row's columns, with a markup palette.
    void drawRow(const EditBoxLayout::RowRef& r, qsizetype line, qsizetype lineStart, qreal y,
                 qreal left, qreal width, bool caretRow,
                 const std::vector<MarkupSpan>* spans = nullptr);
    // The line's number (from 1) at the right of a gutter `gutter` wide, on the row's first
    // text line, and the gutter's edge beside the rectangle.
    void drawLineNumber(const EditBoxLayout::RowRef& r, qsizetype line, qreal y, int gutter);
    void drawGutterEdge(const QRect& rect, int gutter);
    // The width of a gutter for numbers up to `lines` in the font.
    static int gutterWidth(const QFont& font, qsizetype lines);

private:
    // The row's text in the colours of its kinds, the selection over them; false when the
    // row is to be drawn plainly (nothing in it is coloured, or it holds right-to-left text,
    // whose glyphs do not follow its columns from left to right).
    bool drawColoured(const EditBoxLayout::RowRef& r, const QPointF& origin, const QRectF& rowRect,
                      const QList<QTextLayout::FormatRange>& selection,
                      const std::vector<MarkupSpan>& spans);
    const MarkupPalette* markup_;

    QPainter& painter_;
    const TextStore& store_;
    const QFont& font_;
    const QPalette& palette_;
    const RowMarks& marks_;
    QTextCharFormat selected_;
};

} // namespace editbox
