#pragma once

#include "preview/ServerLimits.h"

#include <functional>
#include <optional>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace preview {

// The tabs on the sites' channel (a WebSocket each, handed over once its handshake was checked)
// and what they are told: to reload, to go to a new address, the editor's text as it is typed
// (one message in flight a tab: the newest waits for the tab to say it applied the last), style
// sheets and pictures to swap, the element at the caret. A tab says which version of the text
// it was served, and its title.
class PreviewChannel : public QObject {
    Q_OBJECT
public:
    explicit PreviewChannel(const ServerLimits& limits, QObject* parent = nullptr);
    ~PreviewChannel() override;

    // The page a channel's address is for (its canonical path), "" when it is for none.
    std::function<QString(const QUrl& channelUrl)> pageOfChannel;
    // The text (numbered, as sent) the page was served as in that version, when it is kept.
    std::function<std::optional<QString>(const QString& page, quint64 version)> textServed;

    // Takes a socket whose handshake was checked and is still unread in it.
    void take(QTcpSocket* socket);
    int tabCount() const { return int(tabs_.size()); }

    // The tabs showing the page: connected, or told to reload (or to go to it) a moment ago
    // and not back yet.
    int tabsShowing(const QString& page) const;
    // The tabs of the page that follow the editor's text; those of them that have applied the
    // last text sent.
    int liveTabs(const QString& page) const;
    int tabsUpToDate(const QString& page) const;
    QString tabTitle(const QString& page) const;

    // Tells each tab showing one of the pages to reload, once until it is back; with
    // `exceptLive`, not the tabs that follow the editor's text. The number told.
    int reload(const QSet<QString>& pages, bool exceptLive = false);
    // Tells the tabs of the pages to go to the address path; they count as showing `page`
    // until they are back.
    int go(const QSet<QString>& pages, const QByteArray& to, const QString& page);
    // The editor's text (numbered) in a new version, for the tabs of the page that follow it;
    // `caret` is the element at the caret, 0 for none. The number of tabs sent it now.
    int sendText(const QString& page, quint64 version, const QString& numbered, int caret);
    // The element at the caret, for the tabs that follow the text.
    int sendCaret(const QString& page, int element);
    // A style sheet or a picture the page loaded changed: its path below the site's secret.
    int swap(const QString& page, const char* what, const QByteArray& path);

signals:
    void tabConnected(const QString& page);
    void reloadSent(const QString& page, int tabs);
    // A tab that follows the text said which version it shows.
    void tabGreeted(const QString& page, quint64 version);

private:
    struct Tab {
        QString page;
        QString title;
        bool live = false;     // it follows the editor's text
        quint64 shown = 0;     // the version it shows, or is being sent
        bool inFlight = false; // a text sent, not yet applied
    };
    struct Latest {
        quint64 version = 0;
        QString numbered;
        int caret = 0;
    };
    void welcome();
    void heard(QWebSocket* socket, const QString& message);
    void gone(QWebSocket* socket);
    void sendLatest(QWebSocket* socket, Tab& tab);
    int tell(const QSet<QString>& pages, const QJsonObject& message, const QString& returnsAs,
             bool exceptLive);

    const ServerLimits limits_;
    QWebSocketServer* server_ = nullptr;
    // Sockets handed to the WebSocket server, while their handshakes may not have ended.
    QList<QPointer<QTcpSocket>> handshakes_;
    QHash<QWebSocket*, Tab> tabs_;
    QHash<QWebSocket*, QString> told_; // told to reload or go, with the page they come back as
    // Pages whose tab was told to reload or go and has not come back yet, with when it left.
    QList<QPair<QString, qint64>> returning_;
    QHash<QString, Latest> latest_; // the newest text of each page
};

} // namespace preview
