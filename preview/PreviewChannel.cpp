// The tabs on the preview's channel and the messages they are sent.
#include "preview/PreviewChannel.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <chrono>

namespace preview {

namespace {

// Wall-clock time; its readings are only subtracted from each other, to tell how long ago a tab in
// returning_ left.
qint64 nowMilliseconds() {
    return QDateTime::currentMSecsSinceEpoch();
}

QString compact(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A JSON string of the text, quoted: written here rather than by QJsonDocument, which would
// take a large page through UTF-8 and back.
void appendJsonString(QString& out, QStringView text) {
    // Room for both quotes and for one extra character in sixteen; a text with more escapes just
    // makes the string grow.
    out.reserve(out.size() + text.size() + text.size() / 16 + 2);
    out.append(u'"');
    // Start of the run not yet written out. Plain characters are copied a run at a time: for a"b
    // the loop appends a at the quote, then the escaped quote, sets this to 2, and the append
    // after the loop adds b.
    qsizetype copied = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        out.append(text.mid(copied, i - copied));
        switch (c) {
        case u'"':
            out.append(QLatin1StringView("\\\""));
            break;
        case u'\\':
            out.append(QLatin1StringView("\\\\"));
            break;
        case u'\n':
            out.append(QLatin1StringView("\\n"));
            break;
        case u'\r':
            out.append(QLatin1StringView("\\r"));
            break;
        case u'\t':
            out.append(QLatin1StringView("\\t"));
            break;
        default:
            out.append(QStringLiteral("\\u%1").arg(int(c), 4, 16, QChar(u'0')));
        }
        copied = i + 1;
    }
    out.append(text.mid(copied));
    out.append(u'"');
}

// Builds the message for a whole text, "base" or "morph". The text is appended after the arg()
// calls, so a "%1" in the page is not taken for a placeholder.
QString textMessage(const char* what, quint64 version, const QString& numbered, int caret) {
    QString m = QStringLiteral("{\"do\":\"%1\",\"seq\":%2,\"caret\":%3,\"html\":")
                    .arg(QLatin1StringView(what))
                    .arg(version)
                    .arg(caret);
    appendJsonString(m, numbered);
    m.append(u'}');
    return m;
}

} // namespace

PreviewChannel::PreviewChannel(const ServerLimits& limits, QObject* parent)
    : QObject(parent)
    , limits_(limits) {
    server_ =
        new QWebSocketServer(QStringLiteral("Marlune"), QWebSocketServer::NonSecureMode, this);
    // The limit is for sockets passed in by take(); a finished handshake raises newConnection,
    // which leads to welcome().
    server_->setHandshakeTimeout(std::chrono::milliseconds(limits_.handshakeMilliseconds));
    connect(server_, &QWebSocketServer::newConnection, this, &PreviewChannel::welcome);
}

PreviewChannel::~PreviewChannel() {
    for (auto it = tabs_.cbegin(); it != tabs_.cend(); ++it) {
        // Disconnected first, so that a signal sent during the deletion cannot run gone(), which
        // would remove from tabs_ while this loop walks it.
        it.key()->disconnect(this);
        delete it.key();
    }
    // A socket whose handshake has not ended is no one's yet: the WebSocket server deletes it
    // only once it disconnects, and keeps its handshake timer on it until then.
    for (const QPointer<QTcpSocket>& socket : std::as_const(handshakes_)) {
        // Deleted only if it still exists, has no parent that would delete it, and still carries
        // the timer of an unfinished handshake.
        if (socket && !socket->parent() &&
            socket->findChild<QTimer*>(QStringLiteral("handshakeTimer"),
                                       Qt::FindDirectChildrenOnly))
            delete socket.data();
    }
}

void PreviewChannel::take(QTcpSocket* socket) {
    // The handshake is read, whole, by the WebSocket server, which owns the socket now.
    handshakes_.removeIf([](const QPointer<QTcpSocket>& s) { return s.isNull(); });
    // Held by QPointer, so an entry turns null when its socket is deleted; the nulls are dropped
    // at each new socket to keep the list short.
    handshakes_.append(socket);
    server_->handleConnection(socket);
    // The handshake bytes are in the socket's buffer already and raise no new signal, so without
    // this the server would not read them until more data came.
    emit socket->readyRead();
}

void PreviewChannel::welcome() {
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        const QString page = pageOfChannel ? pageOfChannel(socket->requestUrl()) : QString();
        // The limit is tested before the insert: with a limit of 2, a third tab is closed. Without
        // a pageOfChannel callback the page is empty and every tab is refused.
        if (page.isEmpty() || int(tabs_.size()) >= limits_.tabs) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            continue;
        }
        socket->setMaxAllowedIncomingFrameSize(quint64(limits_.tabMessageBytes));
        socket->setMaxAllowedIncomingMessageSize(quint64(limits_.tabMessageBytes));
        // Not live yet: the tab gets no text or caret until its "hello" names a version that is
        // still kept.
        tabs_.insert(socket, Tab{page, QString(), false, 0, false});
        const qint64 now = nowMilliseconds();
        // Drops expired entries and at most one for this page, since one tab came back. With two
        // tabs of the page away, the first to return leaves the other still counted by
        // tabsShowing(). The i-- makes up for the entries that shift down on removal.
        for (qsizetype i = 0; i < returning_.size(); ++i) {
            if (returning_[i].first == page ||
                now - returning_[i].second >= limits_.returnMilliseconds) {
                const bool back = returning_[i].first == page;
                returning_.removeAt(i--);
                if (back)
                    break;
            }
        }
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& message) { heard(socket, message); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { gone(socket); });
        // Sent once the tab is in tabs_, so that a slot which asks for the counts finds it
        // included.
        emit tabConnected(page);
    }
}

