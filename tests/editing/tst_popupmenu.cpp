// The pop-up menu of the right-click menus: its place on the screen, one column that scrolls,
// keys, mouse, separators, disabled items, mnemonics and accessibility. On the offscreen
// platform with two screens of known size side by side: 1280 x 1024 and 800 x 600.
#include "editing/MenuGeometry.h"
#include "editing/PopupMenu.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QRect kBig(0, 0, 1280, 1024);
const QRect kSmall(1280, 0, 800, 600);

// A menu of `count` items "page00000.htm" ..., each counting its own triggers in `fired`.
struct PageMenu {
    PopupMenu menu{QStringLiteral("ページ"), nullptr};
    QList<int> fired;
    explicit PageMenu(int count) {
        QList<QAction*> items;
        for (int i = 0; i < count; ++i) {
            QAction* a =
                menu.createItem(QStringLiteral("page%1.htm").arg(i, 5, 10, QLatin1Char('0')));
            QObject::connect(a, &QAction::triggered, &menu, [this, i] { fired << i; });
            items << a;
        }
        menu.insertItems(nullptr, items);
    }
};

// The row of the menu's place on the screen that the pointer at `pos` opens, in global terms.
QRect shownRowGlobal(const PopupMenu& menu, qsizetype row) {
    const QRect local = menu.rowRect(row);
    return local.isEmpty() ? QRect() : local.translated(menu.geometry().topLeft());
}

void pressKey(PopupMenu& menu, Qt::Key key, int times = 1) {
    for (int i = 0; i < times; ++i)
        QTest::keyClick(&menu, key);
}

} // namespace

class TestPopupMenu : public QObject {
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void geometryOnScreen_data();
    void geometryOnScreen();
    void widthFitsWidestCaption();
    void keysReachEveryRow();
    void separatorsAndDisabledItems();
    void mnemonics();
    void mouse();
    void scrollingByMouseReachesLastRow();
    void accessibility();
};

void TestPopupMenu::placement_data() {
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QRect>("placed");
    const QSize small(200, 300);
    QTest::newRow("room right and below") << QPoint(100, 100) << small << QRect(100, 100, 200, 300);
    QTest::newRow("flipped left") << QPoint(1200, 100) << small << QRect(1000, 100, 200, 300);
    QTest::newRow("flipped up") << QPoint(100, 900) << small << QRect(100, 600, 200, 300);
    QTest::newRow("flipped both") << QPoint(1279, 1023) << small << QRect(1079, 723, 200, 300);
    QTest::newRow("too tall: whole height")
        << QPoint(500, 500) << QSize(200, 5000) << QRect(500, 0, 200, 1024);
    QTest::newRow("wider than the screen")
        << QPoint(500, 10) << QSize(3000, 100) << QRect(0, 10, 1280, 100);
    QTest::newRow("no room above either: at the top")
        << QPoint(150, 700) << QSize(200, 800) << QRect(150, 0, 200, 800);
}

void TestPopupMenu::placement() {
    QFETCH(QPoint, pointer);
    QFETCH(QSize, wanted);
    QFETCH(QRect, placed);
    QCOMPARE(menuPlacement(pointer, wanted, kBig), placed);
}

void TestPopupMenu::geometryOnScreen_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("screen");
    for (const int count : {10, 300, 10'000}) {
        for (const auto& [name, pointer, screen] :
             {std::tuple{"top left", QPoint(5, 5), kBig},
              {"middle", QPoint(640, 512), kBig},
              {"bottom right", QPoint(1279, 1023), kBig},
              {"second screen", QPoint(1290, 590), kSmall},
              {"second screen's right edge", QPoint(2079, 10), kSmall}})
            QTest::addRow("%d items, %s", count, name) << count << pointer << screen;
    }
}

