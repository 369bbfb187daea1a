#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for. Qt's own options are not taken from it: they are set through
// Qt's environment variables, so every word belongs to the document's name.
struct CommandLine {
    enum class Action { Open, Help, Version };
    Action action = Action::Open;
    QString argument; // the start-up argument, for Open
};

// The words after the program's name. "--help" or "--version" alone asks for that; a leading
// "--" is dropped, so that a page named "--help" can be opened; the other words are the
// start-up argument, joined with blanks (a shell splits a name with blanks into words).
CommandLine parseCommandLine(const QStringList& words);

// The words of argv after the program's name, read as the system reads file names.
QStringList commandLineWords(int argc, char* argv[]);

// What "--help" and "--version" print.
QString usageText();
QString versionText();
