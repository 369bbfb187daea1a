// The document named on the command line, and the expansion of short (8.3) paths.
#include "app/Form1.h"
#include "document/ExpandShortPath.h"
#include "document/FileAddress.h"
#include "document/NewFile.h"
#include "platform/PathCheck.h"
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

platform::IoResult startupPath(const QString& argument, QString& path) {
    if (isAddress(argument))
        return localPathOfAddress(argument, path);
    path = argument;
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    return platform::IoResult::success();
}

void Form1::openStartupDocument(const QString& argument) {
    QString path;
    if (const platform::IoResult r = startupPath(argument, path); !r) {
        showFileFailure(FileAction::Read, argument, r.reason);
        setCurrentDocument(newFileName());
        return;
    }
    if (path.isEmpty()) {
        setCurrentDocument(newFileName());
        return;
    }
    // Made absolute now: the file dialogs move the current directory later.
    path = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    // A name the system cannot be given is refused, so no save creates another file instead.
    if (const platform::IoResult r = platform::checkRepresentable(path); !r) {
        showFileFailure(FileAction::Read, path, r.reason);
        setCurrentDocument(newFileName());
        return;
    }
    if (path.contains(QLatin1Char('~'))) {
        if (const std::optional<QString> expanded = ExpandShortPath(path))
            path = *expanded;
    }
    if (const platform::IoResult r = LoadDocument(path); !r) {
        if (platform::attributes(path)) {
            // The file is there but cannot be read: say so, and keep a later save from
            // overwriting it with the empty editor.
            showFileFailure(FileAction::Read, path, r.reason);
            setCurrentDocument(newFileName());
        } else {
            setCurrentDocument(path); // a later save creates it
        }
    }
}
