#include "editbox/RowPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace editbox {

RowPainter::RowPainter(QPainter& painter, const TextStore& store, const QFont& font,
                       const QPalette& palette, const RowMarks& marks)
    : painter_(painter)
    , store_(store)
    , font_(font)
    , palette_(palette)
    , marks_(marks) {
    selected_.setBackground(palette_.brush(QPalette::Highlight));
    selected_.setForeground(palette_.brush(QPalette::HighlightedText));
}

void RowPainter::drawRow(const EditBoxLayout::RowRef& r, qsizetype line, qsizetype lineStart,
                         qreal y, qreal left, qreal width, bool caretRow) {
    const qsizetype from = marks_.selFrom;
    const qsizetype to = marks_.selTo;
    const qsizetype lines = store_.lineCount();
    const qreal rh = r.height;
    const QRectF rowRect(0, y, width, rh);
    const QPointF origin(left, y - r.top);
    QList<QTextLayout::FormatRange> formats;
    if (to > from && to > lineStart + r.start && from < lineStart + r.end + 2) {
        const qsizetype pieceEnd = std::max(r.end, r.offset);
        QTextLayout::FormatRange f;
        f.start = r.toLayout(std::clamp(from - lineStart, r.offset, pieceEnd));
        f.length = r.toLayout(std::clamp(to - lineStart, r.offset, pieceEnd)) - f.start;
        f.format = selected_;
        if (f.length > 0)
            formats << f;
    }
    const bool lastRow = r.end >= store_.lineLength(line);
    // Each row is drawn alone, clipped to itself: the rows of a layout overlap a
    // little when a fallback font is taller than the box's rows.
    painter_.setClipRect(rowRect);
    r.layout->draw(&painter_, origin, formats, rowRect);
    // A selected line break shows as a selected space after the line.
    const qsizetype lineEnd = lineStart + store_.lineLength(line);
    if (to > lineEnd && from <= lineEnd && line + 1 < lines && lineStart + r.end == lineEnd) {
        const QTextLine tl = r.layout->lineAt(r.index);
        painter_.fillRect(
            QRectF(left + tl.naturalTextWidth(), y, QFontMetricsF(font_).averageCharWidth(), rh),
            palette_.brush(QPalette::Highlight));
    }
    if (marks_.caretLine == line && r.preeditAt == marks_.caretColumn) {
        // Composing: the caret stands inside the composed text, on whichever of its
        // rows holds it.
        const int pos = r.toLayout(marks_.caretColumn) + marks_.preeditCursor;
        if (marks_.focused && r.layout->lineForTextPosition(pos).lineNumber() == r.index)
            r.layout->drawCursor(&painter_, origin, pos, 1);
    } else if (caretRow && marks_.caretShown) {
        // Drawn on this row, also when the caret ends it (a wrapped row's end is the
        // next row's start).
        const qreal x = r.layout->lineAt(r.index).cursorToX(r.toLayout(marks_.caretColumn));
        painter_.fillRect(QRectF(left + x, y, 1, rh), palette_.brush(QPalette::Text));
    }
    const qsizetype drop = marks_.dropCaret;
    if (drop >= lineStart + r.start &&
        (drop < lineStart + r.end || (lastRow && drop == lineStart + r.end)))
        r.layout->drawCursor(&painter_, origin, r.toLayout(drop - lineStart), 1);
}

} // namespace editbox
