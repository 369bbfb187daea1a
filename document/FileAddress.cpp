#include "document/FileAddress.h"

#include <QFile>
#include <QRegularExpression>

bool isAddress(const QString& text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ||
           scheme.match(text).hasMatch();
}

platform::IoResult localPathOfAddress(const QString& address, QString& path) {
    if (!address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return platform::IoResult::failure(
            QStringLiteral("開けるのはこのコンピュータのファイル (file://) だけです"));
    QStringView rest = QStringView(address).mid(5);
    // A query or a fragment is not part of the file's name (a "#" or "?" in a name is escaped).
    if (const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[?#]"))); end >= 0)
        rest = rest.left(end);
    if (rest.startsWith(u"//")) {
        const qsizetype slash = rest.indexOf(u'/', 2);
        const QStringView host = rest.mid(2, slash < 0 ? -1 : slash - 2);
        if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0)
            return platform::IoResult::failure(
                QStringLiteral("他のコンピュータ (%1) のファイルは開けません").arg(host));
        rest = slash < 0 ? QStringView() : rest.mid(slash);
    }
    if (!rest.startsWith(u'/'))
        return platform::IoResult::failure(QStringLiteral("ファイルのアドレスが正しくありません"));
    // The escapes stand for the bytes of the name, which read as the system reads file names.
    path = QFile::decodeName(QByteArray::fromPercentEncoding(rest.toUtf8()));
    return platform::IoResult::success();
}
