// The right click without a selection, its menu prepared and shown, for a page in a folder of
// 10,000 pages, with 50 favourites.
#include "editbox/EditBox.h"
#include "support/MainWindowFixture.h"

#include <cstdio>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MainWindowFixture f;
    QDir(f.home.path()).mkdir("site");
    QDir(f.home.path()).mkdir("small");
    for (int i = 0; i < 10'000; ++i)
        f.writeFile(QStringLiteral("site/page%1.%2").arg(i).arg(i % 2 ? "htm" : "html"), "x\r\n");
    for (int i = 0; i < 3; ++i)
        f.writeFile(QStringLiteral("small/p%1.htm").arg(i), "x\r\n");

    Form1& w = f.start(f.path("site/page0.html"));
    for (int i = 0; i < 50; ++i)
        w.UseFiles.append(f.path(QStringLiteral("site/page%1.htm").arg(2 * i + 1)));
    // A right click as the user sees it: the menu prepared, then laid out and shown.
    bool showMenu = true;
    w.showPopup = [&showMenu](QMenu& menu) {
        if (!showMenu)
            return;
        menu.popup(QPoint(0, 0));
        QCoreApplication::processEvents();
        menu.hide();
    };

    QElapsedTimer t;
    t.start();
    w.Text1_MouseDown(2, 0, QPoint());
    std::printf("first right click (items created, menu shown): %lld ms, %lld same-folder items\n",
                static_cast<long long>(t.elapsed()), static_cast<long long>(w.m_samefile.size()));

    constexpr int rounds = 20;
    t.start();
    for (int i = 0; i < rounds; ++i)
        w.Text1_MouseDown(2, 0, QPoint());
    std::printf("later right clicks, menu shown: %.1f ms each\n", double(t.elapsed()) / rounds);

    showMenu = false;
    t.start();
    for (int i = 0; i < rounds; ++i)
        w.Text1_MouseDown(2, 0, QPoint());
    std::printf("later right clicks, menu prepared only: %.1f ms each\n",
                double(t.elapsed()) / rounds);
    showMenu = true;

    // To a small folder and back: the items made for the large folder are hidden, then reused.
    w.LoadDocument(f.path("small/p0.htm"));
    t.start();
    w.Text1_MouseDown(2, 0, QPoint());
    std::printf("to a folder of 3 pages: %lld ms\n", static_cast<long long>(t.elapsed()));
    w.LoadDocument(f.path("site/page0.html"));
    t.start();
    w.Text1_MouseDown(2, 0, QPoint());
    std::printf("back to 10,000 pages: %lld ms\n", static_cast<long long>(t.elapsed()));
    return 0;
}
