// Bringing windows forward and sending keys through libxdo, for real: a private X server and
// small xev windows that record the keys they receive.
#include "platform/Shell.h"
#include "support/PrivateEnvironment.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

// How long the X server and the programs on it may take to answer: long enough for a machine
// busy with other work. A wait that ends sooner says it was the window system that did not.
constexpr int kWait = 60000;

// The test's own X server, once it answers.
const QProcess* testServer = nullptr;

// A window of xev with the given title, its events read as they are printed.
class RecordingWindow {
public:
    explicit RecordingWindow(const QString& title)
        : title_(title) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("xev"), {"-name", title, "-geometry", "300x200+0+0", "-event",
                                               "keyboard", "-event", "structure"});
    }
    ~RecordingWindow() {
        process_.kill();
        process_.waitForFinished();
    }
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    // Whether the X server mapped the window within kWait.
    bool waitUntilMapped() {
        const QDeadlineTimer deadline(kWait);
        while (!output_.contains("MapNotify")) {
            if (!process_.waitForReadyRead(int(deadline.remainingTime())))
                return false;
            output_ += process_.readAll();
        }
        return true;
    }
    // For a failure message: what the window system gave.
    QByteArray notMapped() const {
        return "the X server did not map xev's window \"" + title_.toUtf8() + "\" within " +
               QByteArray::number(kWait / 1000) + " s (xev " +
               (process_.state() == QProcess::Running ? "runs" : "ended") + ", printed [" +
               output_.left(200) + "]; the X server " +
               (testServer && testServer->state() == QProcess::Running ? "runs" : "has ended") +
               ")";
    }

    // The keys pressed so far, modifiers left out: each as the modifiers held and its keysym,
    // "alt+v".
    QStringList keysPressed() {
        output_ += process_.readAll();
        static const QRegularExpression press(
            QStringLiteral(R"(KeyPress event.*\n.*\n\s*state 0x([0-9a-f]+), keycode \d+ )"
                           R"(\(keysym 0x[0-9a-f]+, (\w+)\))"));
        static const QRegularExpression modifier(QStringLiteral("^(Shift|Control|Alt|Meta)_"));
        QStringList keys;
        for (const QRegularExpressionMatch& m : press.globalMatch(QString::fromUtf8(output_))) {
            const QString sym = m.captured(2);
            if (modifier.match(sym).hasMatch())
                continue;
            const uint state = m.captured(1).toUInt(nullptr, 16);
            QString held;
            if (state & 0x4)
                held += QStringLiteral("ctrl+");
            if (state & 0x8)
                held += QStringLiteral("alt+");
            if (state & 0x1)
                held += QStringLiteral("shift+");
            keys << held + sym;
        }
        return keys;
    }

private:
    QString title_;
    QProcess process_;
    QByteArray output_;
};

// Fails the test with the window system named when the window is not mapped.
#define VERIFY_MAPPED(window)                                                                      \
    do {                                                                                           \
        const bool mapped = (window).waitUntilMapped();                                            \
        QVERIFY2(mapped, (window).notMapped().constData());                                        \
    } while (false)

} // namespace

class TestShellXdo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void keysReachTheActivatedWindow_data();
    void keysReachTheActivatedWindow();
    void titleMatching_data();
    void titleMatching();
    void unusableKeyStringSendsNothing();
    void withoutDisplayEverythingFails();

private:
    // The title of the window that has the focus, as xdotool reads it.
    static QString focusedTitle();
    // The width of the display's screen, as xdotool reads it; empty when it does not answer.
    static QString screenWidth();

    testsupport::PrivateEnvironment environment_; // HOME, XDG folders, no session bus
    QProcess server_;
    QString display_;
};

void TestShellXdo::initTestCase() {
    for (const char* tool : {"Xvfb", "xev", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
    // A server of our own, so that no other test's keys or focus get in the way. Servers
    // started at the same time elsewhere on the machine can end up on the display number it
    // tells: its screen has a width of its own, and the server there must show it.
    const QString width = QString::number(600 + QCoreApplication::applicationPid() % 200);
    for (int attempt = 0; attempt < 5 && display_.isEmpty(); ++attempt) {
        // -noreset: a server that reset when a client left would turn the next one away while
        // it does.
        server_.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp", "-noreset",
                                               "-screen", "0", width + QStringLiteral("x480x24")});
        QVERIFY2(server_.waitForStarted(kWait), "Xvfb did not start");
        QByteArray number;
        const QDeadlineTimer deadline(kWait);
        while (!number.contains('\n') && server_.waitForReadyRead(int(deadline.remainingTime())))
            number += server_.readAllStandardOutput();
        QVERIFY2(number.contains('\n'), "Xvfb did not tell its display within a minute");
        const QString display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        qputenv("DISPLAY", display.toLatin1());
        while (server_.state() == QProcess::Running && !deadline.hasExpired()) {
            if (screenWidth() == width) {
                display_ = display;
                break;
            }
            server_.waitForFinished(100); // a short look, again until the server answers
        }
        if (display_.isEmpty()) {
            server_.kill();
            server_.waitForFinished();
        }
    }
    QVERIFY2(!display_.isEmpty(), "no X server of the test's own answered on its display");
    testServer = &server_;
}

