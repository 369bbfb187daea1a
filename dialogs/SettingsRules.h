#pragma once

#include <optional>
#include <QString>
#include <QStringList>
#include <Qt>

// The rules of the settings dialog that need no window.

// The number at the start of a text, as the size box is read: blanks, tabs and line feeds are
// skipped wherever they stand, then an optional sign, digits with an optional "." and fraction,
// and an optional exponent ("E" or "D"); reading stops at the first other character. 0 when the
// text does not start with a number.
double leadingNumber(const QString& text);

// The size box's text for an editor font size in points: rounded to a whole number with halves
// upward, as decimal digits. 13.5 -> "14", 9.75 -> "10", 10.4 -> "10".
QString sizeBoxText(double points);

// One spinner change: the size box's text read as a number and rounded to the nearest whole
// number (halves to the even neighbour), then one point up when the position fell below
// `previous` (the scroll bar grows downward), one down when it rose, never below 1. The result
// is the new size box's number.
int steppedSize(const QString& sizeText, int previous, int position);

// A screen font's family name without the foundry that Qt appends when several foundries offer
// the family ("Nimbus Sans [urw]" is "Nimbus Sans").
QString plainFamilyName(const QString& family);

// The items of the font list: the screen fonts in their order, each family once by its plain
// name, without those whose name begins with "@" (the vertical-writing faces).
QStringList fontListItems(const QStringList& screenFonts);

// The item to select for the editor's font: the last one equal to it (letter case counts), else
// the first; -1 when the list is empty.
int fontListSelection(const QStringList& items, const QString& editorFont);

// The font size "OK!" gives the editor for the size box's text: the text's leading number, at
// most kLargestFontSize (app/StoredSettings.h); nothing when it is not a positive number (the
// editor keeps its size).
std::optional<double> fontSizeToApply(const QString& sizeText);

// The check box state for `Black`: 1 checked, 2 greyed, anything else unchecked; and back.
Qt::CheckState checkStateForBlack(int black);
int blackForCheckState(Qt::CheckState state);
