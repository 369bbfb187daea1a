#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace preview {

// Which files the preview may send, found from the page's own references. Paths are clean and
// absolute.

// `path` is `folder` or lies inside it, with no name below `folder` that begins with "."
// (hidden files and folders).
bool insideWithoutHidden(const QString& path, const QString& folder);

// The widest folder a page's references may reach: the user's home folder for a page inside
// it (no hidden folder on the way), else the page's own folder. Canonical; "" when the page's
// folder does not exist.
QString servedLimit(const QString& page, const QString& home);

// The references a page's text makes: the values of the attributes that load or link a file
// (href, src, srcset's addresses, poster …) and what its style sheets name (url(), @import),
// as written but for "&amp;".
QStringList pageReferences(const QString& html);
// The references of a style sheet: url() and @import.
QStringList styleReferences(const QString& css);

// A reference to a file of the same site: its path, percent-decoded, without query and
// fragment ("/…" for a root-relative one); "" for one with a scheme ("https:", "data:"), a
// host ("//cdn…"), or none (a fragment alone).
QString localReferencePath(const QString& reference);

// The folder a page's addresses start from: the page's folder, raised to hold every folder that
// its relative references reach inside `limit` ("../css/s.css" stays below it), and when a
// root-relative reference ("/css/s.css") names no file below that, raised to the nearest folder
// inside `limit` below which it does.
QString siteRootFor(const QString& pageFolder, const QStringList& references, const QString& limit);

// What a file's references let the preview send. A reference reaches a folder: that folder is
// served with its subfolders, unless it holds the referring file's own folder or is the home
// folder, in which case only the file named is.
struct ServedEntry {
    QString path;
    bool withSubfolders = false;
    bool operator==(const ServedEntry&) const = default;
};
QList<ServedEntry> servedEntriesFor(const QStringList& references, const QString& referrerFolder,
                                    const QString& root, const QString& limit, const QString& home);

// The file that `rawPath` (an address path below the site's root, still percent-encoded, the
// query cut off) names under `root`, when `serves` allows it both as written and once every
// link is resolved: a plain file, with no "." or ".." on the way, written or encoded. The
// canonical path, or "" when refused or missing; `missing` tells which.
template <typename Serves>
QString servedFile(const QByteArray& rawPath, const QString& root, const Serves& serves,
                   bool* missing = nullptr);

// The address path of a file below the site's root: its path from there, percent-encoded.
QByteArray addressBelow(const QString& root, const QString& file);

// Implementation details of servedFile.
QString servedFileAsWritten(const QByteArray& rawPath, const QString& root);
QString canonicalPlainFile(const QString& path, bool* missing);

template <typename Serves>
QString servedFile(const QByteArray& rawPath, const QString& root, const Serves& serves,
                   bool* missing) {
    if (missing)
        *missing = false;
    const QString written = servedFileAsWritten(rawPath, root);
    if (written.isEmpty() || !serves(written))
        return QString();
    const QString canonical = canonicalPlainFile(written, missing);
    // Links are followed, and where they lead must be served as well.
    if (canonical.isEmpty() || !serves(canonical))
        return QString();
    return canonical;
}

} // namespace preview
