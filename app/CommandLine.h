#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for, read the GNU way: options begin with "-" ("-h", "--help",
// "-v", "--version"), "--" ends them, every other word belongs to the document's name. Qt's
// own options are not taken from it: they are set through Qt's environment variables.
struct CommandLine {
    enum class Action { Open, Help, Version, Error };
    Action action = Action::Open;
    QString argument; // the start-up argument, for Open
    QString error;    // what was wrong, for Error (an unknown option)
};

// The words after the program's name. The words that are not options are the start-up
// argument, joined with blanks (a shell splits a name with blanks into words); a name that
// begins with "-" follows "--".
CommandLine parseCommandLine(const QStringList& words);

// The words of argv after the program's name, read as the system reads file names.
QStringList commandLineWords(int argc, char* argv[]);

// What "--help" and "--version" print.
QString usageText();
QString versionText();
// What a wrong command line writes to the error output.
QString commandLineErrorText(const QString& error);

// Exit statuses: a wrong command line, and a failure to run (output that could not be written,
// no display).
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;
