// A stand-in for the desktop's web browser in the end-to-end preview test: given a log file and
// an address, it loads the address as a browser would (the redirect, the cookie, the page's
// style sheets and pictures with the page as referrer), connects as the page's script does, and
// on each reload loads the page again. It writes what it did to the log, one line each:
// "open URL", "load STATUS", "connected", "reload"; the last page it got goes to LOG.page.
#include <QCoreApplication>
#include <QFile>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>

#include <cstdio>
#include <unistd.h>

namespace {

QString logPath;

void note(const QByteArray& line) {
    QFile log(logPath);
    if (log.open(QIODevice::Append))
        log.write(line + '\n');
}

struct Answer {
    int status = 0;
    QByteArray location;
    QByteArray setCookie;
    QByteArray body;
};

// One request on a connection of its own; the answer once the server has closed it.
Answer get(const QUrl& url, const QByteArray& cookie, const QByteArray& referer) {
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port(80)));
    Answer a;
    if (!socket.waitForConnected(30000))
        return a;
    QByteArray request = "GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                         " HTTP/1.1\r\nHost: " + url.authority().toLatin1() +
                         "\r\nConnection: close\r\nAccept: text/html,*/*\r\n";
    if (!cookie.isEmpty())
        request += "Cookie: " + cookie + "\r\n";
    if (!referer.isEmpty())
        request += "Referer: " + referer + "\r\n";
    socket.write(request + "\r\n");
    QByteArray bytes;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
        bytes += socket.readAll();
    bytes += socket.readAll();
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return a;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    a.status = lines.value(0).split(' ').value(1).toInt();
    for (const QByteArray& line : lines) {
        const QByteArray lower = line.toLower();
        if (lower.startsWith("location:"))
            a.location = line.mid(9).trimmed();
        if (lower.startsWith("set-cookie:"))
            a.setCookie = line.mid(11).trimmed();
    }
    a.body = bytes.mid(end + 4);
    return a;
}

class Tab : public QObject {
public:
    explicit Tab(const QUrl& address)
        : address_(address) {
        connect(&socket_, &QWebSocket::connected, this, [] { note("connected"); });
        connect(&socket_, &QWebSocket::textMessageReceived, this, [this](const QString& m) {
            if (m != u"reload")
                return;
            note("reload");
            reloading_ = true;
            socket_.close();
        });
        connect(&socket_, &QWebSocket::disconnected, this, [this] {
            if (!reloading_) {
                note("closed");
                QCoreApplication::exit(0);
                return;
            }
            reloading_ = false;
            load();
        });
    }

    // Loads the page and what it links to, then connects as its script would.
    void load() {
        Answer a = get(address_, cookie_, QByteArray());
        if (a.status == 303) {
            cookie_ = a.setCookie.left(a.setCookie.indexOf(';'));
            address_ = address_.resolved(QUrl::fromEncoded(a.location));
            a = get(address_, cookie_, QByteArray());
        }
        note("load " + QByteArray::number(a.status));
        QFile page(logPath + ".page");
        if (page.open(QIODevice::WriteOnly))
            page.write(a.body);
        if (a.status != 200 || !a.body.contains("/.marlune/reload")) {
            QCoreApplication::exit(1);
            return;
        }
        static const QRegularExpression linked(R"re((?:href|src)="([^"]+)")re");
        for (auto it = linked.globalMatch(QString::fromLatin1(a.body)); it.hasNext();) {
            const QUrl sub = address_.resolved(QUrl(it.next().captured(1)));
            if (sub.scheme() == u"http")
                get(sub, cookie_, address_.toEncoded());
        }
        QUrl channel(QStringLiteral("ws://%1/.marlune/reload").arg(address_.authority()));
        channel.setQuery(QStringLiteral("page=") + QString::fromLatin1(QUrl::toPercentEncoding(
                                                       address_.path(QUrl::FullyEncoded))));
        QNetworkRequest request(channel);
        request.setRawHeader("Cookie", cookie_);
        request.setRawHeader("Origin", "http://" + address_.authority().toLatin1());
        socket_.open(request);
    }

private:
    QUrl address_;
    QByteArray cookie_;
    QWebSocket socket_;
    bool reloading_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: standin_browser LOG URL\n");
        return 2;
    }
    logPath = args[1];
    note("open " + args[2].toUtf8() + " pid " + QByteArray::number(::getpid()));
    const QUrl address(args[2]);
    if (address.scheme() != u"http")
        return 0; // a file: nothing to fetch
    Tab tab(address);
    tab.load();
    return app.exec();
}
