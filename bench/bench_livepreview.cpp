// The preview following the typing, in a real browser (headless Chromium): from a key typed in
// the editor to the change in the tab's DOM (the pause after the last key included), the
// editor's own time for each update, and the time the editor takes for a key with the tab open
// and without, over 50 keys, on a small page and on a 1 MB one.
#include "editbox/EditBox.h"
#include "preview/PreviewServer.h"
#include "support/HeadlessChromium.h"
#include "support/MainWindowFixture.h"
#include "support/PreviewClient.h"

#include <algorithm>
#include <cstdio>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <vector>

namespace {

QByteArray pageOf(qsizetype bytes) {
    QByteArray page = "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>bench</title>"
                      "</head>\r\n<body>\r\n<div class=\"all\">\r\n";
    for (int i = 0; page.size() < bytes; ++i)
        page += "<p class=\"line\">日本語の行 " + QByteArray::number(i) + " ........</p>\r\n";
    return page + "</div>\r\n</body></html>\r\n";
}

struct Figures {
    double median = 0, p95 = 0;
};

Figures figures(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

void report(const char* what, const std::vector<double>& ms) {
    const Figures f = figures(ms);
    std::printf("  %-46s median %7.2f ms, p95 %7.2f ms\n", what, f.median, f.p95);
}

// The time the editor takes for each of `keys` keys typed where the caret is, a pause after
// each as long as the tab's update takes, so that the window does what it does between keys.
std::vector<double> typeKeys(Form1& form, int keys, int pause) {
    std::vector<double> ms;
    for (int i = 0; i < keys; ++i) {
        QElapsedTimer t;
        t.start();
        QTest::keyClick(form.Text1, Qt::Key_X);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        spinUntil([] { return false; }, pause);
    }
    return ms;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    constexpr int keys = 50;
    for (const qsizetype size : {qsizetype(2'000), qsizetype(1'000'000)}) {
        MainWindowFixture f;
        HeadlessChromium browser;
        if (!browser.start())
            qFatal("%s", qPrintable(browser.problem()));
        const QByteArray text = pageOf(size);
        f.writeFile("index.html", text);
        Form1& w = f.start(f.path("index.html"));
        // Typing in the middle of the page.
        const int middle = int(w.Text1->text().indexOf(u"........", w.Text1->text().size() / 2));
        w.Text1->setSelStart(middle);
        const std::vector<double> alone =
            typeKeys(w, keys, size > 100'000 ? 150 : preview::LiveUpdates::kPauseMilliseconds + 5);

        w.m_browser_Click();
        preview::PreviewServer* const server = w.previewServer;
        const QString page = QFileInfo(f.path("index.html")).canonicalFilePath();
        const QUrl address = QUrl::fromEncoded(redirectTarget(f.shell.browserOpened.value(0)));
        if (!browser.open(address.toString()))
            qFatal("the tab did not load the page");
        const auto upToDate = [&] {
            return spinUntil([&] {
                return !server->live().isWaiting() && server->channel().tabsUpToDate(page) == 1;
            });
        };
        if (!upToDate())
            qFatal("the tab does not follow the text");
        QElapsedTimer clock;
        clock.start();
        qint64 changedAt = -1;
        browser.addBinding(QStringLiteral("marluneChanged"),
                           [&](const QString&) { changedAt = clock.nsecsElapsed(); });
        bool ok = false;
        browser.evaluate(QStringLiteral("new MutationObserver(function () { marluneChanged(''); })"
                                        ".observe(document.body, {subtree: true, childList: true, "
                                        "characterData: true, attributes: true}); true"),
                         &ok);
        if (!ok)
            qFatal("no observer in the tab");

        std::vector<double> toDom, editor, withTab;
        for (int i = 0; i < keys; ++i) {
            changedAt = -1;
            const qint64 pressed = clock.nsecsElapsed();
            QTest::keyClick(w.Text1, Qt::Key_Y);
            withTab.push_back(double(clock.nsecsElapsed() - pressed) / 1e6);
            if (!spinUntil([&] { return changedAt >= 0; }) || !upToDate())
                qFatal("the key did not reach the tab");
            toDom.push_back(double(changedAt - pressed) / 1e6);
            editor.push_back(server->live().lastUpdateMilliseconds());
        }
        std::printf("page of %lld bytes, %d keys in the middle, pause %d ms\n",
                    static_cast<long long>(size), keys, preview::LiveUpdates::kPauseMilliseconds);
        report("key to the change in the tab's DOM", toDom);
        report("the editor's time for the update", editor);
        report("the editor's time for a key, no tab open", alone);
        report("the editor's time for a key, the tab open", withTab);
    }
    return 0;
}
