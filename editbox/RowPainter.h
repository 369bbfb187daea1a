#pragma once

#include "editbox/EditBoxLayout.h"
#include "editbox/TextStore.h"

#include <QPalette>
#include <QTextCharFormat>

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
// changes neither.
class RowPainter {
public:
    RowPainter(QPainter& painter, const TextStore& store, const QFont& font,
               const QPalette& palette, const RowMarks& marks);

    // Draws the row of the line (starting at lineStart in the text) whose top is at y, its
    // text starting at x = left, across a row of the given width; caretRow when the caret
    // stands on this row.
    void drawRow(const EditBoxLayout::RowRef& r, qsizetype line, qsizetype lineStart, qreal y,
                 qreal left, qreal width, bool caretRow);

private:
    QPainter& painter_;
    const TextStore& store_;
    const QFont& font_;
    const QPalette& palette_;
    const RowMarks& marks_;
    QTextCharFormat selected_;
};

} // namespace editbox
