// The right click without a selection, its menu prepared, shown and drawn, for a page in a
// folder of 1,000 and of 10,000 pages, with 50 favourites. Each folder size runs in a process
// of its own, so that its first right click is the program's first.
#include "editbox/EditBox.h"
#include "editing/PopupMenu.h"
#include "support/MainWindowFixture.h"

#include <cstdio>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

namespace {

// Counts the menu's paint events, so that a right click is timed until its menu is drawn.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

int runFolder(int pages) {
    MainWindowFixture f;
    QDir(f.home.path()).mkdir("site");
    QDir(f.home.path()).mkdir("small");
    for (int i = 0; i < pages; ++i)
        f.writeFile(QStringLiteral("site/page%1.%2")
                        .arg(i, 5, 10, QLatin1Char('0'))
                        .arg(i % 2 ? "htm" : "html"),
                    "x\r\n");
    for (int i = 0; i < 3; ++i)
        f.writeFile(QStringLiteral("small/p%1.htm").arg(i), "x\r\n");

    Form1& w = f.start(f.path("site/page00000.html"));
    for (int i = 0; i < 50; ++i)
        w.UseFiles.append(
            f.path(QStringLiteral("site/page%1.htm").arg(2 * i + 1, 5, 10, QLatin1Char('0'))));
    w.show();
    QCoreApplication::processEvents();

    // A right click as the user sees it: the menu prepared, then laid out, shown and drawn.
    PaintCounter counter;
    w.RightClick1->installEventFilter(&counter);
    bool showMenu = true;
    qint64 prepared = 0;
    QElapsedTimer t;
    w.showPopup = [&](PopupMenu& menu) {
        prepared = t.nsecsElapsed();
        if (!showMenu)
            return;
        const int before = counter.paints;
        menu.popup(QPoint(10, 10));
        for (int i = 0; i < 1000 && counter.paints == before; ++i)
            QCoreApplication::processEvents();
        menu.hide();
    };
    const auto ms = [](qint64 ns) { return double(ns) / 1e6; };

    t.start();
    w.Text1_MouseDown(2, 0, QPoint());
    const qint64 first = t.nsecsElapsed();
    std::printf("%6d pages: first right click %.1f ms (prepared %.1f ms, items created: %lld), ",
                pages, ms(first), ms(prepared), static_cast<long long>(w.m_samefile.size()));

    constexpr int rounds = 20;
    qint64 total = 0;
    qint64 preparing = 0;
    for (int i = 0; i < rounds; ++i) {
        t.start();
        w.Text1_MouseDown(2, 0, QPoint());
        total += t.nsecsElapsed();
        preparing += prepared;
    }
    std::printf("later %.1f ms each (prepared %.1f ms), ", ms(total) / rounds,
                ms(preparing) / rounds);

    // To a small folder and back: the items made for the large folder are hidden, then reused.
    w.LoadDocument(f.path("small/p0.htm"));
    t.start();
    w.Text1_MouseDown(2, 0, QPoint());
    std::printf("to 3 pages %.1f ms, ", ms(t.nsecsElapsed()));
    w.LoadDocument(f.path("site/page00000.html"));
    t.start();
    w.Text1_MouseDown(2, 0, QPoint());
    std::printf("back %.1f ms\n", ms(t.nsecsElapsed()));
    w.RightClick1->removeEventFilter(&counter);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1)
        return runFolder(args.at(1).toInt());
    for (const int pages : {1'000, 10'000}) {
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        one.start(QCoreApplication::applicationFilePath(), {QString::number(pages)});
        if (!one.waitForFinished(120'000) || one.exitCode() != 0)
            return 1;
    }
    return 0;
}
