// Loading, writing and typing at the end of a 10 MB, 200,000-line page.
#include "BigPage.h"
#include "editbox/EditBox.h"
#include "support/MainWindowFixture.h"

#include <cstdio>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

// Runs load, typing and write in that order on one window, so the write covers the loaded page
// plus the typed letters.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    MainWindowFixture f;
    Form1& w = f.start();

    const QByteArray page = bigPage();
    f.writeFile("big.html", page);
    std::printf("page: %lld bytes, 200000 lines\n", static_cast<long long>(page.size()));

    QElapsedTimer t;
    // Started after the page is on disk, so building and writing it are not counted.
    t.start();
    const platform::IoResult loaded = w.LoadDocument(f.path("big.html"));
    // Handles the waiting events within the timed span, so the work the load left to them counts
    // too.
    QCoreApplication::processEvents();
    std::printf("load and show: %lld ms (%s)\n", static_cast<long long>(t.elapsed()),
                loaded ? "ok" : qPrintable(loaded.reason));

    w.Text1->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    constexpr int keys = 50;
    t.start();
    for (int i = 0; i < keys; ++i) {
        QTest::keyClick(w.Text1, Qt::Key_A, Qt::NoModifier);
        QCoreApplication::processEvents();
    }
    // The timer gives whole milliseconds for all 50 keys together: 120 ms prints as 2.40 each.
    std::printf("keystroke at the end: %.2f ms each\n", double(t.elapsed()) / keys);

    t.start();
    const platform::IoResult written = w.WriteEditorText(f.path("big.html"));
    std::printf("write: %lld ms (%s)\n", static_cast<long long>(t.elapsed()),
                written ? "ok" : qPrintable(written.reason));
    return 0;
}
