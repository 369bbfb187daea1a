/*
 * Plays the browser's part against the preview's server: HTTP written by hand over a TCP socket,
 * and a WebSocket that counts reload messages. The waits go through spin(), which keeps the event
 * loop turning so that both ends can progress. fetch() builds a request, rawRequest() sends it and
 * collects the answer, and tradeKey() extracts the cookie for later calls to pass on.
 */
#include "support/PreviewClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace {

// In milliseconds, for each wait separately: a request that waits to connect and then to finish
// can use it twice.
constexpr int deadline = 30000;

// Runs the event loop until `done`, waking for each event rather than polling, so that the
// benchmark measures the server and not the wait; false at the deadline.
bool spin(const std::function<bool()>& done) {
    const QDeadlineTimer until(deadline);
    QTimer wake; // an event at the deadline at the latest
    wake.start(deadline);
    while (!done()) {
        if (until.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

HttpAnswer parseAnswer(const QByteArray& bytes) {
    HttpAnswer a;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return a;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    a.status = status.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            a.headers.insert(lines[i].left(colon).trimmed().toLower(),
                             lines[i].mid(colon + 1).trimmed());
    }
    a.body = bytes.mid(end + 4);
    a.complete = true;
    return a;
}

} // namespace

HttpAnswer rawRequest(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] { closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!spin([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return {};
    socket.write(request);
    if (!spin([&] { return closed; }))
        return {};
    // Takes any bytes still buffered when the connection ended, before the answer is parsed.
    received += socket.readAll();
    return parseAnswer(received);
}

HttpAnswer fetch(quint16 port, const QByteArray& target, const QByteArray& cookie,
                 const QByteArray& method, const QList<QPair<QByteArray, QByteArray>>& more) {
    QByteArray request = method + ' ' + target +
                         " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                         "\r\nConnection: close\r\n";
    if (!cookie.isEmpty())
        request += "Cookie: " + cookie + "\r\n";
    for (const auto& [name, value] : more)
        request += name + ": " + value + "\r\n";
    return rawRequest(port, request + "\r\n");
}

QByteArray tradeKey(const QUrl& address, HttpAnswer* answer) {
    const HttpAnswer a = fetch(quint16(address.port()),
                               address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
    if (answer)
        *answer = a;
    const QByteArray set = a.header("set-cookie");
    return set.left(set.indexOf(';'));
}

bool ChannelTab::open(quint16 port, const QByteArray& pagePath, const QByteArray& cookie,
                      const QByteArray& origin) {
    // Connected before the socket opens, so an early message is counted too. Call open() once per
    // tab: a second call would add another connection and count each reload twice.
    connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString& m) {
        messages << m;
        if (m == u"reload")
            ++reloads;
    });
    QUrl url(QStringLiteral("ws://127.0.0.1:%1/.marlune/reload").arg(port));
    // Encoding keeps the path a single query value: the "&" in "/a&b" becomes "%26" instead of
    // starting another item.
    url.setQuery(QStringLiteral("page=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(pagePath))));
    QNetworkRequest request(url);
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    if (!origin.isEmpty())
        request.setRawHeader("Origin", origin);
    bool failed = false;
    const QMetaObject::Connection refused =
        connect(&socket, &QWebSocket::disconnected, this, [&failed] { failed = true; });
    socket.open(request);
    const bool done =
        spin([&] { return failed || socket.state() == QAbstractSocket::ConnectedState; });
    // The lambda refers to the local `failed`, so it must be gone before this function returns; a
    // later disconnect would otherwise write to a dead variable.
    disconnect(refused);
    return done && !failed && socket.state() == QAbstractSocket::ConnectedState;
}

bool ChannelTab::waitForReloads(int count) {
    // Counts from the tab's creation, not from this call: after one reload, waiting for the next
    // needs 2.
    return spin([&] { return reloads >= count; });
}

void ChannelTab::close() {
    socket.close();
    spin([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
}
