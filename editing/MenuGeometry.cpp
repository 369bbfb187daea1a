/*
 * Works out where a menu goes on the screen and reads "&" marks in captions. The functions keep no
 * state, while CaptionAdvances remembers character widths for one font.
 */
#include "editing/MenuGeometry.h"

#include <algorithm>

QRect menuPlacement(const QPoint& pointer, const QSize& wanted, const QRect& area) {
    const int w = std::min(wanted.width(), area.width());
    const int h = std::min(wanted.height(), area.height());
    int x = pointer.x();
    int y = pointer.y();
    // With the area 0 to 1920, a menu 200 wide at 1900 would end at 2100 and flips to 1700.
    if (x + w > area.left() + area.width())
        x -= w;
    if (y + h > area.top() + area.height())
        y -= h;
    // Flipping can overshoot the other edge. The bounds stay in order because w and h were cut to
    // the area.
    x = std::clamp(x, area.left(), area.left() + area.width() - w);
    y = std::clamp(y, area.top(), area.top() + area.height() - h);
    return QRect(x, y, w, h);
}

QChar captionMnemonic(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != u'&')
            continue;
        // In "A&&B&C" the pair is skipped and the result is 'C'.
        if (caption.at(i + 1) != u'&')
            return caption.at(i + 1).toUpper();
        ++i; // "&&": a plain "&"
    }
    return {};
}

QString shownCaption(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // A lone "&" at the very end marks nothing and is kept.
        if (caption.at(i) == u'&' && i + 1 < caption.size())
            ++i;
        out += caption.at(i);
    }
    return out;
}

CaptionAdvances::CaptionAdvances(const QFont& font)
    : font_(font)
    , metrics_(font) {
    // -1 means not measured yet, as 0 is a possible width.
    ascii_.fill(-1);
}

int CaptionAdvances::advance(char16_t unit) {
    if (unit < ascii_.size()) {
        int& known = ascii_[unit];
        if (known < 0)
            known = metrics_.horizontalAdvance(QChar(unit));
        return known;
    }
    if (QChar::isSurrogate(unit)) // half of a pair: each half counts for half a wide character
        return metrics_.averageCharWidth();
    const auto found = others_.constFind(unit);
    if (found != others_.cend())
        return *found;
    const int width = metrics_.horizontalAdvance(QChar(unit));
    others_.insert(unit, width);
    return width;
}

int CaptionAdvances::estimate(QStringView caption) {
    int sum = 0;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i; // the mark itself takes no room
        sum += advance(caption[i].unicode());
    }
    return sum;
}
