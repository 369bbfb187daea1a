#pragma once

// A client of the preview's server, as a browser talks to it: raw requests, the key traded for
// the cookie, and a tab on the reload channel. Every wait runs the event loop (the server
// answers on it) and has a generous deadline.

#include <functional>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QWebSocket>

// Runs the event loop until `done`, waking for each event (no sleeps between looks); false at
// the deadline.
bool spinUntil(const std::function<bool()>& done, int milliseconds = 30000);

struct HttpAnswer {
    bool complete = false; // the server answered and closed the connection
    int status = 0;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QByteArray header(const char* name) const { return headers.value(QByteArray(name)); }
};

// Sends the bytes to the server on 127.0.0.1 and reads until the server closes.
HttpAnswer rawRequest(quint16 port, const QByteArray& request);

// A request as a browser sends it, with "Connection: close": `cookie` is "name=value" or "".
HttpAnswer fetch(quint16 port, const QByteArray& target, const QByteArray& cookie = {},
                 const QByteArray& method = "GET",
                 const QList<QPair<QByteArray, QByteArray>>& more = {});

// Opens an address with a one-time key: where it leads (the Location it was answered with), ""
// when it led nowhere. `answer` receives the server's answer.
QByteArray followKey(const QUrl& keyAddress, HttpAnswer* answer = nullptr);

// The address a redirect file leads to (its meta refresh); "" when there is none.
QByteArray redirectTarget(const QString& redirectFile);

// The secret that begins an address path ("/<secret>/…").
QByteArray secretOf(const QByteArray& addressPath);

// The version of the editor's text a page was served as (its script's data-marlune); "" for
// none.
QByteArray servedVersion(const QByteArray& page);

// A tab's connection to its site's channel; counts what it is told.
class ChannelTab : public QObject {
    Q_OBJECT
public:
    // Connects, as the page script of the page at `pagePath` does; true once the channel is
    // open. `secret` names the channel's site when it is not the page's own.
    bool open(quint16 port, const QByteArray& pagePath, const QByteArray& origin,
              const QByteArray& secret = {});
    // Waits until `count` reloads, or `count` moves to another address, have come.
    bool waitForReloads(int count);
    bool waitForGoes(int count);
    bool waitForSwaps(int count);
    // Tells the server the title the tab shows.
    void sendTitle(const QString& title);
    // Says, as the page script does, which version of the editor's text the page was served as:
    // the tab then follows the text.
    void hello(const QByteArray& version);
    // Waits until `count` texts ("base" or "morph") have come.
    bool waitForTexts(int count);
    void close();

    QWebSocket socket;
    int reloads = 0;
    QStringList goes;  // the addresses it was told to go to
    QStringList swaps; // "css PATH" or "picture PATH": what it was told to swap in
    struct Text {
        QString kind; // "base" or "morph"
        qint64 seq = 0;
        int caret = 0;
        QString html;
    };
    QList<Text> texts;
    QList<int> carets; // the elements it was told to follow
    bool acks = true;  // says it applied each text as it comes
    QStringList messages;
};
