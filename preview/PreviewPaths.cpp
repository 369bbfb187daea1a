// Which files the preview serves: the page's references, the folders they reach, and the checks
// on a requested path.
#include "preview/PreviewPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace preview {

namespace {

// `path` is `folder` or lies inside it; the part below it, "" for the folder itself.
bool below(const QString& path, const QString& folder, QString* rest) {
    // `rest` is written only when the result is true.
    if (path == folder) {
        *rest = QString();
        return true;
    }
    // The slash keeps "/a/bc" from counting as inside "/a/b"; "/" already ends with one.
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    if (!path.startsWith(prefix))
        return false;
    *rest = path.mid(prefix.size());
    return true;
}

QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    // The parent of "/a" is "/", and so is the parent of "/" itself, so a climb ends there.
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The deepest folder that holds both.
QString commonFolder(QString a, const QString& b) {
    QString rest;
    // Climbs from `a` until it holds `b`: "/s/a/b" and "/s/css" give "/s". It ends for absolute
    // paths because "/" holds them all.
    while (!below(b, a, &rest))
        a = parentOf(a);
    return a;
}

// A reference's target, clean and absolute: below `root` for "/…", else below `base`.
QString resolved(const QString& path, const QString& base, const QString& root) {
    // From "/s/pages", "../css/s.css" becomes "/s/css/s.css".
    return QDir::cleanPath(path.startsWith(u'/') ? root + path : base + u'/' + path);
}

// The folder a resolved reference names or lies in.
QString folderOf(const QString& path, const QString& target) {
    // The reference as written is tested, because cleaning drops the final slash: "img/" names the
    // folder itself, "img/a.png" a file in it.
    return path.endsWith(u'/') ? target : parentOf(target);
}

} // namespace

bool insideWithoutHidden(const QString& path, const QString& folder) {
    QString rest;
    if (!below(path, folder, &rest))
        return false;
    // Only the names below `folder` are tested; a hidden name in the path of `folder` itself does
    // not matter.
    const QStringList names = rest.split(u'/', Qt::SkipEmptyParts);
    for (const QString& name : names)
        if (name.startsWith(u'.'))
            return false;
    return true;
}

