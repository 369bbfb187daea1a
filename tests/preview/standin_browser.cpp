// A stand-in for the desktop's web browser in the end-to-end preview test: given a log file and
// what the program handed it (a redirect file, or an address), it goes to the page as a browser
// would (the redirect file's meta refresh, or the key's redirect; the page's style sheets and
// pictures with the page as referrer, root-relative ones sent on to the address), connects to
// the page's channel as the page script does and tells it the page's title, and on each
// "reload" loads the page again, on each "go" loads the new address. It writes what it did to
// the log, one line each: "open ARGUMENT pid PID", "file MODE FOLDERMODE" (octal, of a redirect
// file), "load STATUS ADDRESS", "redirect file gone" / "redirect file kept", "connected",
// "reload", "go ADDRESS", "swap css PATH" / "swap picture PATH", "closed"; the last page it got
// goes to LOG.page.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>

#include <cstdio>
#include <sys/stat.h>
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
    QByteArray body;
};

// One request on a connection of its own; the answer once the server has closed it.
Answer get(const QUrl& url, const QByteArray& referer, const QByteArray& fetchSite,
           const QByteArray& fetchMode) {
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port(80)));
    Answer a;
    if (!socket.waitForConnected(30000))
        return a;
    QByteArray request = "GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                         " HTTP/1.1\r\nHost: " + url.authority().toLatin1() +
                         "\r\nConnection: close\r\nAccept: text/html,*/*\r\n" +
                         "Sec-Fetch-Site: " + fetchSite + "\r\nSec-Fetch-Mode: " + fetchMode +
                         "\r\n";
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
    for (const QByteArray& line : lines)
        if (line.toLower().startsWith("location:"))
            a.location = line.mid(9).trimmed();
    a.body = bytes.mid(end + 4);
    return a;
}

QByteArray octalMode(const QString& path) {
    struct stat s;
    if (::lstat(QFile::encodeName(path).constData(), &s) != 0)
        return "none";
    return QByteArray::number(s.st_mode & 07777, 8);
}

class Tab : public QObject {
public:
    Tab() {
        connect(&socket_, &QWebSocket::connected, this, [this] {
            note("connected");
            socket_.sendTextMessage(QStringLiteral("{\"title\":\"%1\"}").arg(title_));
        });
        connect(&socket_, &QWebSocket::textMessageReceived, this, [this](const QString& m) {
            static const QRegularExpression go(QStringLiteral("\"to\":\"([^\"]+)\""));
            static const QRegularExpression swap(
                QStringLiteral("\"do\":\"(css|picture)\".*\"path\":\"([^\"]+)\""));
            if (const auto swapped = swap.match(m); swapped.hasMatch()) {
                // A style sheet or a picture swapped in: fetched again, the page stays.
                note("swap " + swapped.captured(1).toLatin1() + ' ' +
                     swapped.captured(2).toLatin1());
                return;
            }
            if (m.contains(u"\"reload\"")) {
                note("reload");
            } else if (const auto found = go.match(m); found.hasMatch()) {
                note("go " + found.captured(1).toLatin1());
                address_ = address_.resolved(QUrl::fromEncoded(found.captured(1).toLatin1()));
            } else {
                return;
            }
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
            load("same-origin");
        });
    }

    // Goes to the address: a key's redirect first, then the page.
    void navigate(const QUrl& address, const QByteArray& fetchSite) {
        address_ = address;
        Answer a = get(address_, QByteArray(), fetchSite, "navigate");
        if (a.status == 303) {
            address_ = address_.resolved(QUrl::fromEncoded(a.location));
            a = get(address_, QByteArray(), fetchSite, "navigate");
        }
        loaded(a);
    }

    // Loads the page and what it links to, then connects as its script would.
    void load(const QByteArray& fetchSite) { loaded(get(address_, {}, fetchSite, "navigate")); }

    void loaded(const Answer& a) {
        note("load " + QByteArray::number(a.status) + ' ' + address_.toEncoded());
        QFile page(logPath + ".page");
        if (page.open(QIODevice::WriteOnly))
            page.write(a.body);
        if (!redirectFile_.isEmpty()) {
            note(QFile::exists(redirectFile_) ? "redirect file kept" : "redirect file gone");
            redirectFile_.clear();
        }
        if (a.status != 200 || !a.body.contains("/.marlune/channel")) {
            QCoreApplication::exit(1);
            return;
        }
        static const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"));
        title_ = title.match(QString::fromLatin1(a.body)).captured(1);
        static const QRegularExpression linked(R"re((?:href|src)=["']([^"']+)["'])re");
        for (auto it = linked.globalMatch(QString::fromLatin1(a.body)); it.hasNext();) {
            const QUrl sub = address_.resolved(QUrl(it.next().captured(1)));
            if (sub.scheme() != u"http")
                continue;
            const Answer got = get(sub, address_.toEncoded(), "same-origin", "no-cors");
            if (got.status == 307)
                get(sub.resolved(QUrl::fromEncoded(got.location)), address_.toEncoded(),
                    "same-origin", "no-cors");
        }
        const QString path = address_.path(QUrl::FullyEncoded);
        QUrl channel(QStringLiteral("ws://%1/%2/.marlune/channel")
                         .arg(address_.authority(), path.section(u'/', 1, 1)));
        channel.setQuery(QStringLiteral("page=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(path)));
        QNetworkRequest request(channel);
        request.setRawHeader("Origin", "http://" + address_.authority().toLatin1());
        socket_.open(request);
    }

    QString redirectFile_;

private:
    QUrl address_;
    QString title_;
    QWebSocket socket_;
    bool reloading_ = false;
};

// The address a redirect file sends the tab to.
QUrl refreshTarget(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QUrl();
    static const QRegularExpression refresh(QStringLiteral("content=\"0;url=([^\"]+)\""));
    return QUrl::fromEncoded(
        refresh.match(QString::fromLatin1(f.readAll())).captured(1).toLatin1());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: standin_browser LOG ADDRESS-OR-FILE\n");
        return 2;
    }
    logPath = args[1];
    note("open " + args[2].toUtf8() + " pid " + QByteArray::number(::getpid()));
    const QUrl given = QUrl::fromUserInput(args[2]);
    Tab tab;
    if (given.isLocalFile()) {
        const QString file = given.toLocalFile();
        note("file " + octalMode(file) + ' ' + octalMode(QFileInfo(file).absolutePath()));
        const QUrl target = refreshTarget(file);
        if (target.scheme() != u"http")
            return 0; // the page itself: nothing to fetch
        // From a file to the address: a navigation from no site, without a referrer.
        tab.redirectFile_ = file;
        tab.navigate(target, "cross-site");
    } else {
        tab.navigate(given, "none");
    }
    return app.exec();
}
