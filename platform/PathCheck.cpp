#include "platform/PathCheck.h"

#include "platform/SystemError.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <sys/stat.h>

namespace platform {

IoResult checkRepresentable(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    const QString unrepresentable =
        QStringLiteral("ファイル名に、このシステムで表せない文字が含まれています");
    if (QFile::decodeName(bytes) != path)
        return IoResult::failure(unrepresentable);
    // A name read from the disk shows each invalid byte as U+FFFD; encoded again, it names
    // another file. A name that really holds the character is found under its bytes.
    struct stat status;
    if (path.contains(QChar(QChar::ReplacementCharacter)) &&
        ::lstat(bytes.constData(), &status) != 0)
        return IoResult::failure(unrepresentable);
    if (bytes.size() >= PATH_MAX)
        return IoResult::failure(systemReason(ENAMETOOLONG));
    for (const QByteArray& component : bytes.split('/'))
        if (component.size() > NAME_MAX)
            return IoResult::failure(systemReason(ENAMETOOLONG));
    return IoResult::success();
}

QString absolutePathAsIs(const QString& path) {
    if (path.isEmpty() || path.startsWith(u'/'))
        return path;
    QString current = QDir::currentPath();
    if (!current.endsWith(u'/'))
        current += u'/';
    return current + path;
}

bool isAbsent(const QString& path) {
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) != 0 &&
           (errno == ENOENT || errno == ENOTDIR);
}

} // namespace platform
