#include "platform/PathCheck.h"

#include "platform/SystemError.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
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

QString absolutePath(const QString& path) {
    if (path.isEmpty())
        return path;
    const QString absolute = path.startsWith(u'/') ? path : QDir::currentPath() + u'/' + path;
    // Empty and "." parts name nothing: they go. A ".." is followed as the system follows it,
    // from the folder it stands in, links and all: the path up to the last one is resolved by
    // the system. The parts after it are kept as they are (a link there stays a link).
    QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    const qsizetype last = parts.lastIndexOf(QStringLiteral(".."));
    const QString joined = u'/' + parts.join(u'/');
    if (last < 0)
        return joined;
    const QByteArray upTo = QFile::encodeName(u'/' + parts.first(last + 1).join(u'/'));
    char resolved[PATH_MAX];
    if (::realpath(upTo.constData(), resolved) == nullptr)
        return joined; // left for the system to follow, or to fail on, when it is used
    QString result = QFile::decodeName(resolved);
    for (qsizetype i = last + 1; i < parts.size(); ++i)
        result += (result.endsWith(u'/') ? QString() : QStringLiteral("/")) + parts.at(i);
    return result;
}

bool isAbsent(const QString& path) {
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) != 0 &&
           (errno == ENOENT || errno == ENOTDIR);
}

} // namespace platform
