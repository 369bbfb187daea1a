// The document named on the command line, and the expansion of short (8.3) paths.
#include "app/Form1.h"
#include "document/ExpandShortPath.h"
#include "document/NewFile.h"
#include "platform/WinNames.h"

#include <QDir>

std::optional<QString> ExpandShortPath(const QString& path) {
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::current().filePath(path);
    QString result;
    qsizetype start = 1; // past the leading "/"
    for (qsizetype p = absolute.indexOf(QLatin1Char('/'), start); p >= 0;
         p = absolute.indexOf(QLatin1Char('/'), start)) {
        const QString component = absolute.mid(start, p - start);
        if (!component.isEmpty()) {
            const QString name = platform::entryName(result + QLatin1Char('/') + component, true);
            if (!name.isEmpty())
                result += QLatin1Char('/') + name;
        }
        start = p + 1;
    }
    const QString last = absolute.mid(start);
    const QString candidate = result + QLatin1Char('/') + last;
    const QString any = platform::entryName(candidate, true);
    if (any.isEmpty())
        return std::nullopt; // nothing exists at the path
    const std::optional<int> attr = platform::attributes(result + QLatin1Char('/') + any);
    if (!attr)
        return std::nullopt;
    const QString name = platform::entryName(candidate, (*attr & 16) != 0);
    if (!name.isEmpty())
        result += QLatin1Char('/') + name;
    return result.isEmpty() ? QStringLiteral("/") : result;
}

QString StartupPath(const QString& argument) {
    if (argument.size() >= 2 && argument.startsWith(QLatin1Char('"')) &&
        argument.endsWith(QLatin1Char('"')))
        return argument.mid(1, argument.size() - 2);
    return argument;
}

void Form1::OpenStartupDocument(const QString& argument) {
    TextFileName = StartupPath(argument);
    if (TextFileName.isEmpty()) {
        TextFileName = NewFileName();
        return;
    }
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
