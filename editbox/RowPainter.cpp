#include "editbox/RowPainter.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QRegion>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace editbox {

namespace {

// Room between the line numbers and the gutter's sides.
constexpr int kGutterPadding = 4;

// Glyphs of one font and one pen.
struct Group {
    QRawFont font;
    QGlyphRun::GlyphRunFlags flags;
    std::uint8_t pen = 0;
    QList<quint32> glyphs;
    QList<QPointF> places;
};

// The glyphs of a coloured stretch's text by font and pen, placed from its start on the
// baseline.
struct StretchGlyphs {
    QString text;
    QByteArray pens;
    QFont font;
    std::vector<Group> groups;
};

// A coloured stretch of a row: its places [from, to) and where it starts and ends.
struct Stretch {
    int from = 0;
    int to = 0;
    qreal x0 = 0;
    qreal x1 = 0;
    StretchGlyphs* glyphs = nullptr;
    bool fresh = false; // its glyphs are to be found now
};

// How many stretches' glyphs are kept at most.
constexpr size_t kStretchesKept = 1024;

// What drawing a coloured row works in, kept from one row to the next (rows are drawn on the
// window's thread alone): a pen for each place of the row, the places where the pen changes
// with their x, the coloured stretches and the row's glyphs by font and pen; and the glyphs of
// the stretches drawn lately, by their text: most come again (the same tags), and finding
// glyphs costs as much as drawing them.
struct Buffers {
    std::vector<std::uint8_t> pens;
    std::vector<int> cuts;
    std::vector<qreal> cutXs;
    std::vector<Stretch> stretches;
    std::vector<Group> groups;
    std::unordered_map<size_t, StretchGlyphs> known;
};

Buffers& buffers() {
    static Buffers kept;
    return kept;
}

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

namespace {

// Whether the character may be read right to left: the code points of those scripts and the
// marks that turn text right to left, the rest without a look into the tables.
bool rightToLeft(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x0590 || (u > 0x08ff && u < 0x200f) || (u > 0x2067 && u < 0xd802) ||
        (u > 0xd83b && u < 0xfb1d))
        return false;
    const QChar::Direction d = c.direction();
    return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE || d == QChar::DirRLO ||
           d == QChar::DirRLI || (u >= 0xd802 && u <= 0xd803) || (u >= 0xd83a && u <= 0xd83b);
}

// The group of `groups[0, used)` for a font, flags and pen, added when there is none.
Group& groupFor(std::vector<Group>& groups, size_t& used, const QRawFont& font,
                QGlyphRun::GlyphRunFlags flags, std::uint8_t pen) {
    size_t i = 0;
    while (i < used &&
           (groups[i].pen != pen || groups[i].flags != flags || !(groups[i].font == font)))
        ++i;
    if (i == used) {
        if (used == groups.size())
            groups.emplace_back();
        groups[i].font = font;
        groups[i].flags = flags;
        groups[i].pen = pen;
        groups[i].glyphs.clear();
        groups[i].places.clear();
        ++used;
    }
    return groups[i];
}

// The cut at or before x, from cut c on (glyphs go left to right).
size_t cutAt(const std::vector<qreal>& xs, size_t c, qreal x) {
    x += 0.01;
    if (c > 0 && xs[c] > x)
        c = 0;
    while (c + 1 < xs.size() && xs[c + 1] <= x)
        ++c;
    return c;
}

} // namespace

