/*
 * Turns the program's arguments into one CommandLine result and supplies the texts for help,
 * version and errors. commandLineWords decodes argv into a word list of the kind that
 * parseCommandLine takes. Nothing here prints or exits; that is left to the caller.
 */
#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFile>

CommandLine parseCommandLine(const QStringList& words) {
    QCommandLineParser parser;
    // "-name" is one option named "name", not the letters n, a, m, e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    CommandLine out;
    // parse() skips the first word as the program's name, so one is put in front; without it the
    // user's first word would be lost. Failure is tested first, so an unknown option wins over a
    // --help beside it.
    if (!parser.parse(QStringList{QStringLiteral("marlune")} + words)) {
        out.action = CommandLine::Action::Error;
        out.error = parser.errorText();
        return out;
    }
    // Help is tested before version: "-v -h" gives Help.
    if (parser.isSet(help)) {
        out.action = CommandLine::Action::Help;
        return out;
    }
    if (parser.isSet(version)) {
        out.action = CommandLine::Action::Version;
        return out;
    }
    // The words "my" and "page.html" become "my page.html"; no words give an empty argument, with
    // the action still Open.
    out.argument = parser.positionalArguments().join(QLatin1Char(' '));
    return out;
}

QStringList commandLineWords(int argc, char* argv[]) {
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QFile::decodeName(argv[i]);
    return words;
}

QString usageText() {
    return QStringLiteral("Usage: marlune [FILE]\n"
                          "       marlune -- FILE     (a name that begins with \"-\")\n"
                          "       marlune -h | --help | -v | --version\n"
                          "Opens FILE, a path or a file:// address, in the HTML editor.\n"
                          "\n"
                          "  -h, --help      show this help and exit\n"
                          "  -v, --version   show the version and exit\n"
                          "\n"
                          "Qt options are set through Qt's environment variables "
                          "(QT_QPA_PLATFORM, QT_SCALE_FACTOR, ...).\n");
}

QString versionText() {
    return QStringLiteral("Marlune " MARLUNE_VERSION "\n");
}

QString commandLineErrorText(const QString& error) {
    return QStringLiteral("marlune: %1\nTry 'marlune --help' for more information.\n").arg(error);
}