void PreviewChannel::gone(QWebSocket* socket) {
    tabs_.remove(socket);
    // Only a tab that was told to leave is expected back; one that closes by itself is simply
    // forgotten. The stored page is the one it returns as, which after go() is the new page.
    if (told_.contains(socket)) {
        const QString back = told_.take(socket);
        const qint64 goneAt = nowMilliseconds();
        returning_.removeIf([this, goneAt](const QPair<QString, qint64>& r) {
            return goneAt - r.second >= limits_.returnMilliseconds;
        });
        returning_.append({back, goneAt});
    }
    // Deferred, because this runs inside the socket's own disconnected signal.
    socket->deleteLater();
}

void PreviewChannel::heard(QWebSocket* socket, const QString& message) {
    const auto it = tabs_.find(socket);
    if (it == tabs_.end())
        return;
    // Text that is not a JSON object gives an empty object, so none of the branches below is
    // taken.
    const QJsonObject said = QJsonDocument::fromJson(message.toUtf8()).object();
    if (const QJsonValue title = said.value(QStringLiteral("title")); title.isString())
        it->title = title.toString().left(1000);
    // The version it was served: it follows the text from there, once it has that text.
    if (said.contains(QStringLiteral("hello"))) {
        bool number = false;
        const quint64 version =
            said.value(QStringLiteral("version")).toString().toULongLong(&number);
        // A missing or non-numeric version leaves the tab connected but not live: it can still be
        // told to reload or swap files.
        if (!number || !textServed)
            return;
        const std::optional<QString> served = textServed(it->page, version);
        if (!served) {
            // A version no longer kept: the tab gets the text the editor has now.
            told_.insert(socket, it->page);
            socket->sendTextMessage(compact({{"do", "reload"}}));
            return;
        }
        it->live = true;
        it->shown = version;
        // The base text needs an "ack" like any other: a newer text that arrives meanwhile waits
        // in latest_.
        it->inFlight = true;
        socket->sendTextMessage(textMessage("base", version, *served, 0));
        emit tabGreeted(it->page, version);
        return;
    }
    if (const QJsonValue ack = said.value(QStringLiteral("ack")); !ack.isUndefined()) {
        // The value of the ack is not read; any ack frees the tab for the newest text.
        it->inFlight = false;
        sendLatest(socket, *it);
    }
}

// Sends the newest text if the tab is live, idle and behind. If versions 6, 7 and 8 arrive while 5
// is in flight, latest_ holds only 8, so the ack of 5 sends 8 and the others are skipped.
void PreviewChannel::sendLatest(QWebSocket* socket, Tab& tab) {
    const auto latest = latest_.constFind(tab.page);
    if (!tab.live || tab.inFlight || latest == latest_.cend() || latest->version <= tab.shown)
        return;
    tab.shown = latest->version;
    tab.inFlight = true;
    socket->sendTextMessage(textMessage("morph", latest->version, latest->numbered, latest->caret));
}

