// Which files the preview serves, their addresses, and the reload script added to pages.
#include "preview/PreviewPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace preview {

namespace {

// `path` is `root` or lies inside it (both clean, absolute); the part below it, "" for the root.
bool below(const QString& path, const QString& root, QString* rest) {
    if (path == root) {
        *rest = QString();
        return true;
    }
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    if (!path.startsWith(prefix))
        return false;
    *rest = path.mid(prefix.size());
    return true;
}

// No name on the way begins with "." (hidden files and folders, "." and "..").
bool noHiddenName(const QString& relative) {
    const QStringList names = relative.split(u'/', Qt::SkipEmptyParts);
    for (const QString& name : names)
        if (name.startsWith(u'.'))
            return false;
    return true;
}

// Some root of `roots` holds `path` with no hidden name below it.
bool insideRoots(const QString& path, const QStringList& roots) {
    for (const QString& root : roots) {
        QString rest;
        if (below(path, root, &rest) && noHiddenName(rest))
            return true;
    }
    return false;
}

QByteArray utf16(const QByteArray& ascii, bool littleEndian) {
    QByteArray out;
    out.reserve(ascii.size() * 2);
    for (const char c : ascii) {
        if (littleEndian) {
            out.append(c);
            out.append('\0');
        } else {
            out.append('\0');
            out.append(c);
        }
    }
    return out;
}

} // namespace

QString servedRoot(const QString& page, const QString& home) {
    const QString folder = QFileInfo(QFileInfo(page).absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return QString();
    const QString homeFolder = home.isEmpty() ? QString() : QDir(home).canonicalPath();
    QString rest;
    if (!homeFolder.isEmpty() && homeFolder != u"/" && below(folder, homeFolder, &rest) &&
        noHiddenName(rest))
        return homeFolder;
    return folder;
}

QString servedFile(const QByteArray& rawPath, const QStringList& roots, bool* missing) {
    if (missing)
        *missing = false;
    if (!rawPath.startsWith('/'))
        return QString();
    const QByteArray decoded = QByteArray::fromPercentEncoding(rawPath);
    if (decoded.contains('\0'))
        return QString();
    const QString path = QFile::decodeName(decoded);
    // "." and "..", written or encoded, never move the path: refused before it is cleaned.
    for (const QString& name : path.split(u'/'))
        if (name == u"." || name == u"..")
            return QString();
    const QString clean = QDir::cleanPath(path);
    if (!insideRoots(clean, roots))
        return QString();
    const QFileInfo info(clean);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) {
        if (missing)
            *missing = true;
        return QString();
    }
    // Links are followed, and where they lead must be inside as well; folders are not listed.
    if (!insideRoots(canonical, roots) || !QFileInfo(canonical).isFile())
        return QString();
    return canonical;
}

QByteArray addressPath(const QString& canonicalFile) {
    return QUrl::toPercentEncoding(canonicalFile, "/");
}

QByteArray reloadScript() {
    // Reconnects with a growing delay, so a tab outlives a lost connection.
    return QByteArrayLiteral("<script>(function(){var d=500,u=\"ws://\"+location.host+\"") +
           QByteArray(reloadChannelPath) +
           QByteArrayLiteral(
               "?page=\"+encodeURIComponent(location.pathname);function c(){var w=new "
               "WebSocket(u);w.onopen=function(){d=500};w.onmessage=function(e){if(e.data===\""
               "reload\")location.reload()};w.onclose=function(){setTimeout(c,d);d=Math.min(d*2,"
               "30000)}}c()})();</script>");
}

QByteArray withReloadScript(const QByteArray& page) {
    QByteArray tag = QByteArrayLiteral("</body");
    QByteArray script = reloadScript();
    qsizetype unit = 1;
    const bool little = page.startsWith("\xFF\xFE");
    if (little || page.startsWith("\xFE\xFF")) {
        tag = utf16(tag, little);
        script = utf16(script, little);
        unit = 2;
    }
    const QByteArray lowered = page.toLower();
    qsizetype at = lowered.lastIndexOf(tag);
    while (at > 0 && at % unit != 0)
        at = lowered.lastIndexOf(tag, at - 1);
    if (at < 0)
        at = page.size();
    QByteArray out;
    out.reserve(page.size() + script.size());
    out.append(page.constData(), at);
    out.append(script);
    out.append(page.constData() + at, page.size() - at);
    return out;
}

} // namespace preview
