// The document named on the command line, and the expansion of short (8.3) paths.
#include "app/Form1.h"
#include "document/ExpandShortPath.h"
#include "document/FileAddress.h"
#include "document/NewFile.h"
#include "document/StartupRead.h"
#include "platform/PathCheck.h"
#include "platform/WinNames.h"

#include <QDir>
#include <utility>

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
    // The quotation marks go first: a quoted address is an address.
    path = argument;
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    if (isAddress(path)) {
        const QString address = path;
        return localPathOfAddress(address, path);
    }
    return platform::IoResult::success();
}

platform::IoResult startupDocumentPath(const QString& argument, QString& path, QString& named) {
    named = argument;
    if (const platform::IoResult r = startupPath(argument, path); !r)
        return r;
    if (path.isEmpty())
        return platform::IoResult::success();
    // Made absolute now: the file dialogs move the current directory later. A ".." is followed
    // as the system follows it: after a link it leads beside the link's target.
    path = platform::absolutePath(path);
    named = path;
    // A name the system cannot be given is refused, so no save creates another file instead.
    if (const platform::IoResult r = platform::checkRepresentable(path); !r)
        return r;
    if (path.contains(QLatin1Char('~'))) {
        if (const std::optional<QString> expanded = ExpandShortPath(path))
            path = *expanded;
    }
    return platform::IoResult::success();
}

void Form1::openStartupDocument(const QString& argument) {
    QString path;
    QString named;
    if (const platform::IoResult r = startupDocumentPath(argument, path, named); !r) {
        showFileFailure(FileAction::Read, named, r.reason);
        setCurrentDocument(newFileName());
        return;
    }
    if (path.isEmpty()) {
        setCurrentDocument(newFileName());
        return;
    }
    // The page read while the window was made, when it is still the file on disk.
    StartupRead* const readAhead = std::exchange(startupRead_, nullptr);
    if (std::optional<ReadDocument> read = readAhead ? readAhead->take(path) : std::nullopt) {
        showReadDocument(path, std::move(*read));
        return;
    }
    if (const platform::IoResult r = LoadDocument(path); !r) {
        if (!platform::isAbsent(path)) {
            // The file is there but cannot be read (or its path cannot be followed, as a loop
            // of links): say so, and keep a later save from overwriting it with the empty
            // editor.
            showFileFailure(FileAction::Read, path, r.reason);
            setCurrentDocument(newFileName());
        } else {
            setCurrentDocument(path); // a later save creates it
        }
    }
}