QString servedLimit(const QString& page, const QString& home) {
    // The folder is resolved, not the page, so a page that is a link counts as being where the
    // link lies.
    const QString folder = QFileInfo(QFileInfo(page).absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return QString();
    const QString homeFolder = home.isEmpty() ? QString() : QDir(home).canonicalPath();
    // A home of "/" is not accepted as the limit, as it would take in the whole file system.
    if (!homeFolder.isEmpty() && homeFolder != u"/" && insideWithoutHidden(folder, homeFolder))
        return homeFolder;
    return folder;
}

QStringList pageReferences(const QString& html) {
    // An attribute must follow white space or a quote, so "data-src" is not read as "src".
    static const QRegularExpression attribute(
        QStringLiteral("[\\s\"'](href|src|srcset|imagesrcset|poster|data|background|action|"
                       "formaction)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'=<>`]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (auto it = attribute.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // At most one of the three captures holds text, for the double-quoted, single-quoted or
        // bare form, so joining them gives the value.
        QString value = m.captured(2) + m.captured(3) + m.captured(4);
        value.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        if (m.captured(1).endsWith(u"srcset", Qt::CaseInsensitive)) {
            // "a.png 1x, b.png 2x": the first word of each part.
            for (const QString& part : value.split(u','))
                if (const QString url = part.trimmed().section(u' ', 0, 0); !url.isEmpty())
                    out << url;
            continue;
        }
        out << value.trimmed();
    }
    // The whole page is searched, which covers both style elements and style attributes.
    out << styleReferences(html);
    return out;
}

QStringList styleReferences(const QString& css) {
    // "@import url(a.css)" is found by the url() half; the other half needs a quoted name.
    static const QRegularExpression reference(
        QStringLiteral("url\\(\\s*(?:\"([^\"]*)\"|'([^']*)'|([^)\\s]*))\\s*\\)|"
                       "@import\\s+(?:\"([^\"]*)\"|'([^']*)')"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (auto it = reference.globalMatch(css); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out << (m.captured(1) + m.captured(2) + m.captured(3) + m.captured(4) + m.captured(5))
                   .trimmed();
    }
    return out;
}

QString localReferencePath(const QString& reference) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    QString r = reference.trimmed();
    // Browsers read a backslash in an http address as a slash.
    r.replace(u'\\', u'/');
    // Tested after the backslashes are turned, so that "\\host\a.css" is also seen as naming a
    // host.
    if (r.startsWith(u"//") || scheme.match(r).hasMatch())
        return QString();
    // Cut before decoding, so an encoded mark stays in the name: "a%23b.css?v=2" gives "a#b.css".
    for (const QChar end : {u'#', u'?'})
        if (const qsizetype at = r.indexOf(end); at >= 0)
            r.truncate(at);
    if (r.isEmpty())
        return QString();
    return QUrl::fromPercentEncoding(r.toUtf8());
}

QString siteRootFor(const QString& pageFolder, const QStringList& references,
                    const QString& limit) {
    // Relative references raise the root first; root-relative ones are tried afterwards, since
    // where they lead depends on it. For a page in "/h/site/pages", "../css/s.css" raises the root
    // to "/h/site".
    QString root = pageFolder;
    QStringList rootRelative;
    for (const QString& reference : references) {
        const QString path = localReferencePath(reference);
        if (path.isEmpty())
            continue;
        if (path.startsWith(u'/')) {
            rootRelative << path;
            continue;
        }
        const QString folder = folderOf(path, resolved(path, pageFolder, pageFolder));
        // A reference that leaves the limit or passes a hidden folder does not move the root.
        if (insideWithoutHidden(folder, limit))
            root = commonFolder(root, folder);
    }
    // The first root-relative reference that names an existing path settles the root; one found
    // nowhere leaves it to the next.
    for (const QString& path : rootRelative) {
        if (QFileInfo::exists(root + path))
            break;
        bool found = false;
        // The limit is compared before each step up, so the climb can try the limit itself but not
        // go above it.
        for (QString above = root; above != limit && insideWithoutHidden(above, limit);) {
            above = parentOf(above);
            if (QFileInfo::exists(above + path)) {
                root = above;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    return root;
}

QList<ServedEntry> servedEntriesFor(const QStringList& references, const QString& referrerFolder,
                                    const QString& root, const QString& limit,
                                    const QString& home) {
    QList<ServedEntry> out;
    for (const QString& reference : references) {
        const QString path = localReferencePath(reference);
        if (path.isEmpty())
            continue;
        const QString target = resolved(path, referrerFolder, root);
        const QString folder = folderOf(path, target);
        // The target is checked as well as placed: one outside the limit or with a hidden name
        // gets no entry.
        if (!insideWithoutHidden(target, limit))
            continue;
        QString rest;
        // True when the folder lies strictly above the referrer. From "/h/site/pages",
        // "../index.html" allows that one file, while "../css/s.css" allows "/h/site/css" with its
        // subfolders.
        const bool holdsReferrer = folder != referrerFolder && below(referrerFolder, folder, &rest);
        const ServedEntry entry = holdsReferrer || folder == home ? ServedEntry{target, false}
                                                                  : ServedEntry{folder, true};
        if (!out.contains(entry))
            out << entry;
    }
    return out;
}

QString servedFileAsWritten(const QByteArray& rawPath, const QString& root) {
    if (!rawPath.startsWith('/'))
        return QString();
    // Decoded once, before the checks, so they see the names that the file system will get.
    const QByteArray decoded = QByteArray::fromPercentEncoding(rawPath);
    // System calls end a path at a zero byte, so the file opened could differ from the one
    // checked.
    if (decoded.contains('\0'))
        return QString();
    const QString path = QFile::decodeName(decoded);
    // "." and "..", written or encoded, never move the path: refused before it is cleaned.
    for (const QString& name : path.split(u'/'))
        if (name == u"." || name == u"..")
            return QString();
    // With no dot names left, cleaning only tidies slashes and cannot lead out of `root`.
    return QDir::cleanPath(root + path);
}

QString canonicalPlainFile(const QString& path, bool* missing) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // Empty when nothing exists there, a broken link included. A folder also gives "" below, but
    // leaves `missing` as it was.
    if (canonical.isEmpty()) {
        if (missing)
            *missing = true;
        return QString();
    }
    // Folders are never listed.
    return QFileInfo(canonical).isFile() ? canonical : QString();
}

QByteArray addressBelow(const QString& root, const QString& file) {
    QString rest;
    if (!below(file, root, &rest))
        return QByteArray();
    // Slashes stay as they are: "my page.html" in "img" gives "/img/my%20page.html", and the root
    // itself gives "/".
    return '/' + QUrl::toPercentEncoding(rest, "/");
}

} // namespace preview
