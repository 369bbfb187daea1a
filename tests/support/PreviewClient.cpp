/*
 * Speaks HTTP and WebSocket to a server on the loopback address; waiting goes through spinUntil(),
 * so a server on the same event loop can answer meanwhile. fetch() builds a request, rawRequest()
 * sends it and reads until the connection closes, and parseAnswer() splits the bytes. ChannelTab
 * acts as a page's end of the channel: open() connects and records the messages by kind, and the
 * waitFor calls wait until those records reach a count.
 */
#include "support/PreviewClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace {

constexpr int deadline = 30000;

bool spin(const std::function<bool()>& done) {
    return spinUntil(done, deadline);
}

// Splits an answer at the first blank line; without one, the result is returned unfilled. The body
// is taken as sent, with no decoding.
HttpAnswer parseAnswer(const QByteArray& bytes) {
    HttpAnswer a;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return a;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    // "HTTP/1.1 303 See Other" splits into four words, and the second gives 303; a missing one
    // gives 0.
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

// Wakes for each event rather than polling, so that the benchmark measures the server and not
// the wait.
bool spinUntil(const std::function<bool()>& done, int milliseconds) {
    const QDeadlineTimer until(milliseconds);
    QTimer wake; // an event at the deadline at the latest
    wake.start(milliseconds);
    // The condition is tested before the deadline, so one met by the last event still counts.
    while (!done()) {
        if (until.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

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
    // The end of the answer is known only by the close, so the request has to make the server
    // close, as fetch() does with Connection: close.
    if (!spin([&] { return closed; }))
        return {};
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

QByteArray followKey(const QUrl& keyAddress, HttpAnswer* answer) {
    // Dropping scheme and authority leaves path and query as the request target, such as /a/b?k=1.
    // The redirect is reported, not followed.
    const HttpAnswer a = fetch(quint16(keyAddress.port()),
                               keyAddress.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
    if (answer)
        *answer = a;
    return a.status == 303 ? a.header("location") : QByteArray();
}

QByteArray redirectTarget(const QString& redirectFile) {
    QFile f(redirectFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray page = f.readAll();
    const QByteArray start = "content=\"0;url=";
    const qsizetype at = page.indexOf(start);
    if (at < 0)
        return {};
    const qsizetype end = page.indexOf('"', at + start.size());
    // With the mark at 20, its 15 characters end at 35; a closing quote at 39 gives mid(35, 4).
    return page.mid(at + start.size(), end - at - start.size());
}

QByteArray servedVersion(const QByteArray& page) {
    const QByteArray mark = "<script data-marlune=\"";
    const qsizetype at = page.indexOf(mark);
    if (at < 0)
        return {};
    const qsizetype end = page.indexOf('"', at + mark.size());
    return page.mid(at + mark.size(), end - at - mark.size());
}

QByteArray secretOf(const QByteArray& addressPath) {
    // "/abc/page.html" splits into "", "abc" and "page.html", so this is "abc"; a path without a
    // slash gives an empty result.
    return addressPath.split('/').value(1);
}

bool ChannelTab::open(quint16 port, const QByteArray& pagePath, const QByteArray& origin,
                      const QByteArray& secret) {
    // Connected before the socket opens, so no early message is missed. A second open() on the
    // same tab would connect it again and record each message twice.
    connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString& m) {
        messages << m;
        const QJsonObject said = QJsonDocument::fromJson(m.toUtf8()).object();
        if (said.value(u"do").toString() == u"reload")
            ++reloads;
        if (said.value(u"do").toString() == u"go")
            goes << said.value(u"to").toString();
        const QString kind = said.value(u"do").toString();
        if (kind == u"base" || kind == u"morph") {
            texts.append({kind, qint64(said.value(u"seq").toDouble()), said.value(u"caret").toInt(),
                          said.value(u"html").toString()});
            if (acks)
                socket.sendTextMessage(
                    QStringLiteral("{\"ack\":%1}").arg(qint64(said.value(u"seq").toDouble())));
        }
        if (kind == u"caret")
            carets << said.value(u"n").toInt();
        if (said.value(u"do").toString() == u"css" || said.value(u"do").toString() == u"picture")
            swaps << said.value(u"do").toString() + u' ' + said.value(u"path").toString();
    });
    const QByteArray site = secret.isEmpty() ? secretOf(pagePath) : secret;
    QUrl url(QStringLiteral("ws://127.0.0.1:%1/%2/.marlune/channel")
                 .arg(port)
                 .arg(QString::fromLatin1(site)));
    // Encoded whole, slashes included: /s/a.html becomes %2Fs%2Fa.html.
    url.setQuery(QStringLiteral("page=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(pagePath))));
    QNetworkRequest request(url);
    if (!origin.isEmpty())
        request.setRawHeader("Origin", origin);
    bool failed = false;
    const QMetaObject::Connection refused =
        connect(&socket, &QWebSocket::disconnected, this, [&failed] { failed = true; });
    socket.open(request);
    const bool done =
        spin([&] { return failed || socket.state() == QAbstractSocket::ConnectedState; });
    // The handler refers to the local failed, so it must be gone before open() returns.
    disconnect(refused);
    return done && !failed && socket.state() == QAbstractSocket::ConnectedState;
}

// The count is compared with the running total, not with what arrives after this call, so a wait
// already met returns at once.
bool ChannelTab::waitForReloads(int count) {
    return spin([&] { return reloads >= count; });
}

bool ChannelTab::waitForSwaps(int count) {
    return spin([&] { return swaps.size() >= count; });
}

bool ChannelTab::waitForGoes(int count) {
    return spin([&] { return goes.size() >= count; });
}

void ChannelTab::sendTitle(const QString& title) {
    socket.sendTextMessage(
        QString::fromUtf8(QJsonDocument(QJsonObject{{"title", title}}).toJson()));
    socket.flush();
}

// The version goes into the JSON unescaped, so it must hold no quotes or backslashes.
void ChannelTab::hello(const QByteArray& version) {
    socket.sendTextMessage(
        QStringLiteral("{\"hello\":1,\"version\":\"%1\"}").arg(QString::fromLatin1(version)));
    socket.flush();
}

bool ChannelTab::waitForTexts(int count) {
    return spin([&] { return texts.size() >= count; });
}

void ChannelTab::close() {
    socket.close();
    spin([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
}
