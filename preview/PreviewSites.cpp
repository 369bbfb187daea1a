// The preview's sites: their secrets, roots and what each may send.
#include "preview/PreviewSites.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace preview {

namespace {

// The result is 32 hex digits: four random 32-bit words fill the 16 raw bytes, and each byte
// becomes two digits. bySecret() rejects any other length, so the two sizes must change together.
QByteArray newSecret() {
    QByteArray raw(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), 4);
    return raw.toHex();
}

} // namespace

// The limit is tested first and overrides every entry. After that, one matching entry is enough,
// whichever page or style sheet contributed it.
bool PreviewSite::serves(const QString& path) const {
    if (!insideWithoutHidden(path, limit))
        return false;
    for (const QList<ServedEntry>& entries : served)
        for (const ServedEntry& e : entries)
            if (e.withSubfolders ? insideWithoutHidden(path, e.path) : path == e.path)
                return true;
    return false;
}

QByteArray PreviewSite::address(const QString& canonicalFile) const {
    const QByteArray below = addressBelow(root, canonicalFile);
    return below.isEmpty() ? QByteArray() : '/' + secret + below;
}

QString PreviewSite::fileAt(const QByteArray& rawPath, bool* missing) const {
    return servedFile(
        rawPath, root, [this](const QString& path) { return serves(path); }, missing);
}

PreviewSites::PreviewSites(const QString& home)
    : home_(home.isEmpty() ? QString() : QDir(home).canonicalPath()) {}

// Call this again when a page's text changes: new references can call for another root and so
// another site. A null result leaves the page's earlier placement as it was.
PreviewSite* PreviewSites::place(const QString& page, const QString& text) {
    const QString limit = servedLimit(page, home_);
    if (limit.isEmpty())
        return nullptr;
    const QString folder = QFileInfo(page).absolutePath();
    const QStringList references = pageReferences(text);
    const QString root = siteRootFor(folder, references, limit);
    PreviewSite* site = nullptr;
    // Pages with the same root and limit share one site, and with it one secret and everything
    // served there.
    for (const auto& s : sites_)
        if (s->root == root && s->limit == limit)
            site = s.get();
    if (!site) {
        sites_.push_back(std::make_unique<PreviewSite>());
        site = sites_.back().get();
        site->secret = newSecret();
        site->root = root;
        site->limit = limit;
    }
    // A page that changes site takes its own entries along. What other files contributed to the
    // old site stays served there.
    if (PreviewSite* before = pages_.value(page); before && before != site)
        before->served.remove(page);
    pages_.insert(page, site);
    // The page's own folder and what is below it, but never the whole home folder.
    QList<ServedEntry> entries{folder == home_ ? ServedEntry{page, false}
                                               : ServedEntry{folder, true}};
    for (const ServedEntry& e : servedEntriesFor(references, folder, root, limit, home_))
        if (!entries.contains(e))
            entries << e;
    // The page's own entry must stay first, because noteReferences() picks it up by position.
    // Inserting replaces the earlier list, so references gone from the text no longer count for
    // this page.
    site->served.insert(page, entries);
    return site;
}

PreviewSite* PreviewSites::siteOf(const QString& page) const {
    return pages_.value(page);
}

PreviewSite* PreviewSites::bySecret(QByteArrayView secret) const {
    if (secret.size() != 32)
        return nullptr;
    for (const auto& s : sites_)
        if (s->secret == secret)
            return s.get();
    return nullptr;
}

PreviewSite* PreviewSites::siteOfUrl(const QByteArray& url, const QByteArray& authority,
                                     QByteArray* rest) const {
    const QByteArray start = "http://" + authority + '/';
    if (!url.startsWith(start))
        return nullptr;
    // The slash after the authority is kept, so a 32-digit secret spans positions 1 to 32 and the
    // next slash is at 33. A URL without that second slash belongs to no site.
    const QByteArray path = url.mid(start.size() - 1);
    const qsizetype slash = path.indexOf('/', 1);
    if (slash < 0)
        return nullptr;
    PreviewSite* const site = bySecret(QByteArrayView(path).sliced(1, slash - 1));
    if (site && rest) {
        QByteArray below = path.mid(slash);
        // Cuts the fragment, then the query: "/a.html?x=1#t" becomes "/a.html?x=1", then
        // "/a.html".
        for (const char end : {'#', '?'})
            if (const qsizetype at = below.indexOf(end); at >= 0)
                below.truncate(at);
        *rest = below;
    }
    return site;
}

void PreviewSites::noteReferences(PreviewSite& site, const QString& file,
                                  const QStringList& references) {
    // A page opened keeps its own folder beside what its references reach.
    QList<ServedEntry> entries;
    // Only a page that place() put on this site has such an entry; a style sheet or a page merely
    // linked to contributes its references alone.
    if (pages_.value(file) == &site)
        entries << site.served.value(file).value(0);
    for (const ServedEntry& e :
         servedEntriesFor(references, QFileInfo(file).absolutePath(), site.root, site.limit, home_))
        if (!entries.contains(e))
            entries << e;
    site.served.insert(file, entries);
}

} // namespace preview
