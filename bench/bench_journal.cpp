// Typing on a 10 MB page while its journal is kept: the keystroke's cost with the journal's
// writes due during the run; the bytes the journal writes while 200 keys are typed into the
// page just opened; and the writes themselves on the journal's thread: edits appended to the
// log, and the whole text written when the log has nothing to start from.
#include "BigPage.h"
#include "document/JournalKeeper.h"
#include "editbox/EditBox.h"
#include "support/MainWindowFixture.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <sys/stat.h>
#include <vector>

namespace {

// The bytes this process has handed to write calls so far, from /proc/self/io.
qint64 bytesWrittenByProcess() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar: "))
            return line.mid(7).toLongLong();
    return -1;
}

} // namespace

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
    w.LoadDocument(f.path("big.html")); // the journal's log starts from the file again
    w.Text1->moveCursor(QTextCursor::End);
    type(true);

    // 200 keys typed into the page just opened, one every 20 ms, and what reaches the disk.
    w.LoadDocument(f.path("big.html"));
    w.Text1->setSelStart(w.Text1->characterCount() / 2);
    QCoreApplication::processEvents();
    written.clear();
    const qint64 journalBefore = w.journal().bytesWritten();
    const qint64 processBefore = bytesWrittenByProcess();
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(w.Text1, Qt::Key_A + i % 26, Qt::NoModifier);
        QTest::qWait(20);
    }
    QTest::qWait(JournalKeeper::kDelayMs + 200); // the last write
    w.journal().waitForWrites();
    std::printf("200 keys into the 10 MB page: the journal wrote %lld bytes in %lld writes "
                "(all writes of the process: %lld bytes); the whole text is %lld bytes\n",
                static_cast<long long>(w.journal().bytesWritten() - journalBefore),
                static_cast<long long>(written.size()),
                static_cast<long long>(bytesWrittenByProcess() - processBefore),
                static_cast<long long>(w.Text1->text().toUtf8().size()));

    // One write of each kind, synced, waited for: a key appended to the log, then the whole
    // text once the page's file has been touched by another program.
    QTest::keyClick(w.Text1, Qt::Key_B, Qt::NoModifier);
    QElapsedTimer t;
    t.start();
    w.journal().writeNow();
    std::printf("one key appended to the log, synced: %.2f ms\n", double(t.nsecsElapsed()) / 1e6);
    ::utimensat(AT_FDCWD, QFile::encodeName(f.path("big.html")).constData(), nullptr, 0);
    w.journal().checkBase();
    QTest::keyClick(w.Text1, Qt::Key_C, Qt::NoModifier);
    t.start();
    const QString text = w.Text1->text();
    std::printf("taking the editor's text (the window's share of a whole write): %.2f ms\n",
                double(t.nsecsElapsed()) / 1e6);
    t.start();
    w.journal().writeNow();
    std::printf("the whole text written, synced: %.2f ms\n", double(t.nsecsElapsed()) / 1e6);
    return 0;
}