void TestShellXdo::init() {
    QVERIFY2(server_.state() == QProcess::Running, "the test's X server has ended");
}

QString TestShellXdo::screenWidth() {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {"getdisplaygeometry"});
    xdotool.waitForFinished(kWait);
    return QString::fromUtf8(xdotool.readAllStandardOutput()).section(u' ', 0, 0);
}

void TestShellXdo::cleanupTestCase() {
    server_.terminate();
    server_.waitForFinished();
}

QString TestShellXdo::focusedTitle() {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {"getwindowfocus", "getwindowname"});
    xdotool.waitForFinished(kWait);
    return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

void TestShellXdo::keysReachTheActivatedWindow_data() {
    QTest::addColumn<QStringList>("keyStrings");
    QTest::addColumn<QStringList>("received");
    QTest::newRow("reload") << QStringList{"%V", "R"} << QStringList{"alt+v", "r"};
    QTest::newRow("ctrl and shift") << QStringList{"^s", "+a"} << QStringList{"ctrl+s", "shift+A"};
    QTest::newRow("digits and typed text") << QStringList{"1x-"} << QStringList{"1", "x", "minus"};
}

// The window in front when the keys go out gets them; the other window gets none.
void TestShellXdo::keysReachTheActivatedWindow() {
    QFETCH(QStringList, keyStrings);
    QFETCH(QStringList, received);
    RecordingWindow netscape(QStringLiteral("Netscape"));
    RecordingWindow other(QStringLiteral("Other"));
    VERIFY_MAPPED(netscape);
    VERIFY_MAPPED(other);
    platform::DesktopShell shell;
    QVERIFY(shell.activateWindow(QStringLiteral("Other")));

    QVERIFY(shell.activateWindow(QStringLiteral("Netscape")));
    QCOMPARE(focusedTitle(), QStringLiteral("Netscape"));
    for (const QString& keys : keyStrings)
        QVERIFY(shell.sendKeys(keys));

    QTRY_COMPARE_WITH_TIMEOUT(netscape.keysPressed().size(), received.size(), kWait);
    QCOMPARE(netscape.keysPressed(), received);
    QVERIFY(other.keysPressed().isEmpty());
}

void TestShellXdo::titleMatching_data() {
    QTest::addColumn<QStringList>("titles"); // windows, the last one on top
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("activated"); // "" when the call must fail
    QTest::newRow("prefix") << QStringList{"Other", "Netscape - index.html"} << "Netscape"
                            << "Netscape - index.html";
    QTest::newRow("equal title wins over a prefix above it")
        << QStringList{"Netscape", "Netscape Navigator"} << "Netscape"
        << "Netscape";
    QTest::newRow("page path") << QStringList{"Other", "/www/site/index.html"}
                               << "/www/site/index.html"
                               << "/www/site/index.html";
    QTest::newRow("absent") << QStringList{"Other"} << "Netscape"
                            << "";
    QTest::newRow("middle of a title is no match") << QStringList{"My Netscape"} << "Netscape"
                                                   << "";
    QTest::newRow("empty title") << QStringList{"Other"} << ""
                                 << "";
}

void TestShellXdo::titleMatching() {
    QFETCH(QStringList, titles);
    QFETCH(QString, asked);
    QFETCH(QString, activated);
    std::vector<std::unique_ptr<RecordingWindow>> windows;
    for (const QString& title : titles) {
        windows.push_back(std::make_unique<RecordingWindow>(title));
        VERIFY_MAPPED(*windows.back());
    }
    platform::DesktopShell shell;
    QVERIFY(shell.activateWindow(titles.first()));

    QCOMPARE(shell.activateWindow(asked), !activated.isEmpty());
    QCOMPARE(focusedTitle(), activated.isEmpty() ? titles.first() : activated);
}

void TestShellXdo::unusableKeyStringSendsNothing() {
    RecordingWindow netscape(QStringLiteral("Netscape"));
    VERIFY_MAPPED(netscape);
    platform::DesktopShell shell;
    QVERIFY(shell.activateWindow(QStringLiteral("Netscape")));

    QVERIFY(!shell.sendKeys(QStringLiteral("%"))); // Alt with no key after it
    QVERIFY(shell.sendKeys(QStringLiteral("z")));  // a marker: everything before it has arrived
    QTRY_VERIFY_WITH_TIMEOUT(!netscape.keysPressed().isEmpty(), kWait);
    QCOMPARE(netscape.keysPressed(), QStringList{"z"});
}

void TestShellXdo::withoutDisplayEverythingFails() {
    platform::DesktopShell shell;
    for (const QByteArray& display : {QByteArray(), QByteArray(":9999")}) {
        if (display.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", display);
        QVERIFY(!shell.activateWindow(QStringLiteral("Netscape")));
        QVERIFY(!shell.sendKeys(QStringLiteral("%V")));
    }
    qputenv("DISPLAY", display_.toLatin1());
}

QTEST_GUILESS_MAIN(TestShellXdo)
#include "tst_shellxdo.moc"
