// The preview: from a save of the page to its tab hearing "reload", for a small page and a 1 MB
// one; and the server's time to send a 1 MB page (the reload script added) and a 1 MB picture.
#include "editbox/EditBox.h"
#include "preview/PreviewServer.h"
#include "support/MainWindowFixture.h"
#include "support/PreviewClient.h"

#include <algorithm>
#include <cstdio>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <vector>

namespace {

// Adds whole numbered lines until the page holds at least the given bytes, so it ends up slightly
// larger: the last line and the closing tags go past the size.
QByteArray pageOf(qsizetype bytes) {
    QByteArray page = "<html><body>\r\n";
    for (int i = 0; page.size() < bytes; ++i)
        page += "<p class=\"line\">日本語の行 " + QByteArray::number(i) + " ........</p>\r\n";
    return page + "</body></html>\r\n";
}

// Takes its own copy of the times, as it sorts them. The list must not be empty. With an even
// count the median is the upper of the middle two: of 20 runs, index 10, the 11th fastest.
void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s median %7.2f ms, best %7.2f ms, worst %7.2f ms (%zu runs)\n", what,
                ms[ms.size() / 2], ms.front(), ms.back(), ms.size());
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    constexpr int runs = 20;
    for (const qsizetype size : {qsizetype(2'000), qsizetype(1'000'000)}) {
        MainWindowFixture f;
        f.writeFile("index.html", pageOf(size));
        Form1& w = f.start(f.path("index.html"));
        w.m_browser_Click();
        const QUrl address = QUrl::fromEncoded(redirectTarget(f.shell.browserOpened.value(0)));
        const quint16 port = quint16(address.port());
        const QByteArray path = address.path(QUrl::FullyEncoded).toLatin1();
        const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(port);

        std::vector<double> save, send, message;
        QElapsedTimer written;
        // Restarted by the signal in the middle of a save, so that the second figure leaves out
        // the work done before it.
        QObject::connect(&w, &Form1::documentWritten, [&written] { written.start(); });
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            const HttpAnswer a = fetch(port, path);
            send.push_back(double(t.nsecsElapsed()) / 1e6);
            if (a.status != 200)
                qFatal("page not served: %d", a.status);
            // The tab must be connected before the save, or there would be no one to hear the
            // reload.
            ChannelTab tab;
            if (!tab.open(port, path, origin))
                qFatal("no channel");
            // One more character each round, so that every save has changed text to write. The
            // edit itself comes before the timer starts.
            w.Text1->setText(w.Text1->text() + u'x');
            t.start();
            w.m_save_Click();
            if (!tab.waitForReloads(1))
                qFatal("no reload");
            save.push_back(double(t.nsecsElapsed()) / 1e6);
            message.push_back(double(written.nsecsElapsed()) / 1e6);
            tab.close();
            // The next round must start without this round's tab, so the server has up to 30
            // seconds to notice that it closed.
            if (!QTest::qWaitFor(
                    [&] { return w.previewServer->tabsShowing(f.path("index.html")) == 0; }, 30000))
                qFatal("the closed tab stayed connected");
        }
        std::printf("page of %lld bytes\n", static_cast<long long>(size));
        report("  Ctrl+S to the tab's \"reload\" (write included)", save);
        report("  written to the tab's \"reload\"", message);
        report("  GET of the page, script added", send);
    }

    MainWindowFixture f;
    f.writeFile("index.html", "<p>x</p>");
    QByteArray picture(1'000'000, Qt::Uninitialized);
    // Fills every byte left uninitialized above. The product is cut to its low eight bits, so
    // index 9 gives 279, stored as 23, and the pattern repeats after 256 bytes.
    for (qsizetype i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 31);
    f.writeFile("big.png", picture);
    Form1& w = f.start(f.path("index.html"));
    w.m_browser_Click();
    const QUrl address = QUrl::fromEncoded(redirectTarget(f.shell.browserOpened.value(0)));
    // The picture lies beside the page, so its address is the page's with the file name swapped.
    const QByteArray path =
        address.path(QUrl::FullyEncoded).toLatin1().replace("index.html", "big.png");
    std::vector<double> send;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const HttpAnswer a = fetch(quint16(address.port()), path);
        send.push_back(double(t.nsecsElapsed()) / 1e6);
        if (a.body.size() != picture.size())
            qFatal("picture not served whole");
    }
    report("GET of a 1 MB picture", send);
    return 0;
}
