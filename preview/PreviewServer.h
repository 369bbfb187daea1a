#pragma once

#include "platform/FileStamp.h"
#include "preview/HttpConnection.h"
#include "preview/LiveUpdates.h"
#include "preview/PreviewChannel.h"
#include "preview/PreviewSites.h"
#include "preview/ServerLimits.h"

#include <functional>
#include <QByteArray>
#include <QFileSystemWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

class QTcpServer;

namespace preview {

// A small web server on the loopback address that shows pages to the tabs given their address,
// the page being edited as the editor holds it (LiveEditor), and keeps those tabs up to date
// (PreviewChannel, LiveUpdates). Every address begins with the secret of the page's site
// (PreviewSites): a request without one gets 404, but for a root-relative reference of a page,
// which comes without it from a page that has it (its Referer) and is sent on to the address
// with it. Only GET and HEAD, only what the site serves. HTML gets the page script, which
// connects to the site's channel (a WebSocket, its Origin checked). The browser is led to the
// address by a private redirect file, or, when it cannot read that, by a one-time key.
// Connections are bounded (ServerLimits). Everything runs on the event loop.
class PreviewServer : public QObject {
    Q_OBJECT
public:
    // `home` is the user's home folder: what a page inside it may reach.
    explicit PreviewServer(const QString& home, QObject* parent = nullptr,
                           const ServerLimits& limits = ServerLimits());
    ~PreviewServer() override;

    // Listens on 127.0.0.1 on a free port; false when it cannot.
    bool start();
    bool isListening() const;
    quint16 port() const;

    // The charset a file is sent with when it is a page: given its canonical path, "" for none.
    std::function<QByteArray(const QString& canonicalPath)> charsetFor;
    // The editor whose page is sent as its text, and followed by the tabs as it is typed.
    void setEditor(LiveEditor* editor) { live_->setEditor(editor); }
    LiveUpdates& live() { return *live_; }
    PreviewChannel& channel() { return *channel_; }

    // The page's address ("http://127.0.0.1:PORT/<secret>/…"), with the page's folder and what
    // its references reach let be served; an empty address when the page cannot be served.
    QUrl pageAddress(const QString& page);
    // An address with a one-time key that leads once to the page's address; for a browser that
    // can only be given an address on its command line, which other users can read.
    QUrl keyAddress(const QString& page);
    // Writes a redirect file that leads to the page's address (RedirectFile.h) in `folder`; it
    // goes at the first request of the page's site, or after a while. Its path; "" when it could
    // not be written or the page cannot be served.
    QString redirectFile(const QString& page, const QString& folder);

    // The tabs showing the page: connected to its channel, or told to reload (or to go to it)
    // a moment ago and not back yet.
    int tabsShowing(const QString& page) const;
    // Tells every tab showing the page to reload; the number told.
    int reloadPage(const QString& page);
    // The program wrote the file: every tab whose page is that file, or loaded it, reloads (a
    // page whose references now call for another site goes to its new address; a tab that
    // follows the editor's text shows it already; a style sheet or a picture is swapped in).
    // The number of tabs told.
    int fileWritten(const QString& path);
    // The page was saved under another name: its tabs go to the new one's address. The number
    // told.
    int pageMoved(const QString& from, const QString& to);
    // The title a tab of the page reports, which its browser's window shows; "" for none.
    QString tabTitle(const QString& page) const;

    // Open HTTP connections (tabs' channels aside), and the bytes they hold.
    int connectionCount() const { return int(connections_.size()); }
    qint64 bufferedBytes() const;

signals:
    // A tab connected to the channel; tabs were told to reload.
    void tabConnected(const QString& page);
    void reloadSent(const QString& page, int tabs);

private:
    void acceptConnections();
    bool dropOldestIdle();
    HttpConnection::Answer answer(HttpConnection& connection, const HttpRequest& request);
    HttpConnection::Answer upgradeToChannel(HttpConnection& connection, const HttpRequest& request);
    HttpConnection::Answer sendFile(PreviewSite& site, const HttpRequest& request,
                                    const QString& file, bool keepAlive);
    QString pageOfChannel(const QUrl& url) const;
    // Files changed: the tabs that loaded them reload, or swap the style sheets and pictures.
    int filesChanged(const QSet<QString>& files, const QString& movedPage);
    // Places the page again by its text on disk; when its site changed, its tabs go to the
    // new address: their number.
    int placeAgain(const QString& page, bool* moved);
    void noteLoaded(const QString& file, const HttpRequest& request, bool isPage);
    void watch(const QString& file);
    void checkWatchedFiles();
    void forgetRedirectFiles(const PreviewSite* site);
    bool hostAllowed(const QByteArray& host) const;
    bool originAllowed(const QByteArray& origin) const;
    QString canonicalPage(const QString& page) const;

    const ServerLimits limits_;
    PreviewSites sites_;
    QTcpServer* server_ = nullptr;
    PreviewChannel* channel_ = nullptr;
    LiveUpdates* live_ = nullptr;
    QSet<HttpConnection*> connections_;
    // Keys not yet used, with their pages; the newest last.
    QList<QPair<QByteArray, QString>> keys_;
    // Redirect files not yet removed, by the site they lead to.
    QHash<const PreviewSite*, QStringList> redirects_;
    // For each page shown (canonical path), the files its tabs loaded, itself included.
    QHash<QString, QSet<QString>> loaded_;
    // For each file sent with a Referer, the file that asked for it (a page, a style sheet).
    QHash<QString, QString> loadedBy_;
    // Every file sent, as it was when sent or last written by the program.
    QHash<QString, platform::FileStamp> stamps_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
};

} // namespace preview