int PreviewChannel::tabsShowing(const QString& page) const {
    int n = 0;
    for (const Tab& tab : tabs_)
        n += tab.page == page ? 1 : 0;
    // A told tab is counted above while it is connected and enters returning_ only in gone(), so
    // it is not counted twice.
    const qint64 now = nowMilliseconds();
    for (const auto& [shown, told] : returning_)
        n += shown == page && now - told < limits_.returnMilliseconds ? 1 : 0;
    return n;
}

int PreviewChannel::liveTabs(const QString& page) const {
    int n = 0;
    for (const Tab& tab : tabs_)
        n += tab.page == page && tab.live ? 1 : 0;
    return n;
}

int PreviewChannel::tabsUpToDate(const QString& page) const {
    int n = 0;
    for (const Tab& tab : tabs_)
        n += tab.page == page && tab.live && !tab.inFlight ? 1 : 0;
    return n;
}

QString PreviewChannel::tabTitle(const QString& page) const {
    for (const Tab& tab : tabs_)
        if (tab.page == page && !tab.title.isEmpty())
            return tab.title;
    return QString();
}

// Sends one message to each matching tab not yet told, and notes in told_ the page it will return
// as: `returnsAs`, or its own page when that is empty.
int PreviewChannel::tell(const QSet<QString>& pages, const QJsonObject& message,
                         const QString& returnsAs, bool exceptLive) {
    const QString text = compact(message);
    QHash<QString, int> told;
    for (auto it = tabs_.cbegin(); it != tabs_.cend(); ++it) {
        if (!pages.contains(it->page) || told_.contains(it.key()) || (exceptLive && it->live))
            continue;
        it.key()->sendTextMessage(text);
        told_.insert(it.key(), returnsAs.isEmpty() ? it->page : returnsAs);
        ++told[it->page];
    }
    // The signals wait until the loop over tabs_ has ended, so a slot that changes the tabs cannot
    // disturb it.
    int n = 0;
    for (auto it = told.cbegin(); it != told.cend(); ++it) {
        n += it.value();
        emit reloadSent(it.key(), it.value());
    }
    return n;
}

int PreviewChannel::reload(const QSet<QString>& pages, bool exceptLive) {
    return tell(pages, {{"do", "reload"}}, QString(), exceptLive);
}

int PreviewChannel::go(const QSet<QString>& pages, const QByteArray& to, const QString& page) {
    return tell(pages, {{"do", "go"}, {"to", QString::fromLatin1(to)}}, page, false);
}

int PreviewChannel::sendText(const QString& page, quint64 version, const QString& numbered,
                             int caret) {
    // Stored before the loop, because sendLatest() reads it from here, and stored even when no tab
    // is live: a tab that greets later with an older version gets it after its first ack.
    latest_.insert(page, Latest{version, numbered, caret});
    int n = 0;
    for (auto it = tabs_.begin(); it != tabs_.end(); ++it) {
        if (it->page != page || !it->live || told_.contains(it.key()))
            continue;
        // Read before the call, since sendLatest() sets inFlight itself.
        const bool now = !it->inFlight;
        sendLatest(it.key(), *it);
        n += now ? 1 : 0;
    }
    return n;
}

int PreviewChannel::sendCaret(const QString& page, int element) {
    const QString text = compact({{"do", "caret"}, {"n", element}});
    int n = 0;
    for (auto it = tabs_.cbegin(); it != tabs_.cend(); ++it) {
        // A tab still taking a text gets the caret with it.
        if (it->page != page || !it->live || it->inFlight || told_.contains(it.key()))
            continue;
        it.key()->sendTextMessage(text);
        ++n;
    }
    return n;
}

int PreviewChannel::swap(const QString& page, const char* what, const QByteArray& path) {
    const QString text =
        compact({{"do", QLatin1StringView(what)}, {"path", QString::fromLatin1(path)}});
    int n = 0;
    for (auto it = tabs_.cbegin(); it != tabs_.cend(); ++it) {
        // Tabs that do not follow the text are told too; those about to reload are left out, as
        // they load the page again.
        if (it->page != page || told_.contains(it.key()))
            continue;
        it.key()->sendTextMessage(text);
        ++n;
    }
    return n;
}

} // namespace preview
