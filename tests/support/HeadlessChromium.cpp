/*
 * Runs Chromium as a child process and exchanges DevTools JSON with it over one WebSocket. start()
 * launches the process, reads the port from the profile folder, connects and attaches to a page,
 * whose session id the later page commands carry. command() sends a numbered request and runs the
 * event loop until received() has stored the answer with that number; received() also counts load
 * events and calls the bindings. start() must have succeeded before open(), evaluate(), waitFor()
 * or addBinding() is used.
 */
#include "support/HeadlessChromium.h"

#include "support/PreviewClient.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

namespace {

constexpr int kDeadline = 60000;

} // namespace

HeadlessChromium::HeadlessChromium() {
    connect(&socket_, &QWebSocket::textMessageReceived, this, &HeadlessChromium::received);
}

// Asks the browser to quit, allows it ten seconds, then kills it. This comes before profile_ is
// destroyed, after this body, since the browser keeps its files in that folder.
HeadlessChromium::~HeadlessChromium() {
    if (socket_.state() == QAbstractSocket::ConnectedState) {
        socket_.sendTextMessage(QStringLiteral("{\"id\":999999,\"method\":\"Browser.close\"}"));
        // No event loop runs between here and the wait below, so the bytes are pushed out now.
        socket_.flush();
    }
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

QString HeadlessChromium::program() {
    const QString chosen = qEnvironmentVariable("MARLUNE_CHROMIUM");
    if (!chosen.isEmpty())
        return chosen;
    return QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

bool HeadlessChromium::start() {
    const QString browser = program();
    if (browser.isEmpty()) {
        problem_ = QStringLiteral("no chromium (scripts/deps.sh installs it)");
        return false;
    }
    QStringList args{QStringLiteral("--headless"),
                     QStringLiteral("--disable-gpu"),
                     QStringLiteral("--no-first-run"),
                     QStringLiteral("--disable-background-networking"),
                     QStringLiteral("--disable-component-update"),
                     QStringLiteral("--disable-sync"),
                     QStringLiteral("--window-size=1000,700"),
                     QStringLiteral("--user-data-dir=") + profile_.path(),
                     QStringLiteral("--remote-debugging-port=0"),
                     QStringLiteral("about:blank")};
    // Its sandbox does not start as root; users are not root.
    if (::geteuid() == 0)
        args.prepend(QStringLiteral("--no-sandbox"));
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(browser, args);
    if (!process_.waitForStarted(kDeadline)) {
        problem_ = QStringLiteral("chromium did not start: ") + process_.errorString();
        return false;
    }
    // It writes its DevTools port and the browser's path there once it listens; the file is
    // looked at every few milliseconds.
    const QString activePort = profile_.filePath(QStringLiteral("DevToolsActivePort"));
    QStringList lines;
    // spinUntil() sleeps until an event comes, and a change to the file is none; this timer wakes
    // it.
    QTimer look;
    look.start(20);
    spinUntil(
        [&] {
            QFile f(activePort);
            if (f.open(QIODevice::ReadOnly))
                lines = QString::fromLatin1(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
            // The file may be seen half written, so two lines are required; a browser that has
            // exited ends the wait early.
            return lines.size() >= 2 || process_.state() == QProcess::NotRunning;
        },
        kDeadline);
    if (lines.size() < 2) {
        problem_ = QStringLiteral("chromium gave no DevTools address");
        return false;
    }
    // The second line starts with its own slash, so 9222 and /devtools/browser/x join as
    // 9222/devtools/browser/x.
    socket_.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(lines[0], lines[1])));
    if (!spinUntil([&] { return socket_.state() == QAbstractSocket::ConnectedState; }, kDeadline)) {
        problem_ = QStringLiteral("no DevTools connection: ") + socket_.errorString();
        return false;
    }
    const QJsonArray targets =
        command(QStringLiteral("Target.getTargets"), {}, false).value("targetInfos").toArray();
    QString target;
    for (const QJsonValue& t : targets)
        if (t.toObject().value("type").toString() == u"page")
            target = t.toObject().value("targetId").toString();
    if (target.isEmpty())
        target = command(QStringLiteral("Target.createTarget"), {{"url", "about:blank"}}, false)
                     .value("targetId")
                     .toString();
    // Flattened, the page's session shares this socket and is told apart by sessionId. The
    // commands up to here pass false for toPage because session_ is still empty.
    session_ = command(QStringLiteral("Target.attachToTarget"),
                       {{"targetId", target}, {"flatten", true}}, false)
                   .value("sessionId")
                   .toString();
    if (session_.isEmpty()) {
        problem_ = QStringLiteral("no tab to drive");
        return false;
    }
    // Without these two the browser sends no load events for open() and no binding calls for
    // addBinding().
    command(QStringLiteral("Page.enable"));
    command(QStringLiteral("Runtime.enable"));
    return true;
}

// Returns the result object, or an object with only an error member when the browser refuses or
// the deadline passes, so callers test for that one key.
QJsonObject HeadlessChromium::command(const QString& method, const QJsonObject& params,
                                      bool toPage) {
    const int id = ++next_;
    QJsonObject m{{"id", id}, {"method", method}, {"params", params}};
    if (toPage)
        m.insert("sessionId", session_);
    socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
    if (!spinUntil([&] { return answers_.contains(id); }, kDeadline))
        return {{"error", "no answer"}};
    const QJsonObject answer = answers_.take(id);
    return answer.contains("error") ? QJsonObject{{"error", answer.value("error")}}
                                    : answer.value("result").toObject();
}

void HeadlessChromium::received(const QString& message) {
    const QJsonObject m = QJsonDocument::fromJson(message.toUtf8()).object();
    if (m.contains("id")) {
        answers_.insert(m.value("id").toInt(), m);
        return;
    }
    const QString method = m.value("method").toString();
    const QJsonObject params = m.value("params").toObject();
    if (method == u"Page.loadEventFired")
        ++loads_;
    else if (method == u"Runtime.bindingCalled")
        if (const auto it = bindings_.constFind(params.value("name").toString());
            it != bindings_.cend())
            (*it)(params.value("payload").toString());
}

bool HeadlessChromium::open(const QString& address) {
    // Taken before navigating, as the load event can arrive while command() is still waiting for
    // its answer.
    const int before = loads_;
    const QJsonObject r = command(QStringLiteral("Page.navigate"), {{"url", address}});
    // The error key means the command failed; errorText is part of an ordinary result when the
    // navigation itself failed.
    if (r.contains("error") || r.contains("errorText"))
        return false;
    return spinUntil([&] { return loads_ > before; }, kDeadline);
}

QJsonValue HeadlessChromium::evaluate(const QString& expression, bool* ok) {
    const QJsonObject r =
        command(QStringLiteral("Runtime.evaluate"),
                {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}});
    const bool fine = !r.contains("error") && !r.contains("exceptionDetails");
    if (ok)
        *ok = fine;
    return fine ? r.value("result").toObject().value("value") : QJsonValue();
}

bool HeadlessChromium::waitFor(const QString& expression, int milliseconds) {
    // The !! turns any value into a boolean, and a throw counts as not yet true, for example when
    // the element it reads is missing.
    const QString check =
        QStringLiteral("!!(function(){try{return (%1);}catch(e){return false;}})()")
            .arg(expression);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < milliseconds) {
        if (evaluate(check).toBool())
            return true;
        // A 20 ms pause between tries that keeps serving events.
        spinUntil([] { return false; }, 20);
    }
    return false;
}

void HeadlessChromium::addBinding(const QString& name, std::function<void(const QString&)> called) {
    // Stored first, so that a call arriving while command() waits finds its handler; the same name
    // again replaces the handler.
    bindings_.insert(name, std::move(called));
    command(QStringLiteral("Runtime.addBinding"), {{"name", name}});
}
