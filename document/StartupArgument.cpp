// The document named on the command line, and the expansion of short (8.3) paths.
#include "app/Form1.h"
#include "document/ExpandShortPath.h"
#include "document/NewFile.h"
#include "platform/WinNames.h"

#include <QDir>

std::optional<QString> ExpandShortPath(const QString& path) {
    // ".." and "." are resolved first: a lookup never finds them (they count as hidden).
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QString result;
    qsizetype start = 1; // past the leading "/"
    for (qsizetype p = absolute.indexOf(QLatin1Char('/'), start); p >= 0;
         p = absolute.indexOf(QLatin1Char('/'), start)) {
        const QString component = absolute.mid(start, p - start);
        if (!component.isEmpty()) {
            // A part that cannot be found or listed ends the expansion: dropping it would name
            // a file one folder higher.
            const QString name = platform::entryName(result + QLatin1Char('/') + component, true);
            if (name.isEmpty())
                return std::nullopt;
            result += QLatin1Char('/') + name;
        }
        start = p + 1;
    }
    // The last component names a folder or a file; either way it must exist.
    const QString name = platform::entryName(result + QLatin1Char('/') + absolute.mid(start), true);
    if (name.isEmpty())
        return std::nullopt;
    return result + QLatin1Char('/') + name;
}

QString StartupPath(const QString& argument) {
    if (argument.size() >= 2 && argument.startsWith(QLatin1Char('"')) &&
        argument.endsWith(QLatin1Char('"')))
        return argument.mid(1, argument.size() - 2);
    return argument;
}

void Form1::OpenStartupDocument(const QString& argument) {
    const QString path = StartupPath(argument);
    if (path.isEmpty()) {
        TextFileName = NewFileName();
        return;
    }
    // Made absolute now: the file dialogs move the current directory later.
    TextFileName = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    if (TextFileName.contains(QLatin1Char('~'))) {
        if (const std::optional<QString> expanded = ExpandShortPath(TextFileName))
            TextFileName = *expanded;
    }
    const platform::IoResult r = LoadDocument(TextFileName);
    if (!r && platform::attributes(TextFileName)) {
        // The file is there but cannot be read: say so, and keep a later save from
        // overwriting it with the empty editor.
        ShowReadFailure(TextFileName, r.reason);
        TextFileName = NewFileName();
    }
}
