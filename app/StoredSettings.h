#pragma once

#include "editbox/SearchOptions.h"

#include <QRectF>
#include <QStringList>
#include <QStringView>

// Settings as read from Data.ini, brought within what the window and the settings dialog can
// take, and the favourite list as another copy of the program may have left it.

// The main window's outer placement in twips.
struct Placement {
    double top = 0;
    double left = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Placement&) const = default;
};

// The placement kept on `area` (a screen's available area, in twips): a size larger than the
// area takes the area's size, and the window is moved, as little as it can be, until the whole
// of it lies on the area.
Placement clampPlacement(const Placement& stored, const QRectF& area);

// The largest font size the editor is given, from the settings file or the settings dialog, in
// points.
inline constexpr double kLargestFontSize = 400;

// A stored font size the settings dialog could have given: 1 to 400 points. Sizes below 1 take
// the default of 11 points; larger ones the largest the dialog allows.
int clampFontSize(int points);

// The favourite list: entries 1..N (slot 0 is never used), "" for a removed entry.
// Stored as every non-empty entry followed by ",".

// Builds the list from the stored value; a value without "," gives one empty entry.
QStringList ParseFavorites(const QString& value);

// The value to store; "," when no entry is left. An entry holding "," or a line break cannot
// be stored (it would come back as other entries) and is left out.
QString JoinFavorites(const QStringList& useFiles);

// The favourite list to store at close when this copy started from `atStart`, holds `now`, and
// the file holds `inFile` at this moment (another copy may have written it since): the entries
// this copy added are appended to `inFile` unless it already holds them as often, and the
// paths it removed are removed from it. All three lists count from 1; slot 0 is unused.
QStringList mergeFavorites(const QStringList& atStart, const QStringList& now,
                           const QStringList& inFile);

// The find bar's check boxes as Data.ini keeps them: in section "check", beside the colour
// scheme, each "1" when ticked and "0" when not.
struct FindOptionKey {
    QStringView key;
    bool editbox::SearchOptions::*option;
};
inline constexpr FindOptionKey kFindOptionKeys[] = {
    {u"matchcase", &editbox::SearchOptions::matchCase},
    {u"regex", &editbox::SearchOptions::regex},
    {u"ignorewidth", &editbox::SearchOptions::ignoreWidth},
};
bool isFindOptionKey(QStringView key);

// A check box as stored: ticked when the value reads as 1, as "black" is; any other value,
// none at all included, is a clear box.
bool readCheckBox(const QString& stored);
