#pragma once

// A client of the preview's server, as a browser talks to it: raw requests, the key traded for
// the cookie, and a tab on the reload channel. Every wait runs the event loop (the server
// answers on it) and has a generous deadline.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QWebSocket>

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

// Opens the address with its key: the cookie it was traded for ("name=value"), "" when the
// server did not give one. `answer` receives the server's answer.
QByteArray tradeKey(const QUrl& address, HttpAnswer* answer = nullptr);

// A tab's connection to the reload channel; counts the reloads it is told.
class ChannelTab : public QObject {
    Q_OBJECT
public:
    // Connects for the page's address path; true once the channel is open.
    bool open(quint16 port, const QByteArray& pagePath, const QByteArray& cookie,
              const QByteArray& origin);
    // Waits until `count` reloads have come.
    bool waitForReloads(int count);
    void close();

    QWebSocket socket;
    int reloads = 0;
    QStringList messages;
};
