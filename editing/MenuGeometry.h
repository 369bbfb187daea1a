#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>

// Where a pop-up menu of `wanted` size opens for the pointer at `pointer`, within `area` (the
// screen's available area): to the right of and below the pointer, flipped to its left or above
// it where the menu would leave the area, and pushed back inside. A menu larger than the area
// is cut down to it.
QRect menuPlacement(const QPoint& pointer, const QSize& wanted, const QRect& area);

// The character of a caption's mnemonic ("&P" gives 'P'), upper-cased; a null character when
// the caption has none ("&&" is a plain "&").
QChar captionMnemonic(const QString& caption);

// A caption as the menu shows it: "&&" is an "&", a single "&" only marks the next character.
QString shownCaption(const QString& caption);

// A quick estimate of how wide a caption is drawn: the sum of its characters' advances, each
// character measured once. It ignores kerning and shaping, so it only picks which captions are
// worth measuring exactly.
class CaptionAdvances {
public:
    explicit CaptionAdvances(const QFont& font);
    const QFont& font() const { return font_; }
    int estimate(QStringView caption);

private:
    int advance(char16_t unit);

    QFont font_;
    QFontMetrics metrics_;
    std::array<int, 128> ascii_;
    QHash<char16_t, int> others_;
};
