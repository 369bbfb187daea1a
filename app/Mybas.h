#pragma once

#include <QString>
#include <QStringList>

// The program's own folder, ending in "/": where Data.ini and HTML_Tag.txt live.
//
// A portable copy (any copy not installed, as in a build folder) keeps them beside the program.
// An installed copy, whose program sits in a bin/ folder beside share/marlune/ as
// `cmake --install` lays it out, keeps them in $XDG_CONFIG_HOME/marlune/ (~/.config/marlune/)
// and reads Readme.txt from share/marlune/. MARLUNE_HOME, when set, names the folder of all three,
// which gets the copy's own tag list and help the first time.
QString AppFolder();

// The folder that holds Readme.txt, ending in "/".
QString helpFolder();

// Where the program's files are, worked out from the places it is given.
struct AppFolders {
    QString settings; // Data.ini and HTML_Tag.txt, ending in "/"
    QString help;     // Readme.txt, ending in "/"
    // The files placed in `settings` when it has none of their names: the starter tag list of
    // an installed copy; with MARLUNE_HOME, the copy's own tag list and help; none for a
    // portable copy, whose files the build places.
    QStringList starters;
    bool installed = false;
};

// `programFolder` is the folder of the running program; `marluneHome`, `configHome` and `home`
// are MARLUNE_HOME, XDG_CONFIG_HOME and HOME ("" when unset).
AppFolders locateAppFolders(const QString& programFolder, const QString& marluneHome,
                            const QString& configHome, const QString& home);

// The folders of this run, from the program's place and the environment.
AppFolders currentAppFolders();

// Creates the settings folder and copies each starter into it that it holds none of (in any
// letter case); an existing file is never touched. Returns the reason when either fails, ""
// otherwise (and always for a portable copy).
QString prepareAppFolder(const AppFolders& folders);
