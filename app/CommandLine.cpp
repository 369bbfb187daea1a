#include "app/CommandLine.h"

#include <QFile>

CommandLine parseCommandLine(const QStringList& words) {
    CommandLine out;
    if (words.size() == 1 && words.first() == QLatin1String("--help")) {
        out.action = CommandLine::Action::Help;
        return out;
    }
    if (words.size() == 1 && words.first() == QLatin1String("--version")) {
        out.action = CommandLine::Action::Version;
        return out;
    }
    QStringList name = words;
    if (!name.isEmpty() && name.first() == QLatin1String("--"))
        name.removeFirst();
    out.argument = name.join(QLatin1Char(' '));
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
                          "       marlune --help | --version\n"
                          "Opens FILE, a path or a file:// address, in the HTML editor.\n"
                          "Qt options are set through Qt's environment variables "
                          "(QT_QPA_PLATFORM, QT_SCALE_FACTOR, ...).\n");
}

QString versionText() {
    return QStringLiteral("Marlune " MARLUNE_VERSION "\n");
}