// One column that never leaves the screen the pointer is on; the rows that do not fit scroll.
void TestPopupMenu::geometryOnScreen() {
    QFETCH(int, count);
    QFETCH(QPoint, pointer);
    QFETCH(QRect, screen);
    PageMenu pages(count);
    PopupMenu& menu = pages.menu;
    menu.popup(pointer);
    QVERIFY(menu.isVisible());
    const QRect g = menu.geometry();
    QVERIFY2(
        screen.contains(g),
        qPrintable(
            QStringLiteral("%1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())));
    // Ten rows fit on either screen, with the frame and margins the style puts round them;
    // 300 do not.
    const int rowHeight = menu.rowRect(0).height();
    QCOMPARE(menu.scrolls(), count > 10);
    if (menu.scrolls()) {
        QCOMPARE(g.height(), screen.height());
    } else {
        const int chrome = g.height() - count * rowHeight;
        QVERIFY(chrome >= 0 && chrome < 2 * rowHeight);
    }
    QCOMPARE(menu.rowCount(), count);
    // Every row in view lies inside the menu, one under the other, all at one x and width.
    const QRect first = shownRowGlobal(menu, 0);
    QVERIFY(g.contains(first));
    int shown = 0;
    for (qsizetype r = 0; r < menu.rowCount(); ++r) {
        const QRect row = shownRowGlobal(menu, r);
        if (row.isEmpty())
            break;
        ++shown;
        QCOMPARE(row.left(), first.left());
        QCOMPARE(row.width(), first.width());
        QVERIFY(row.top() >= g.top() && row.top() < g.bottom());
        if (r > 0)
            QCOMPARE(row.top(), shownRowGlobal(menu, r - 1).bottom() + 1);
    }
    QVERIFY(shown >= std::min(count, screen.height() / rowHeight - 4));
    QVERIFY(shown <= count);
    // The item at the pointer's corner is where the pointer is, when there is room.
    if (!menu.scrolls() && pointer == QPoint(5, 5))
        QCOMPARE(g.topLeft(), pointer);
}

void TestPopupMenu::widthFitsWidestCaption() {
    PageMenu pages(10'000);
    PopupMenu& menu = pages.menu;
    // Wide characters in one caption among thousands of narrow ones, far from the top.
    const QString wide = QStringLiteral("ＷＩＤＥ日本語のとても長い名前のページ.htm");
    pages.menu.items().at(6'543)->setText(wide);
    pages.menu.items().at(7'000)->setText(QStringLiteral("R&&D &Wide WWWWWWWWWWWW.htm"));
    menu.popup(QPoint(10, 10));
    const QFontMetrics fm(menu.font());
    int widest = 0;
    for (const QAction* a : menu.items())
        widest =
            std::max(widest, fm.boundingRect(QRect(), Qt::TextShowMnemonic, a->text()).width());
    QCOMPARE(menu.captionWidth(), widest);
    QVERIFY(menu.width() > widest);
}

// From no row, every key moves as in a menu; the last of 10,000 rows comes into view.
void TestPopupMenu::keysReachEveryRow() {
    PageMenu pages(10'000);
    PopupMenu& menu = pages.menu;
    menu.popup(QPoint(10, 10));
    QCOMPARE(menu.currentRow(), -1);
    pressKey(menu, Qt::Key_Down);
    QCOMPARE(menu.currentRow(), 0);
    pressKey(menu, Qt::Key_Up); // wraps round
    QCOMPARE(menu.currentRow(), 9'999);
    QVERIFY(!menu.rowRect(9'999).isEmpty());
    QVERIFY(menu.rowRect(9'999).bottom() < menu.height());
    QVERIFY(menu.rowRect(0).isEmpty());
    pressKey(menu, Qt::Key_Down);
    QCOMPARE(menu.currentRow(), 0);
    QCOMPARE(menu.firstShownRow(), 0);
    pressKey(menu, Qt::Key_End);
    QCOMPARE(menu.currentRow(), 9'999);
    pressKey(menu, Qt::Key_Home);
    QCOMPARE(menu.currentRow(), 0);

    // Page Down moves by the rows in view and stops at the last; Page Up back to the first.
    pressKey(menu, Qt::Key_PageDown);
    const qsizetype page = menu.currentRow();
    QVERIFY(page > 10);
    QVERIFY(!menu.rowRect(page).isEmpty());
    qsizetype presses = 1;
    while (menu.currentRow() < 9'999 && presses < 10'000) {
        pressKey(menu, Qt::Key_PageDown);
        ++presses;
        QVERIFY(!menu.rowRect(menu.currentRow()).isEmpty());
    }
    QCOMPARE(menu.currentRow(), 9'999);
    QCOMPARE(presses, (9'999 + page - 1) / page);
    pressKey(menu, Qt::Key_PageDown);
    QCOMPARE(menu.currentRow(), 9'999);
    pressKey(menu, Qt::Key_PageUp, int(presses));
    QCOMPARE(menu.currentRow(), 0);
    QCOMPARE(menu.firstShownRow(), 0);

    pressKey(menu, Qt::Key_Down, 3);
    pressKey(menu, Qt::Key_Tab);
    pressKey(menu, Qt::Key_Backtab);
    pressKey(menu, Qt::Key_End);
    pressKey(menu, Qt::Key_Return);
    QVERIFY(!menu.isVisible());
    QCOMPARE(pages.fired, QList<int>{9'999});
}

void TestPopupMenu::separatorsAndDisabledItems() {
    PopupMenu menu(QStringLiteral("m"), nullptr);
    QAction* a = menu.addItem(QStringLiteral("&Alpha"));
    menu.addSeparator();
    QAction* b = menu.addItem(QStringLiteral("&Beta"));
    b->setEnabled(false);
    QAction* hidden = menu.addItem(QStringLiteral("Hidden"));
    hidden->setVisible(false);
    QAction* c = menu.addItem(QStringLiteral("&Gamma"));
    QAction* sep = menu.addSeparator();
    QAction* d = menu.addItem(QStringLiteral("Delta"));
    QAction* last = menu.addItem(QStringLiteral("Off"));
    last->setEnabled(false);
    menu.popup(QPoint(10, 10));
    QCOMPARE(menu.rowCount(), 7); // the hidden item takes no row
    QCOMPARE(menu.rowOf(hidden), -1);
    // Separators keep their own lower height, and every row shows.
    QVERIFY(menu.rowRect(menu.rowOf(sep)).height() < menu.rowRect(menu.rowOf(c)).height());
    QVERIFY(!menu.scrolls());
    QVERIFY(menu.rowRect(menu.rowOf(last)).bottom() < menu.height());

    // Keys pass over separators, and over disabled items unless the style lets them be
    // highlighted; both ways round.
    const bool disabledToo =
        menu.style()->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled, nullptr, &menu);
    const QList<QAction*> order =
        disabledToo ? QList<QAction*>{a, b, c, d, last, a} : QList<QAction*>{a, c, d, a};
    QList<QAction*> visited;
    for (qsizetype i = 0; i < order.size(); ++i) {
        pressKey(menu, Qt::Key_Down);
        visited << menu.rowItem(menu.currentRow());
    }
    QCOMPARE(visited, order);
    pressKey(menu, Qt::Key_Up);
    QCOMPARE(menu.rowItem(menu.currentRow()), disabledToo ? last : d);
    pressKey(menu, Qt::Key_End);
    QCOMPARE(menu.rowItem(menu.currentRow()), disabledToo ? last : d);

    // A disabled item cannot be chosen by its mnemonic, by Return or by the mouse.
    QSignalSpy triggered(b, &QAction::triggered);
    QTest::keyClick(&menu, Qt::Key_B);
    menu.activateRow(menu.rowOf(b));
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.rowRect(menu.rowOf(b)).center());
    QVERIFY(menu.isVisible());
    QCOMPARE(triggered.count(), 0);
    // A click on a separator closes the menu and chooses nothing.
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.rowRect(menu.rowOf(sep)).center());
    QVERIFY(!menu.isVisible());
}

void TestPopupMenu::mnemonics() {
    PopupMenu menu(QStringLiteral("m"), nullptr);
    QAction* cut = menu.addItem(QStringLiteral("切り取り(&T)"));
    QAction* first = menu.addItem(QStringLiteral("&Xa"));
    QAction* amp = menu.addItem(QStringLiteral("R&&D"));
    QAction* second = menu.addItem(QStringLiteral("x&X"));
    QSignalSpy cutSpy(cut, &QAction::triggered);
    QSignalSpy firstSpy(first, &QAction::triggered);
    QSignalSpy ampSpy(amp, &QAction::triggered);
    QCOMPARE(captionMnemonic(amp->text()), QChar());
    QCOMPARE(shownCaption(amp->text()), QStringLiteral("R&D"));

    // Two items share "X": each press moves to the next of them, choosing none.
    menu.popup(QPoint(10, 10));
    QTest::keyClick(&menu, Qt::Key_X);
    QCOMPARE(menu.rowItem(menu.currentRow()), first);
    QTest::keyClick(&menu, Qt::Key_X, Qt::ShiftModifier);
    QCOMPARE(menu.rowItem(menu.currentRow()), second);
    QTest::keyClick(&menu, Qt::Key_X);
    QCOMPARE(menu.rowItem(menu.currentRow()), first);
    QTest::keyClick(&menu, Qt::Key_D);                      // "&&" marks nothing
    QTest::keyClick(&menu, Qt::Key_T, Qt::ControlModifier); // not a plain letter
    QVERIFY(menu.isVisible());
    QCOMPARE(firstSpy.count() + ampSpy.count() + cutSpy.count(), 0);
    // A plain letter of one item chooses it, in either case, and closes the menu.
    QTest::keyClick(&menu, Qt::Key_T);
    QVERIFY(!menu.isVisible());
    QCOMPARE(cutSpy.count(), 1);

    menu.popup(QPoint(10, 10));
    QTest::keyClick(&menu, Qt::Key_Escape);
    QVERIFY(!menu.isVisible());
    QCOMPARE(cutSpy.count() + firstSpy.count(), 1);
}

void TestPopupMenu::mouse() {
    PageMenu pages(20);
    PopupMenu& menu = pages.menu;
    menu.popup(QPoint(100, 100));
    // The release of the button that opened the menu, where it opened, chooses nothing.
    QTest::mouseRelease(&menu, Qt::RightButton, {}, QPoint(1, 1));
    QVERIFY(menu.isVisible());
    // The pointer moving over the rows highlights them; a click chooses.
    const QPoint third = menu.rowRect(3).center();
    QTest::mouseMove(&menu, third);
    QTRY_COMPARE(menu.currentRow(), 3);
    QTest::mouseClick(&menu, Qt::LeftButton, {}, third);
    QVERIFY(!menu.isVisible());
    QCOMPARE(pages.fired, QList<int>{3});

    // The button held from the opening press, released over an item, chooses it.
    menu.popup(QPoint(100, 100));
    const QPoint fifth = menu.rowRect(5).center();
    QTest::mouseMove(&menu, fifth);
    QMouseEvent drag(QEvent::MouseMove, fifth, menu.mapToGlobal(fifth), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&menu, &drag);
    QTest::mouseRelease(&menu, Qt::RightButton, {}, fifth);
    QVERIFY(!menu.isVisible());
    QCOMPARE(pages.fired, (QList<int>{3, 5}));
}

void TestPopupMenu::scrollingByMouseReachesLastRow() {
    PageMenu pages(80); // a little more than a screen
    PopupMenu& menu = pages.menu;
    menu.popup(QPoint(10, 10));
    QVERIFY(menu.scrolls());
    // The wheel moves the rows by the lines the desktop sets per step.
    QTest::mouseMove(&menu, menu.rowRect(2).center());
    const QPoint at = menu.rowRect(2).center();
    QWheelEvent down(at, menu.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&menu, &down);
    QCOMPARE(menu.firstShownRow(), qsizetype(QApplication::wheelScrollLines()));
    QWheelEvent up(at, menu.mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&menu, &up);
    QCOMPARE(menu.firstShownRow(), 0);

    // A click on the lower arrow moves one row; the pointer resting on it goes on to the end.
    const int frame = menu.style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, &menu);
    const int arrowHeight =
        menu.style()->pixelMetric(QStyle::PM_MenuScrollerHeight, nullptr, &menu);
    const QPoint arrow(menu.width() / 2, menu.height() - frame - arrowHeight / 2 - 1);
    QTest::mouseClick(&menu, Qt::LeftButton, {}, arrow);
    QCOMPARE(menu.firstShownRow(), 1);
    QTest::mouseMove(&menu, arrow);
    const qsizetype last = menu.rowCount() - 1;
    QTRY_VERIFY_WITH_TIMEOUT(!menu.rowRect(last).isEmpty() &&
                                 menu.rowRect(last).bottom() < menu.height() - frame - arrowHeight,
                             60'000);
    QTest::mouseMove(&menu, menu.rowRect(last).center());
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.rowRect(last).center());
    QCOMPARE(pages.fired, QList<int>{int(last)});
}

void TestPopupMenu::accessibility() {
    PopupMenu menu(QStringLiteral("右クリック&1"), nullptr);
    menu.addItem(QStringLiteral("張り付け(&P)"));
    menu.addSeparator();
    QAction* off = menu.addItem(QStringLiteral("削除(&D)"));
    off->setEnabled(false);
    QAction* gone = menu.addItem(QStringLiteral("hidden"));
    gone->setVisible(false);
    QAction* paste = menu.items().first();
    QSignalSpy pasted(paste, &QAction::triggered);
    menu.popup(QPoint(10, 10));

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&menu);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::PopupMenu);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("右クリック1"));
    QCOMPARE(iface->childCount(), 3);
    const QList<QAccessible::Role> roles{QAccessible::MenuItem, QAccessible::Separator,
                                         QAccessible::MenuItem};
    const QStringList names{"張り付け(P)", "", "削除(D)"};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* child = iface->child(i);
        QVERIFY(child);
        QCOMPARE(child->role(), roles[i]);
        QCOMPARE(child->text(QAccessible::Name), names[i]);
        QCOMPARE(child->parent(), iface);
        QCOMPARE(iface->indexOfChild(child), i);
        QCOMPARE(iface->child(i), child); // one interface per item
        QVERIFY(!child->rect().isEmpty());
    }
    QVERIFY(iface->child(2)->state().disabled);
    QVERIFY(!iface->child(0)->state().disabled);
    QCOMPARE(iface->child(0)->text(QAccessible::Accelerator), QStringLiteral("P"));

    pressKey(menu, Qt::Key_Down);
    QCOMPARE(iface->focusChild(), iface->child(0));
    QVERIFY(iface->child(0)->state().focused);
    QAccessibleActionInterface* action = iface->child(0)->actionInterface();
    QVERIFY(action);
    QVERIFY(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
    action->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(pasted.count(), 1);
    QVERIFY(!menu.isVisible());
}

int main(int argc, char* argv[]) {
    // Two screens of known size, side by side.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [
        {"name": "big", "x": 0, "y": 0, "width": 1280, "height": 1024,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "small", "x": 1280, "y": 0, "width": 800, "height": 600,
         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.toLocal8Bit());
    QApplication app(argc, argv);
    TestPopupMenu test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_popupmenu.moc"