bool RowPainter::drawColoured(const EditBoxLayout::RowRef& r, const QPointF& origin,
                              const QRectF& rowRect,
                              const QList<QTextLayout::FormatRange>& selection,
                              const std::vector<MarkupSpan>& spans) {
    const QTextLine tl = r.layout->lineAt(r.index);
    const int rowStart = tl.textStart();
    const int rowEnd = rowStart + tl.textLength();
    if (rowEnd <= rowStart)
        return false;
    Buffers& b = buffers();
    // A pen for each place of the row: its kind's colour.
    b.pens.assign(size_t(rowEnd - rowStart), 0);
    const auto pen = [&](int i) -> std::uint8_t& { return b.pens[size_t(i - rowStart)]; };
    bool coloured = false;
    for (const MarkupSpan& span : spans) {
        const int from = std::max(rowStart, r.toLayout(span.start));
        const int to = std::min(rowEnd, r.toLayout(span.end));
        if (span.kind != Markup::Text && from < to) {
            std::fill(&pen(from), &pen(from) + (to - from), std::uint8_t(span.kind));
            coloured = true;
        }
    }
    if (!coloured)
        return false;
    const QString& text = r.layout->text();
    for (int i = rowStart; i < rowEnd; ++i) {
        const QChar c = text.at(i);
        if (rightToLeft(c))
            return false;
        // A space shows nothing: it takes the pen before it, so stretches join.
        if (i > rowStart && (c == u' ' || c == u'\t'))
            pen(i) = pen(i - 1);
    }
    // Selected and composed text keep no colour: the layout draws them as ever.
    bool asEver = false;
    if (r.preeditAt >= 0) {
        const int p = r.toLayout(r.preeditAt);
        for (int i = std::max(rowStart, p); i < std::min(rowEnd, p + r.preeditLength); ++i)
            pen(i) = 0;
        asEver = true;
    }
    if (!selection.isEmpty()) {
        const int from = selection.front().start;
        const int to = from + selection.front().length;
        for (int i = std::max(rowStart, from); i < std::min(rowEnd, to); ++i)
            pen(i) = 0;
        asEver = asEver || (from < rowEnd && to > rowStart);
    }
    b.stretches.clear();
    for (int i = rowStart; i < rowEnd; ++i) {
        if (pen(i) == 0 || (i > rowStart && pen(i - 1) != 0))
            continue;
        int to = i + 1;
        while (to < rowEnd && pen(to) != 0)
            ++to;
        b.stretches.push_back(Stretch{i, to});
    }
    if (b.stretches.empty())
        return false;
    const qreal baseline = tl.y() + tl.ascent();
    const QPen pen0 = painter_.pen();
    const auto drawGroups = [&](size_t used) {
        std::sort(b.groups.begin(), b.groups.begin() + qsizetype(used),
                  [](const Group& x, const Group& y) { return x.pen < y.pen; });
        for (size_t j = 0; j < used; ++j) {
            const Group& g = b.groups[j];
            if (j == 0 || g.pen != b.groups[j - 1].pen)
                painter_.setPen(markup_->colour(Markup(g.pen), palette_.color(QPalette::Text)));
            QGlyphRun part;
            part.setRawFont(g.font);
            part.setFlags(g.flags);
            part.setGlyphIndexes(g.glyphs);
            part.setPositions(g.places);
            painter_.drawGlyphRun(origin, part);
        }
        painter_.setPen(pen0);
    };

    if (!asEver && b.stretches.size() > 2) {
        // Mostly markup (a minified page): every glyph of the row in its pen, from one
        // reading of the row.
        b.cuts.clear();
        b.cutXs.clear();
        for (int i = rowStart; i < rowEnd; ++i) {
            if (i == rowStart || pen(i) != pen(i - 1)) {
                b.cuts.push_back(i);
                b.cutXs.push_back(tl.cursorToX(i));
            }
        }
        size_t used = 0;
        const QList<QGlyphRun> runs = tl.glyphRuns();
        for (const QGlyphRun& run : runs) {
            const QRawFont font = run.rawFont();
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            size_t c = 0;
            for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g) {
                c = cutAt(b.cutXs, c, positions[g].x());
                Group& group = groupFor(b.groups, used, font, run.flags(), pen(b.cuts[c]));
                group.glyphs.append(indexes[g]);
                group.places.append(positions[g]);
            }
        }
        drawGroups(used);
        return true;
    }

    // Mostly text: the row as without colours but for its coloured stretches, and their glyphs
    // as found before for the same text in the same colours and font, else from the layout.
    QRegion plain(rowRect.toAlignedRect());
    const QFont& font = r.layout->font();
    const size_t fontKey = qHashMulti(0, font.family(), font.pointSizeF(), font.weight());
    if (b.known.size() + b.stretches.size() > kStretchesKept)
        b.known.clear();
    bool missing = false;
    for (Stretch& stretch : b.stretches) {
        stretch.x0 = tl.cursorToX(stretch.from);
        stretch.x1 = tl.cursorToX(stretch.to);
        const int x0 = int(std::lround(origin.x() + stretch.x0));
        const int x1 = int(std::lround(origin.x() + stretch.x1));
        plain -= QRect(x0, int(rowRect.top()), x1 - x0, int(std::ceil(rowRect.height())));
        const QStringView chars = QStringView(text).mid(stretch.from, stretch.to - stretch.from);
        const QByteArrayView pens(reinterpret_cast<const char*>(&pen(stretch.from)), chars.size());
        StretchGlyphs& kept = b.known[qHashMulti(fontKey, chars, pens)];
        stretch.fresh =
            kept.text.isNull() || kept.text != chars || kept.pens != pens || !(kept.font == font);
        if (stretch.fresh) {
            kept.text = chars.toString();
            kept.pens = pens.toByteArray();
            kept.font = font;
            kept.groups.clear();
            missing = true;
        }
        stretch.glyphs = &kept;
    }
    painter_.setClipRegion(plain, Qt::IntersectClip);
    r.layout->draw(&painter_, origin, selection, rowRect);
    painter_.setClipRect(rowRect);
    if (missing) {
        // The pens' cuts in the stretches to find, and their glyphs, from one reading.
        b.cuts.clear();
        b.cutXs.clear();
        for (const Stretch& stretch : b.stretches) {
            if (!stretch.fresh)
                continue;
            for (int i = stretch.from; i < stretch.to; ++i) {
                if (i == stretch.from || pen(i) != pen(i - 1)) {
                    b.cuts.push_back(i);
                    b.cutXs.push_back(i == stretch.from ? stretch.x0 : tl.cursorToX(i));
                }
            }
        }
        const int from = std::find_if(b.stretches.begin(), b.stretches.end(), [](const Stretch& x) {
                             return x.fresh;
                         })->from;
        const int to = std::find_if(b.stretches.rbegin(), b.stretches.rend(), [](const Stretch& x) {
                           return x.fresh;
                       })->to;
        const QList<QGlyphRun> runs = tl.glyphRuns(from, to - from);
        for (const QGlyphRun& run : runs) {
            const QRawFont raw = run.rawFont();
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            size_t c = 0;
            size_t s = 0;
            for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g) {
                c = cutAt(b.cutXs, c, positions[g].x());
                // The fresh stretch that holds the glyph, if any.
                const int place = b.cuts[c];
                if (s > 0 && b.stretches[s].from > place)
                    s = 0;
                while (s < b.stretches.size() && b.stretches[s].to <= place)
                    ++s;
                if (s == b.stretches.size() || !b.stretches[s].fresh ||
                    place < b.stretches[s].from || positions[g].x() + 0.01 < b.stretches[s].x0 ||
                    positions[g].x() + 0.01 >= b.stretches[s].x1)
                    continue;
                std::vector<Group>& groups = b.stretches[s].glyphs->groups;
                const std::uint8_t p = pen(place);
                auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& x) {
                    return x.pen == p && x.flags == run.flags() && x.font == raw;
                });
                if (group == groups.end())
                    group = groups.insert(groups.end(), Group{raw, run.flags(), p, {}, {}});
                group->glyphs.append(indexes[g]);
                group->places.append(positions[g] - QPointF(b.stretches[s].x0, baseline));
            }
        }
    }
    // The stretches' glyphs by font and pen.
    size_t used = 0;
    for (const Stretch& stretch : b.stretches) {
        const QPointF at(stretch.x0, baseline);
        for (const Group& g : stretch.glyphs->groups) {
            Group& row = groupFor(b.groups, used, g.font, g.flags, g.pen);
            row.glyphs.append(g.glyphs);
            for (const QPointF& place : g.places)
                row.places.append(place + at);
        }
    }
    drawGroups(used);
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
