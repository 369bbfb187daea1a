// Typing on a 10 MB page while its journal is kept: the keystroke's cost with the journal's
// writes due during the run, the window's share of a write (taking the editor's text), and
// the write itself on the journal's thread.
#include "BigPage.h"
#include "document/JournalKeeper.h"
#include "editbox/EditBox.h"
#include "support/MainWindowFixture.h"

#include <algorithm>
#include <cstdio>
#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <vector>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    MainWindowFixture f;
    Form1& w = f.start();

    const QByteArray page = bigPage();
    f.writeFile("big.html", page);
    w.LoadDocument(f.path("big.html"));
    w.Text1->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();

    // Three seconds of typing, a key every 20 ms, first with the journal kept from writing (its
    // timer stopped after every key), then as it runs: written about three times.
    QSignalSpy written(&w.journal(), &JournalKeeper::written);
    const auto type = [&](bool journal) {
        std::vector<double> keys;
        QElapsedTimer run;
        run.start();
        while (run.elapsed() < 3000) {
            QElapsedTimer t;
            t.start();
            QTest::keyClick(w.Text1, Qt::Key_A, Qt::NoModifier);
            QCoreApplication::processEvents();
            keys.push_back(double(t.nsecsElapsed()) / 1e6);
            if (!journal)
                w.journal().forget();
            QTest::qWait(20);
        }
        w.journal().waitForWrites();
        QCoreApplication::processEvents();
        std::sort(keys.begin(), keys.end());
        std::printf(
            "%s: %zu keys, median %.2f ms, p95 %.2f ms, max %.2f ms; journal writes: %lld\n",
            journal ? "journal on " : "journal off", keys.size(), keys[keys.size() / 2],
            keys[keys.size() * 95 / 100], keys.back(), static_cast<long long>(written.size()));
        written.clear();
    };
    type(false);
    type(true);

    QElapsedTimer t;
    t.start();
    const QString text = w.Text1->text();
    std::printf("taking the editor's text (window's share of a write): %.2f ms\n",
                double(t.nsecsElapsed()) / 1e6);
    t.start();
    w.journal().writeNow();
    std::printf("one journal write, synced (journal's thread): %.2f ms\n",
                double(t.nsecsElapsed()) / 1e6);
    return 0;
}
