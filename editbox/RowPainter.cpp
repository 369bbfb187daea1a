#include "editbox/RowPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace editbox {

namespace {

// Room between the line numbers and the gutter's sides.
constexpr int kGutterPadding = 4;

} // namespace

RowPainter::RowPainter(QPainter& painter, const TextStore& store, const QFont& font,
                       const QPalette& palette, const RowMarks& marks, const MarkupPalette* markup)
    : markup_(markup)
    , painter_(painter)
    , store_(store)
    , font_(font)
    , palette_(palette)
    , marks_(marks) {
    selected_.setBackground(palette_.brush(QPalette::Highlight));
    selected_.setForeground(palette_.brush(QPalette::HighlightedText));
}

void RowPainter::drawRow(const EditBoxLayout::RowRef& r, qsizetype line, qsizetype lineStart,
                         qreal y, qreal left, qreal width, bool caretRow,
                         const std::vector<MarkupSpan>* spans) {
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
    if (!markup_ || !spans || !drawColoured(r, origin, rowRect, formats, *spans))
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

bool RowPainter::drawColoured(const EditBoxLayout::RowRef& r, const QPointF& origin,
                              const QRectF& rowRect,
                              const QList<QTextLayout::FormatRange>& selection,
                              const std::vector<MarkupSpan>& spans) {
    const QTextLine tl = r.layout->lineAt(r.index);
    const int rowStart = tl.textStart();
    const int rowEnd = rowStart + tl.textLength();
    if (rowEnd <= rowStart)
        return false;
    const QString& text = r.layout->text();
    for (int i = rowStart; i < rowEnd; ++i) {
        const QChar::Direction d = text.at(i).direction();
        if (d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE || d == QChar::DirRLO ||
            d == QChar::DirRLI)
            return false;
    }
    // A pen for each place of the row: its kind's colour, the selection's above it; the
    // composed text is drawn as the layout draws it.
    constexpr std::uint8_t kSelected = kMarkupKinds;
    constexpr std::uint8_t kComposed = kMarkupKinds + 1;
    pens_.assign(size_t(rowEnd - rowStart), 0);
    bool coloured = false;
    for (const MarkupSpan& span : spans) {
        const int a = std::max(rowStart, r.toLayout(span.start));
        const int b = std::min(rowEnd, r.toLayout(span.end));
        if (span.kind != Markup::Text && a < b) {
            std::fill(pens_.begin() + (a - rowStart), pens_.begin() + (b - rowStart),
                      std::uint8_t(span.kind));
            coloured = true;
        }
    }
    if (!coloured)
        return false;
    int composedFrom = 0;
    int composedTo = 0;
    if (r.preeditAt >= 0) {
        const int p = r.toLayout(r.preeditAt);
        composedFrom = std::max(rowStart, p);
        composedTo = std::min(rowEnd, p + r.preeditLength);
        for (int i = composedFrom; i < composedTo; ++i)
            pens_[size_t(i - rowStart)] = kComposed;
    }
    if (!selection.isEmpty()) {
        const int from = selection.front().start;
        const int to = from + selection.front().length;
        for (int i = std::max(rowStart, from); i < std::min(rowEnd, to); ++i)
            pens_[size_t(i - rowStart)] = kSelected;
    }
    cuts_.clear();
    cutXs_.clear();
    for (int i = rowStart; i < rowEnd; ++i) {
        if (i == rowStart || pens_[size_t(i - rowStart)] != pens_[size_t(i - rowStart - 1)]) {
            cuts_.push_back(i);
            cutXs_.push_back(tl.cursorToX(i));
        }
    }
    const qreal endX = tl.cursorToX(rowEnd);
    // The selection's background first, where the selected places stand.
    for (size_t k = 0; k < cuts_.size(); ++k) {
        if (pens_[size_t(cuts_[k] - rowStart)] != kSelected)
            continue;
        const qreal x0 = cutXs_[k];
        const qreal x1 = k + 1 < cuts_.size() ? cutXs_[k + 1] : endX;
        painter_.fillRect(QRectF(origin.x() + std::floor(x0), origin.y() + tl.y(),
                                 std::ceil(x1 - x0), std::ceil(tl.height())),
                          palette_.brush(QPalette::Highlight));
    }
    // Each glyph goes with the place it stands at (left to right); the glyphs of one font and
    // one pen are drawn together, one pen after the other.
    const QPen pen = painter_.pen();
    for (Group& g : groups_) {
        g.glyphs.clear();
        g.places.clear();
    }
    size_t used = 0;
    const QList<QGlyphRun> runs = tl.glyphRuns();
    for (const QGlyphRun& run : runs) {
        const QRawFont font = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        // The group of the glyphs of this font in pen p.
        size_t last = used;
        const auto groupOf = [&](std::uint8_t p) {
            if (last < used && groups_[last].pen == p && groups_[last].font == font &&
                groups_[last].flags == run.flags())
                return last;
            last = 0;
            while (last < used && (groups_[last].pen != p || !(groups_[last].font == font) ||
                                   groups_[last].flags != run.flags()))
                ++last;
            if (last == used) {
                if (used == groups_.size())
                    groups_.emplace_back();
                groups_[used].font = font;
                groups_[used].flags = run.flags();
                groups_[used].pen = p;
                ++used;
            }
            return last;
        };
        const qsizetype count = std::min(indexes.size(), positions.size());
        if (count == 0)
            continue;
        // The cut at or before a glyph; within a run the glyphs go left to right.
        size_t k = 0;
        const auto cutOf = [&](qreal x) {
            x += 0.01;
            if (k > 0 && cutXs_[k] > x)
                k = 0;
            while (k + 1 < cutXs_.size() && cutXs_[k + 1] <= x)
                ++k;
            return k;
        };
        const size_t first = cutOf(positions.front().x());
        if (cutOf(positions.back().x()) == first) {
            // The whole run in one stretch.
            const std::uint8_t p = pens_[size_t(cuts_[first] - rowStart)];
            if (p == kComposed)
                continue;
            Group& g = groups_[groupOf(p)];
            g.glyphs.append(indexes.mid(0, count));
            g.places.append(positions.mid(0, count));
            continue;
        }
        k = 0;
        for (qsizetype g = 0; g < count; ++g) {
            const std::uint8_t p = pens_[size_t(cuts_[cutOf(positions[g].x())] - rowStart)];
            if (p == kComposed)
                continue;
            Group& group = groups_[groupOf(p)];
            group.glyphs.append(indexes[g]);
            group.places.append(positions[g]);
        }
    }
    std::sort(groups_.begin(), groups_.begin() + qsizetype(used),
              [](const Group& a, const Group& b) { return a.pen < b.pen; });
    int current = -1;
    for (size_t i = 0; i < used; ++i) {
        const Group& g = groups_[i];
        if (g.pen != current) {
            current = g.pen;
            painter_.setPen(g.pen == kSelected
                                ? palette_.color(QPalette::HighlightedText)
                                : markup_->colour(Markup(g.pen), palette_.color(QPalette::Text)));
        }
        QGlyphRun part;
        part.setRawFont(g.font);
        part.setFlags(g.flags);
        part.setGlyphIndexes(g.glyphs);
        part.setPositions(g.places);
        painter_.drawGlyphRun(origin, part);
    }
    painter_.setPen(pen);
    if (composedFrom < composedTo) {
        // The composed text with its underline and the input method's formats, where it
        // stands.
        const qreal x0 = origin.x() + tl.cursorToX(composedFrom);
        const qreal x1 = origin.x() + tl.cursorToX(composedTo);
        painter_.setClipRect(QRectF(x0, rowRect.top(), x1 - x0, rowRect.height()),
                             Qt::IntersectClip);
        r.layout->draw(&painter_, origin, selection, rowRect);
        painter_.setClipRect(rowRect);
    }
    return true;
}

int RowPainter::gutterWidth(const QFont& font, qsizetype lines) {
    const QFontMetricsF fm(font);
    qreal digit = 0;
    for (char16_t c = u'0'; c <= u'9'; ++c)
        digit = std::max(digit, fm.horizontalAdvance(QChar(c)));
    int digits = 1;
    for (qsizetype n = lines; n >= 10; n /= 10)
        ++digits;
    // Room on either side of the numbers, and the edge.
    return int(std::ceil(digits * digit)) + 2 * kGutterPadding + 1;
}

void RowPainter::drawLineNumber(const EditBoxLayout::RowRef& r, qsizetype line, qreal y,
                                int gutter) {
    const QTextLine tl = r.layout->lineAt(r.index);
    const QString number = QString::number(line + 1);
    const qreal width = QFontMetricsF(font_).horizontalAdvance(number);
    painter_.setFont(font_);
    painter_.drawText(
        QPointF(gutter - 1 - kGutterPadding - width, y - r.top + tl.y() + tl.ascent()), number);
}

void RowPainter::drawGutterEdge(const QRect& rect, int gutter) {
    QColor edge = palette_.color(QPalette::Text);
    edge.setAlphaF(0.35);
    painter_.fillRect(QRect(gutter - 1, rect.top(), 1, rect.height()), edge);
}

} // namespace editbox
