#pragma once

#include "preview/PreviewPaths.h"

#include <memory>
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace preview {

// The pages the preview shows, each in a site: the folder its addresses start from and a secret
// of its own that begins every address of the site ("/<secret>/index.html"), so that only a tab
// given the address gets in. A site serves the folders of its pages and what their references
// (and those of the pages and style sheets it sent) reach, nothing else.
struct PreviewSite {
    QByteArray secret; // 32 hex digits, 128 random bits
    QString root;      // canonical; addresses are paths below it
    QString limit;     // nothing outside it is served
    // For each file whose references were read (the pages opened first of all), what they let
    // be sent.
    QHash<QString, QList<ServedEntry>> served;

    bool serves(const QString& path) const;
    // The address path of a file below the root: "/<secret>/…"; "" for one outside it.
    QByteArray address(const QString& canonicalFile) const;
    // The served file that an address path below the secret names ("/…", percent-encoded);
    // "" when refused or missing (`missing` tells which).
    QString fileAt(const QByteArray& rawPath, bool* missing = nullptr) const;
};

class PreviewSites {
public:
    // `home` is the user's home folder: what a page inside it may reach.
    explicit PreviewSites(const QString& home);

    // Puts the page (canonical) in the site that its text's references call for, made when
    // none has that root yet, and notes what they let be sent; the site, null when the page's
    // folder does not exist. A page whose references now call for another root moves there.
    PreviewSite* place(const QString& page, const QString& text);
    // The site that holds the page; null for none.
    PreviewSite* siteOf(const QString& page) const;
    PreviewSite* bySecret(QByteArrayView secret) const;
    // The site whose address the URL (a Referer, an Origin's page) is on, with the path below
    // the secret in `rest`; null for none.
    PreviewSite* siteOfUrl(const QByteArray& url, const QByteArray& authority,
                           QByteArray* rest = nullptr) const;
    // A file the site sent was read: its references let what they reach be sent too.
    void noteReferences(PreviewSite& site, const QString& file, const QStringList& references);

private:
    QString home_;
    std::vector<std::unique_ptr<PreviewSite>> sites_;
    QHash<QString, PreviewSite*> pages_; // each page's site
};

} // namespace preview
