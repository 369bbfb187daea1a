#pragma once

#include "platform/FileStamp.h"

#include <functional>
#include <QByteArray>
#include <QFileSystemWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace preview {

// A small web server on the loopback address that shows pages to the browser it was opened for
// and tells their tabs to reload. The first address a tab opens carries a one-time key, which
// the server trades for a cookie and a redirect to the plain address; every other request needs
// that cookie. Only GET and HEAD, only files inside the pages' roots (servedFile). HTML gets
// the reload script, which connects to the reload channel (a WebSocket, checked the same way).
// Everything runs on the event loop.
class PreviewServer : public QObject {
    Q_OBJECT
public:
    // `home` is the user's home folder: the widest root a page gets (servedRoot).
    explicit PreviewServer(const QString& home, QObject* parent = nullptr);
    ~PreviewServer() override;

    // Listens on 127.0.0.1 on a free port; false when it cannot.
    bool start();
    bool isListening() const;
    quint16 port() const;

    // The charset a file is sent with when it is a page: given its canonical path, "" for none.
    std::function<QByteArray(const QString& canonicalPath)> charsetFor;

    // Lets the page's root be served and gives the page's address with a new one-time key;
    // an empty address when the page cannot be served.
    QUrl openAddress(const QString& page);
    // The page's address without a key.
    QUrl pageAddress(const QString& page) const;
    // The tabs showing the page: connected to the reload channel, or told to reload a moment ago
    // and not back yet.
    int tabsShowing(const QString& page) const;
    // Tells every tab showing the page to reload; the number told.
    int reloadPage(const QString& page);
    // The program wrote the file: every tab whose page is that file, or loaded it, reloads.
    // The number of tabs told.
    int fileWritten(const QString& path);

    // The name of the cookie the key is traded for (one per server: two copies of the program
    // share the host's cookies).
    QByteArray cookieName() const;

signals:
    // A tab connected to the reload channel; tabs were told to reload.
    void tabConnected(const QString& page);
    void reloadSent(const QString& page, int tabs);

private:
    struct Connection;
    struct Request;
    static Request parseRequest(const QByteArray& block);
    void acceptConnections();
    void readRequests(QTcpSocket* socket);
    // Answers one request; false when the connection is to close after the answer.
    bool answer(QTcpSocket* socket, Connection& connection, const Request& request);
    bool upgradeToChannel(QTcpSocket* socket, const Request& request);
    void takeChannel();
    void sendFile(QTcpSocket* socket, const Request& request, const QString& file, bool keepAlive);
    void sendMore(QTcpSocket* socket);
    // Notes that the file was sent to a tab, for the tab whose page the request came from.
    void noteLoaded(const QString& file, const QByteArray& referer, bool isPage);
    void watch(const QString& file);
    void checkWatchedFiles();
    int reloadPages(const QSet<QString>& pages);
    bool hostAllowed(const QByteArray& host) const;
    bool originAllowed(const QByteArray& origin) const;
    bool cookieAllowed(const QByteArray& cookies) const;
    QString pageOf(const QUrl& channelUrl) const;

    QString home_;
    QTcpServer* server_ = nullptr;
    QWebSocketServer* channels_ = nullptr;
    QByteArray cookie_;
    QList<QByteArray> keys_; // not yet used, the newest last
    QStringList roots_;
    QHash<QTcpSocket*, Connection*> connections_;
    // Tabs on the reload channel, with the page each shows.
    QHash<QWebSocket*, QString> tabs_;
    QSet<QWebSocket*> told_; // told to reload, not yet gone
    // Pages told to reload whose tab has not come back yet, with the time it was told.
    QList<QPair<QString, qint64>> returning_;
    // For each page shown (canonical path), the files its tabs loaded, itself included.
    QHash<QString, QSet<QString>> loaded_;
    // Every file sent, as it was when sent or last written by the program.
    QHash<QString, platform::FileStamp> stamps_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
};

} // namespace preview
