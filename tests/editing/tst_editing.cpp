// The edit menu, the clipboard commands, favourite files, same-folder pages and the
// right-click menus.
#include "app/StoredSettings.h"
#include "editbox/EditBox.h"
#include "editing/SameFolder.h"
#include "support/MainWindowFixture.h"
#include "support/MessageChecks.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QtTest>

using namespace platform::mb;

namespace {

// A surrogate half has no form in any code page: every write of it fails.
const QString kUnwritable = QStringLiteral("bad ") + QChar(0xD800);

// The pointers are the addresses of the menus handed to showPopup. The menus are not owned here,
// and the tests compare the pointers with RightClick1 and RightClick2 of the window.
struct Popups {
    QList<QMenu*> shown;
};

// Records the menus instead of running them.
void recordPopups(Form1& w, Popups& popups) {
    // The lambda keeps a reference, so popups must stay alive as long as the window can show a
    // menu. It returns at once, which lets the test go on and trigger the items itself.
    w.showPopup = [&popups](QMenu& menu) { popups.shown.append(&menu); };
}

void rightClick(Form1& w) {
    // Button 2 is the right one, against 1 for left and 4 for middle in
    // otherButtonsDoNothing_data. The handler is called directly, so no real mouse event is
    // needed.
    w.Text1_MouseDown(2, 0, QPoint(5, 5));
}

// A menu item's caption as the menu shows it: "&&" is an "&", a single "&" only underlines
// the character after it.
QString shownCaption(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Steps over the marker so that the next line adds the character behind it: "R&&D" gives
        // "R&D" and "&File" gives "File". An "&" at the very end has nothing behind it and is
        // kept.
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        out += text.at(i);
    }
    return out;
}

// The shown captions of the visible items of an item array, in menu order.
QStringList visibleCaptions(const QMenu& menu, const QList<QAction*>& items) {
    QStringList out;
    // The order comes from the menu, not from items, so a wrongly inserted item shows up in the
    // result. The filter is needed because favourites and same-folder pages sit in the same menu.
    for (QAction* a : menu.actions())
        if (items.contains(a) && a->isVisible())
            out << shownCaption(a->text());
    return out;
}

// Takes a copy, so the caller's list keeps its order. The sort is by code unit, with upper-case
// letters before lower-case ones, unlike the order of the menu.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

} // namespace

// Qt Test runs a slot once for each row of its "_data" partner. Each test that needs a window
// builds its own MainWindowFixture, so files, clipboard and queued answers do not carry over from
// one row to the next.
class TestEditing : public QObject {
    Q_OBJECT
private slots:
    void parseAndJoin_data();
    void parseAndJoin();
    void joinLeavesOutUnstorable_data();
    void joinLeavesOutUnstorable();
    void favouritesSurviveRestart();
    void addAndRemove();

    void editMenuFlags_data();
    void editMenuFlags();
    void undoOnceThenNotice();
    void clipboardCommands_data();
    void clipboardCommands();

    void otherButtonsDoNothing_data();
    void otherButtonsDoNothing();
    void rightClickWithSelection_data();
    void rightClickWithSelection();
    void favouriteItems_data();
    void favouriteItems();
    void sixFavouritesCreateItemsOnce();
    void unchangedRightClickLeavesItemsAlone();
    void sameFolderOrder_data();
    void sameFolderOrder();
    void sameFolderAfterLargerFolder();
    void sameFolderUnnamedAndEmpty();
    void sameFolderRelativeName();

    void openFavourite_data();
    void openFavourite();
    void favouriteByOtherNameOpensRealFile_data();
    void favouriteByOtherNameOpensRealFile();
    void missingFavouriteIsRemovedQuietly();
    void unreadablePageShowsReadFailure();
    void openSameFolderPage();
    void ampersandInNamesOpensThePage();
};

// ---- favourites: stored form ---------------------------------------------------------

void TestEditing::parseAndJoin_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("entries"); // entries 1..N
    QTest::addColumn<QString>("joined");
    // An empty list is held as one blank entry and stored as ",". Parsing "," gives that one blank
    // entry again, so the form is stable over repeated loading and saving.
    QTest::newRow("empty") << "" << QStringList{""} << ",";
    QTest::newRow("one comma") << "," << QStringList{""} << ",";
    QTest::newRow("two paths") << "C:\\www\\index.htm,D:\\a.html,"
                               << QStringList{"C:\\www\\index.htm", "D:\\a.html"}
                               << "C:\\www\\index.htm,D:\\a.html,";
    // The parse keeps the blank in its place, but the join drops it. After a save and a reload "b"
    // therefore moves from entry 3 to entry 2.
    QTest::newRow("blank between") << "a,,b," << QStringList{"a", "", "b"} << "a,b,";
    // A comma ends an entry instead of separating two, so "b" without one is dropped. In the next
    // row the same rule leaves nothing, which gives the single blank entry.
    QTest::newRow("text after the last comma") << "a,b" << QStringList{"a"} << "a,";
    QTest::newRow("no comma") << "a" << QStringList{""} << ",";
}

void TestEditing::parseAndJoin() {
    QFETCH(QString, stored);
    QFETCH(QStringList, entries);
    QFETCH(QString, joined);
    const QStringList list = ParseFavorites(stored);
    // Index 0 is not a favourite, so the list is one longer than the expected entries and the
    // comparison starts at index 1. What index 0 holds is not checked.
    QCOMPARE(list.size(), entries.size() + 1);
    QCOMPARE(list.mid(1), entries);
    QCOMPARE(JoinFavorites(list), joined);
}

void TestEditing::joinLeavesOutUnstorable_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("joined");
    // A comma inside a path would end the entry early: "/x,y" would come back as "/x" and "y".
    // Such a path is left out whole, and its neighbours are still stored.
    QTest::newRow("comma") << QStringList{"/a", "/x,y", "/b"} << "/a,/b,";
    // The stored list is a single line of Data.ini, so a line break inside a path would cut the
    // value short.
    QTest::newRow("line feed") << QStringList{"/a\n/b", "/c"} << "/c,";
    QTest::newRow("carriage return") << QStringList{"/c", "/a\r"} << "/c,";
    QTest::newRow("nothing storable") << QStringList{"x,", ""} << ",";
}

void TestEditing::joinLeavesOutUnstorable() {
    QFETCH(QStringList, entries);
    QFETCH(QString, joined);
    // The blank string takes index 0, which does not count as a favourite. Without it the first
    // path of the row would land there.
    QCOMPARE(JoinFavorites(QStringList{QString()} + entries), joined);
}

void TestEditing::favouritesSurviveRestart() {
    MainWindowFixture f;
    f.writeFile("a.html", "a\r\n");
    Form1& w = f.start(f.path("a.html"));
    // The same page is added twice on purpose: duplicates are kept in the list, in Data.ini and
    // after the restart.
    w.m_addusefile_click();
    w.m_addusefile_click();
    QVERIFY(f.close());
    QVERIFY(f.readFile("Data.ini")
                .contains("usefile=" + f.path("a.html").toUtf8() + "," + f.path("a.html").toUtf8() +
                          ","));
    // The second start uses the same fixture and so the same home folder, which is how the stored
    // list reaches the new window.
    Form1& again = f.start();
    // The comma at the end of the stored value must not turn into a further blank entry.
    QCOMPARE(again.UseFiles, (QStringList{"", f.path("a.html"), f.path("a.html")}));
}

void TestEditing::addAndRemove() {
    MainWindowFixture f;
    Form1& w = f.start();
    w.m_addusefile_click(); // unnamed: nothing is added
    QCOMPARE(w.UseFiles, (QStringList{"", ""}));
    // Names and list are set directly and no such files are written: removing and adding compare
    // names only and do not look at the disk.
    w.UseFiles = {"", "/w/A.htm", "/w/a.htm", "/w/a.htm"};
    w.TextFileName = "/w/a.htm";
    w.m_delusefile_Click();
    // Both equal entries are blanked in place; the one differing in case stays.
    QCOMPARE(w.UseFiles, (QStringList{"", "/w/A.htm", "", ""}));
    w.m_addusefile_click();
    // The blank places are not filled again. The new entry goes to the end as number 4, and the
    // entries before it keep their numbers.
    QCOMPARE(w.UseFiles, (QStringList{"", "/w/A.htm", "", "", "/w/a.htm"}));
}

// ---- edit menu ---------------------------------------------------------------------------

void TestEditing::editMenuFlags_data() {
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("moto");
    QTest::addColumn<bool>("cutCopyDel");
    QTest::addColumn<bool>("paste");
    // The three inputs are independent: a selection decides cut, copy and delete, clipboard text
    // decides paste, and an edit decides undo. The rows switch each one on alone and then all
    // together.
    QTest::newRow("nothing") << false << "" << false << false << false << false;
    QTest::newRow("selection") << true << "" << false << false << true << false;
    QTest::newRow("clipboard") << false << "x" << false << false << false << true;
    QTest::newRow("edit to undo") << false << "" << true << true << false << false;
    QTest::newRow("all") << true << "x" << true << true << true << true;
}

void TestEditing::editMenuFlags() {
    QFETCH(bool, selected);
    QFETCH(QString, clipboard);
    QFETCH(bool, edited);
    QFETCH(bool, moto);
    QFETCH(bool, cutCopyDel);
    QFETCH(bool, paste);
    MainWindowFixture f;
    Form1& w = f.start();
    w.Text1->setText("hello world");
    // Setting the whole text leaves nothing to undo, as the rows without an edit show. Only the
    // replacement through setSelText gives the undo item something to take back.
    if (edited) {
        w.Text1->setSelStart(0);
        w.Text1->setSelText("> ");
    }
    w.Text1->setSelStart(2);
    // Setting the length to 0 also clears whatever selection the edit above may have left, so the
    // flags depend on the row alone.
    w.Text1->setSelLength(selected ? 3 : 0);
    f.clipboard.content = clipboard;
    // The flags come from the state, not from what they were before.
    for (QAction* a : {w.m_moto, w.m_cut, w.m_copy, w.m_paste, w.m_del})
        a->setEnabled(!a->isEnabled());
    w.m_hensyu_click();
    QCOMPARE(w.m_moto->isEnabled(), moto);
    QCOMPARE(w.m_cut->isEnabled(), cutCopyDel);
    QCOMPARE(w.m_copy->isEnabled(), cutCopyDel);
    QCOMPARE(w.m_del->isEnabled(), cutCopyDel);
    QCOMPARE(w.m_paste->isEnabled(), paste);
}

void TestEditing::undoOnceThenNotice() {
    MainWindowFixture f;
    f.writeFile("p.html", "abc\r\n");
    Form1& w = f.start(f.path("p.html"));
    // Position 3 is after "abc" and before the CR LF, so the text becomes "abcx\r\n" until the
    // undo.
    w.Text1->setSelStart(3);
    w.Text1->setSelText("x");
    w.m_moto_Click();
    QCOMPARE(w.Text1->text(), QStringLiteral("abc\r\n"));
    QCOMPARE(w.Status, QStringLiteral("*")); // back as saved, still marked modified
    QVERIFY(f.messages.asked.isEmpty());

    w.m_hensyu_click();
    QVERIFY(!w.m_moto->isEnabled());
    w.m_moto_Click(); // the undo itself cannot be taken back
    QCOMPARE(w.Text1->text(), QStringLiteral("abc\r\n"));
    // The handler is called directly and so runs even though its menu item is disabled. It must
    // answer with the notice and leave the text alone. The earlier undo showed no message, hence
    // exactly one.
    QCOMPARE(f.messages.asked.size(), 1);
    VERIFY_MESSAGE(f.messages.asked[0], QStringLiteral("UNDO処理不可"), QStringLiteral("Marlune"),
                   IconInformation + Ok);
}

void TestEditing::clipboardCommands_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("clipIn");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clipOut");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("modified");
    const QString t = "one\r\ntwo\r\n";
    // CR and LF count as one position each. Four characters from position 3 of "one\r\ntwo\r\n"
    // are "\r\ntw", so the cut joins the two lines into "oneo".
    for (const char* cut : {"cut", "cut2"})
        QTest::newRow(cut) << cut << 3 << 4 << "old"
                           << "oneo\r\n"
                           << "\r\ntw" << 3 << true;
    // Copying leaves the selection, the text and the modified mark as they were. The caret column
    // holds the end of the selection, 0 + 3 = 3.
    for (const char* copy : {"copy", "copy2"})
        QTest::newRow(copy) << copy << 0 << 3 << "old" << t << "one" << 3 << false;
    // Deleting "ne" at position 1 must leave the clipboard alone, which is the difference from a
    // cut.
    for (const char* del : {"del", "del2"})
        QTest::newRow(del) << del << 1 << 2 << "old"
                           << "o\r\ntwo\r\n"
                           << "old" << 1 << true;
    for (const char* paste : {"paste", "paste2", "paste3"}) {
        // "two" starts at position 5, after three letters, CR and LF. The pasted text replaces it
        // and the caret ends behind it, at 5 + 3 = 8.
        QTest::newRow(qPrintable(QString(paste) + " over selection")) << paste << 5 << 3 << "TWO"
                                                                      << "one\r\nTWO\r\n"
                                                                      << "TWO" << 8 << true;
        // The pasted "a\r\nb" is four characters long, so the caret moves from 3 to 7. Its line
        // break is taken over as it is.
        QTest::newRow(qPrintable(QString(paste) + " line breaks at caret"))
            << paste << 3 << 0 << "a\r\nb"
            << "onea\r\nb\r\ntwo\r\n"
            << "a\r\nb" << 7 << true;
    }
}

void TestEditing::clipboardCommands() {
    QFETCH(QString, command);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, clipIn);
    QFETCH(QString, text);
    QFETCH(QString, clipOut);
    QFETCH(int, caret);
    QFETCH(bool, modified);
    // Each command name used in the data rows needs an entry here: QMap::value returns a null
    // member pointer for an unknown key, and calling through it is undefined.
    const QMap<QString, void (Form1::*)()> commands{
        {"cut", &Form1::m_cut_Click},       {"cut2", &Form1::m_cut2_click},
        {"copy", &Form1::m_copy_Click},     {"copy2", &Form1::m_copy2_click},
        {"del", &Form1::m_del_Click},       {"del2", &Form1::m_del2_click},
        {"paste", &Form1::m_paste_Click},   {"paste2", &Form1::m_paste2_Click},
        {"paste3", &Form1::m_paste3_click},
    };
    MainWindowFixture f;
    f.writeFile("p.html", "one\r\ntwo\r\n");
    Form1& w = f.start(f.path("p.html"));
    f.clipboard.content = clipIn;
    w.Text1->setSelStart(start);
    w.Text1->setSelLength(length);
    (w.*commands.value(command))();
    QCOMPARE(w.Text1->text(), text);
    QCOMPARE(f.clipboard.content, clipOut);
    // Start plus length is the end of the selection. With nothing selected it is the caret itself,
    // so one column serves both cases.
    QCOMPARE(w.Text1->selStart() + w.Text1->selLength(), caret);
    // The unmodified mark is a single space, not an empty string.
    QCOMPARE(w.Status, modified ? QStringLiteral("*") : QStringLiteral(" "));
}

// ---- right-click menus ---------------------------------------------------------------------

void TestEditing::otherButtonsDoNothing_data() {
    QTest::addColumn<int>("button");
    QTest::newRow("left") << 1;
    QTest::newRow("middle") << 4;
}

void TestEditing::otherButtonsDoNothing() {
    QFETCH(int, button);
    MainWindowFixture f;
    Form1& w = f.start();
    Popups popups;
    recordPopups(w, popups);
    w.m_paste2->setEnabled(false);
    w.Text1_MouseDown(button, 0, QPoint(1, 1));
    QVERIFY(popups.shown.isEmpty());
    QVERIFY(!w.m_paste2->isEnabled());
}

void TestEditing::rightClickWithSelection_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("clipboard text") << "x";
    QTest::newRow("empty clipboard") << "";
}

void TestEditing::rightClickWithSelection() {
    QFETCH(QString, clipboard);
    MainWindowFixture f;
    Form1& w = f.start();
    Popups popups;
    recordPopups(w, popups);
    f.clipboard.content = clipboard;
    w.Text1->setText("<b>bold</b>");
    // All flags start off, so an item found enabled later was enabled by the click and not by the
    // start-up state.
    for (QAction* a : {w.m_cut2, w.m_copy2, w.m_del2, w.m_paste3, w.m_paste2})
        a->setEnabled(false);

    // Characters 3 to 6 of "<b>bold</b>" are the word between the tags.
    w.Text1->setSelStart(3);
    w.Text1->setSelLength(4);
    rightClick(w);
    // The selection decides the menu: RightClick2 with one, RightClick1 without. Each menu has its
    // own paste item, so m_paste3 is checked here and m_paste2 after the selection is gone.
    QCOMPARE(popups.shown, QList<QMenu*>{w.RightClick2});
    QVERIFY(w.m_cut2->isEnabled() && w.m_copy2->isEnabled() && w.m_del2->isEnabled());
    QVERIFY(w.m_addcommand->isEnabled());
    QCOMPARE(w.m_paste3->isEnabled(), !clipboard.isEmpty());
    QCOMPARE(w.Text1->selText(), QStringLiteral("bold")); // the click keeps the selection

    w.Text1->setSelLength(0);
    rightClick(w);
    QCOMPARE(popups.shown.last(), w.RightClick1);
    QCOMPARE(w.m_paste2->isEnabled(), !clipboard.isEmpty());
}

void TestEditing::favouriteItems_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("shown");
    // A list without favourites still holds one blank entry, the form ParseFavorites returns for
    // an empty value.
    QTest::newRow("none") << QStringList{""} << QStringList{};
    QTest::newRow("one") << QStringList{"/w/a.htm"} << QStringList{"/w/a.htm"};
    // Entry 2 is blank, as removing a favourite leaves it, and entry 3 is exactly "File". Both are
    // hidden, and the items around them must not shift to the wrong path.
    QTest::newRow("removed and File hidden")
        << QStringList{"/w/a.htm", "", "File", "/w/b.htm"} << QStringList{"/w/a.htm", "/w/b.htm"};
    // Only the whole word "File" is hidden, so "&File" and "File&" must appear. The item text
    // needs its "&" doubled, or the menu would take it as a shortcut marker and show "File".
    QTest::newRow("& is no shortcut marker") << QStringList{"/w/R&D/a.htm", "&File", "File&"}
                                             << QStringList{"/w/R&D/a.htm", "&File", "File&"};
}

void TestEditing::favouriteItems() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, shown);
    MainWindowFixture f;
    Form1& w = f.start();
    Popups popups;
    recordPopups(w, popups);
    w.UseFiles = QStringList{QString()} + entries;
    rightClick(w);
    QCOMPARE(popups.shown, QList<QMenu*>{w.RightClick1});
    QCOMPARE(visibleCaptions(*w.RightClick1, w.m_usefile), shown);
    // Index 0 is counted too, so four favourites give five items. No row has more than four
    // entries, so no item may be created.
    QCOMPARE(w.m_usefile.size(), 5); // the layout's four items suffice
    QVERIFY(w.sep7->isVisible() && w.sep9->isVisible());
    QVERIFY(w.m_addusefile->isVisible() && w.m_delusefile->isVisible());
    // The three separators show as laid out, each its own line, even side by side.
    QList<QRect> lines;
    for (QAction* a : w.RightClick1->actions())
        if (a->isSeparator())
            lines << w.RightClick1->actionGeometry(a);
    // With no favourites shown and an unnamed document the separators become neighbours. QMenu by
    // default folds neighbouring separators into one and gives the others an empty rectangle,
    // which the checks below would catch.
    QCOMPARE(lines.size(), 3);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QVERIFY(!lines[i].isEmpty());
        if (i > 0)
            QVERIFY(lines[i].top() >= lines[i - 1].bottom());
    }
}

void TestEditing::sixFavouritesCreateItemsOnce() {
    MainWindowFixture f;
    Form1& w = f.start();
    Popups popups;
    recordPopups(w, popups);
    QStringList six;
    for (int i = 1; i <= 6; ++i)
        six << QStringLiteral("/w/%1.htm").arg(i);
    w.UseFiles = QStringList{QString()} + six;
    rightClick(w);
    // The items run from index 0 to 6. Those for entries 5 and 6 are created by this right click.
    QCOMPARE(w.m_usefile.size(), 7);
    QCOMPARE(visibleCaptions(*w.RightClick1, w.m_usefile), six);
    // The new items sit after item 4 and before the separator.
    const QList<QAction*> actions = w.RightClick1->actions();
    QCOMPARE(actions.indexOf(w.m_usefile[5]), actions.indexOf(w.m_usefile[4]) + 1);
    QCOMPARE(actions.indexOf(w.m_usefile[6]), actions.indexOf(w.sep7) - 1);

    // Kept to prove that the item is reused: a removed favourite hides its item, and neither
    // deletes it nor makes a new one.
    QAction* fifth = w.m_usefile[5];
    w.RemoveFavorite("/w/5.htm");
    rightClick(w);
    QCOMPARE(w.m_usefile.size(), 7);
    QCOMPARE(w.m_usefile[5], fifth);
    // The plain list counts from 0 and the entries from 1, so "/w/5.htm" is index 4 here and entry
    // 5 in the window.
    six.removeAt(4);
    QCOMPARE(visibleCaptions(*w.RightClick1, w.m_usefile), six);
}

// A right click with nothing changed since the last one changes no item: a changed item makes
// the menu lay out all of its items again, which takes long with thousands of pages.
void TestEditing::unchangedRightClickLeavesItemsAlone() {
    MainWindowFixture f;
    QDir(f.home.path()).mkdir("site");
    f.writeFile("site/a.htm", "a\r\n");
    f.writeFile("site/b.htm", "b\r\n");
    Form1& w = f.start(f.path("site/a.htm"));
    Popups popups;
    recordPopups(w, popups);
    // Blank entries, a "File", a real page and a path without a file are mixed, so the second
    // click meets hidden and visible items. Six entries also need more than the four items of the
    // layout.
    w.UseFiles = {"", "", f.path("site/b.htm"), "File", "", "/w/x.htm", ""};
    // The first click brings the items up to date and may change them. The counter is therefore
    // installed only afterwards.
    rightClick(w);
    struct ChangeCounter : QObject {
        int changes = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            // Qt sends a menu these events when one of its actions is changed, added or removed.
            // Returning false lets the menu handle them as usual.
            if (event->type() == QEvent::ActionChanged || event->type() == QEvent::ActionAdded ||
                event->type() == QEvent::ActionRemoved)
                ++changes;
            return false;
        }
    } counter;
    w.RightClick1->installEventFilter(&counter);
    rightClick(w);
    QCOMPARE(counter.changes, 0);
    // The count of zero means little if the items are wrong, so the captions are checked as well.
    QCOMPARE(visibleCaptions(*w.RightClick1, w.m_usefile),
             (QStringList{f.path("site/b.htm"), "/w/x.htm"}));
    QCOMPARE(visibleCaptions(*w.RightClick1, w.m_samefile), (QStringList{"a.htm", "b.htm"}));
    w.RightClick1->removeEventFilter(&counter);
}

void TestEditing::sameFolderOrder_data() {
    QTest::addColumn<QStringList>("listed"); // as the folder returns them
    QTest::addColumn<QStringList>("shown");
    // Names are compared in upper case: "B.HTML" comes before "B2.HTM" because "." (0x2E) is below
    // "2" (0x32).
    QTest::newRow("letter case ignored")
        << QStringList{"b.html", "a.htm", "x&y.htm", "page.htm", "c.HTM", "B2.htm"}
        << QStringList{"a.htm", "b.html", "B2.htm", "c.HTM", "page.htm", "x&y.htm"};
    // Upper-case forms: "_" (0x5F) sorts after "Z" (0x5A), although before "z".
    QTest::newRow("upper-case forms compared")
        << QStringList{"_u.htm", "z.htm", "Y.htm"} << QStringList{"Y.htm", "z.htm", "_u.htm"};
    // Both names have the same upper-case form, so the tie is settled by the names themselves: "A"
    // (0x41) comes before "a" (0x61). The result then does not depend on the order the folder
    // returned.
    QTest::newRow("equal but for case: by own units")
        << QStringList{"a.htm", "A.htm"} << QStringList{"A.htm", "a.htm"};
    // "A.HTM" is the beginning of "A.HTML" and so comes first. "AB.HTM" follows both, as "." is
    // below "B".
    QTest::newRow("prefix first") << QStringList{"ab.htm", "a.htm", "a.html"}
                                  << QStringList{"a.htm", "a.html", "ab.htm"};
    QTest::newRow("none") << QStringList{} << QStringList{};
}

void TestEditing::sameFolderOrder() {
    QFETCH(QStringList, listed);
    QFETCH(QStringList, shown);
    QStringList names = listed;
    sortSameFolderNames(names);
    QCOMPARE(names, shown);
}

void TestEditing::sameFolderAfterLargerFolder() {
    MainWindowFixture f;
    QDir home(f.home.path());
    home.mkdir("big");
    home.mkdir("small");
    // Ten pages come first so that the smaller folder later has fewer pages than there are items.
    // The surplus items must be hidden, or pages of the old folder would still be offered.
    for (int i = 0; i < 10; ++i)
        f.writeFile(QStringLiteral("big/p%1.htm").arg(i), "x\r\n");
    f.writeFile("small/a.htm", "a\r\n");
    f.writeFile("small/b.html", "b\r\n");
    f.writeFile("small/c.HTM", "c\r\n");
    // These three must not be listed: a file with another extension, a hidden page, and a folder
    // whose name ends like a page. "c.HTM" above is listed, as the case of the extension does not
    // matter.
    f.writeFile("small/notes.txt", "n\r\n");
    f.writeFile("small/.hidden.htm", "h\r\n");
    home.mkdir("small/dir.htm");
    Form1& w = f.start(f.path("big/p0.htm"));
    Popups popups;
    recordPopups(w, popups);
    rightClick(w);
    QCOMPARE(visibleCaptions(*w.RightClick1, w.m_samefile).size(), 10);
    QCOMPARE(w.NowDir, f.path("big/"));

    // Loading alone is not checked for the menu: the folder and its items are compared only after
    // the next right click.
    QVERIFY(w.LoadDocument(f.path("small/a.htm")));
    rightClick(w);
    QCOMPARE(w.NowDir, f.path("small/"));
    QCOMPARE(visibleCaptions(*w.RightClick1, w.m_samefile),
             (QStringList{"a.htm", "b.html", "c.HTM"}));
    // The section sits between its two separators.
    const QList<QAction*> actions = w.RightClick1->actions();
    // The loop also covers the hidden surplus items. An item missing from the menu would have
    // index -1 and fail the first check.
    for (QAction* item : w.m_samefile) {
        QVERIFY(actions.indexOf(item) > actions.indexOf(w.sep7));
        QVERIFY(actions.indexOf(item) < actions.indexOf(w.sep9));
    }
}

void TestEditing::sameFolderUnnamedAndEmpty() {
    MainWindowFixture f;
    QDir(f.home.path()).mkdir("site");
    QDir(f.home.path()).mkdir("plain");
    f.writeFile("site/a.htm", "a\r\n");
    f.writeFile("site/b.htm", "b\r\n");
    f.writeFile("plain/readme.txt", "r\r\n");
    Form1& w = f.start(f.path("site/a.htm"));
    Popups popups;
    recordPopups(w, popups);
    rightClick(w);
    QCOMPARE(visibleCaptions(*w.RightClick1, w.m_samefile).size(), 2);

    w.m_new_Click();
    rightClick(w);
    QVERIFY(visibleCaptions(*w.RightClick1, w.m_samefile).isEmpty());
    QCOMPARE(w.NowDir, f.path("site/")); // kept from the named document

    // This document has a name and a folder, but the folder holds no page, so the list is empty
    // for another reason than with the new document above.
    QVERIFY(w.LoadDocument(f.path("plain/readme.txt")));
    rightClick(w);
    QVERIFY(visibleCaptions(*w.RightClick1, w.m_samefile).isEmpty());
}

void TestEditing::sameFolderRelativeName() {
    MainWindowFixture f;
    f.writeFile("here.htm", "here\r\n");
    f.writeFile("there.htm", "there\r\n");
    // The current folder belongs to the whole process, so it is remembered here and set back at
    // the end for the tests that follow.
    const QString before = QDir::currentPath();
    QDir::setCurrent(f.home.path());
    // A name without a folder: the start-up argument is made absolute, so set it directly.
    Form1& w = f.start();
    QVERIFY(w.LoadDocument("here.htm"));
    Popups popups;
    recordPopups(w, popups);
    rightClick(w);
    // A name without a folder gives an empty NowDir, and the pages are then looked up in the
    // current folder.
    QCOMPARE(w.NowDir, QString());
    QCOMPARE(sorted(visibleCaptions(*w.RightClick1, w.m_samefile)),
             (QStringList{"here.htm", "there.htm"}));
    const qsizetype there = w.m_samefile[0]->text() == "there.htm" ? 0 : 1;
    w.m_samefile[there]->trigger();
    // The page is opened under its bare name. No folder is put in front of it, just as for the
    // first document.
    QCOMPARE(w.TextFileName, QStringLiteral("there.htm"));
    QCOMPARE(w.Text1->text(), QStringLiteral("there\r\n"));
    QDir::setCurrent(before);
}

// ---- opening another page -------------------------------------------------------------------

void TestEditing::openFavourite_data() {
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("edit");   // typed into the document; "" for none
    QTest::addColumn<int>("answer");     // to the question, 0 when none is expected
    QTest::addColumn<QString>("saveAs"); // chosen in the Save As dialog, "" for cancel
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("failure");    // first line of the failure message, "" for none
    QTest::addColumn<QByteArray>("ownFile"); // doc.html afterwards
    QTest::addColumn<QByteArray>("savedAs"); // saved.html afterwards

    const QByteArray old = "old\r\n";
    QTest::newRow("named clean") << true << "" << 0 << "" << true << "" << old << QByteArray();
    QTest::newRow("unnamed clean")
        << false << "" << 0 << "" << true << "" << QByteArray() << QByteArray();
    // The typed "new" has no line end, and the file is written as "new\r\n": saving completes the
    // last line.
    QTest::newRow("named modified is saved silently")
        << true << "new" << 0 << "" << true << "" << QByteArray("new\r\n") << QByteArray();
    // A failed save must stop the opening, or the edit would be lost. The file on disk keeps its
    // old content.
    QTest::newRow("named modified, write fails")
        << true << kUnwritable << 0 << "" << false << "ファイルを保存できませんでした" << old
        << QByteArray();
    QTest::newRow("unnamed modified, No")
        << false << "new" << AnswerNo << "" << true << "" << QByteArray() << QByteArray();
    QTest::newRow("unnamed modified, Cancel")
        << false << "new" << AnswerCancel << "" << false << "" << QByteArray() << QByteArray();
    QTest::newRow("unnamed modified, Yes and saved")
        << false << "new" << AnswerYes << "saved.html" << true << "" << QByteArray()
        << QByteArray("new\r\n");
    // Cancelling the dialog after Yes has the same result as Cancel: nothing is saved, and the
    // edited text stays open.
    QTest::newRow("unnamed modified, Yes and dialog cancelled")
        << false << "new" << AnswerYes << "" << false << "" << QByteArray() << QByteArray();
    QTest::newRow("unnamed modified, Yes and write fails")
        << false << kUnwritable << AnswerYes << "saved.html" << false
        << "ファイルを保存できませんでした" << QByteArray() << QByteArray();
}

void TestEditing::openFavourite() {
    QFETCH(bool, named);
    QFETCH(QString, edit);
    QFETCH(int, answer);
    QFETCH(QString, saveAs);
    QFETCH(bool, opened);
    QFETCH(QString, failure);
    QFETCH(QByteArray, ownFile);
    QFETCH(QByteArray, savedAs);
    MainWindowFixture f;
    f.writeFile("fav.html", "favourite\r\n");
    if (named)
        f.writeFile("doc.html", "old\r\n");
    Form1& w = f.start(named ? f.path("doc.html") : QString());
    Popups popups;
    recordPopups(w, popups);
    if (!edit.isEmpty())
        w.Text1->setText(edit);
    const QString nameBefore = w.TextFileName;
    if (answer != 0)
        f.messages.answers.enqueue(answer);
    // An answer is queued in every row, even where no dialog is expected. Whether the dialog was
    // really shown is checked below by the number of times it was asked.
    f.dialogs.answers.enqueue(saveAs.isEmpty() ? QString() : f.path(saveAs));
    w.UseFiles = {"", f.path("fav.html")};
    rightClick(w);
    w.m_usefile[1]->trigger();

    // The title tells the question from a failure message, which can be the only message or follow
    // the question.
    const bool asked = !f.messages.asked.isEmpty() && f.messages.asked[0].title == "確認";
    QCOMPARE(asked, answer != 0);
    if (asked) {
        VERIFY_MESSAGE(f.messages.asked[0], QStringLiteral("セーブしてからファイルを開きますか？"),
                       QStringLiteral("確認"), IconWarning + YesNoCancel);
    }
    QCOMPARE(f.dialogs.asked.size(), answer == AnswerYes ? 1 : 0);
    // The failure, when there is one, is the last message, titled "Marlune".
    const bool failed = !f.messages.asked.isEmpty() && f.messages.asked.last().title == "Marlune";
    // Only the first line is compared. The text after the first CR LF is not checked here.
    QCOMPARE(failed ? f.messages.asked.last().text.section("\r\n", 0, 0) : QString(), failure);
    if (opened) {
        QCOMPARE(w.TextFileName, f.path("fav.html"));
        QCOMPARE(w.Text1->text(), QStringLiteral("favourite\r\n"));
        QCOMPARE(w.Status, QStringLiteral(" "));
    } else {
        QCOMPARE(w.TextFileName, nameBefore);
        // Each row that refuses the opening has an edit, so the typed text and the modified mark
        // must both still be there.
        QCOMPARE(w.Text1->text(), edit);
        QCOMPARE(w.Status, QStringLiteral("*"));
    }
    QCOMPARE(f.readFile("doc.html"), ownFile);
    QCOMPARE(f.readFile("saved.html"), savedAs);
    QCOMPARE(w.UseFiles, (QStringList{"", f.path("fav.html")}));
}

void TestEditing::favouriteByOtherNameOpensRealFile_data() {
    QTest::addColumn<QString>("file");  // on disk
    QTest::addColumn<QString>("entry"); // the favourite as stored
    QTest::newRow("same name") << "fav.html"
                               << "fav.html";
    QTest::newRow("other letter case") << "fav.html"
                                       << "FAV.Html";
    // A short alias has the first six letters without the space, "~1" and a three-letter
    // extension: "long page.html" becomes "LONGPA~1.HTM".
    QTest::newRow("short alias") << "long page.html"
                                 << "LONGPA~1.HTM";
}

// The favourite passes the existence test by its name without case, or its short alias, and is
// opened by the file's real name; the entry keeps the form it was stored in.
void TestEditing::favouriteByOtherNameOpensRealFile() {
    QFETCH(QString, file);
    QFETCH(QString, entry);
    MainWindowFixture f;
    f.writeFile(file, "favourite\r\n");
    Form1& w = f.start();
    Popups popups;
    recordPopups(w, popups);
    w.UseFiles = {"", f.path(entry)};
    rightClick(w);
    w.m_usefile[1]->trigger();
    QVERIFY(f.messages.asked.isEmpty());
    QCOMPARE(w.TextFileName, f.path(file));
    QCOMPARE(w.Text1->text(), QStringLiteral("favourite\r\n"));
    QCOMPARE(w.UseFiles, (QStringList{"", f.path(entry)}));
}

void TestEditing::missingFavouriteIsRemovedQuietly() {
    MainWindowFixture f;
    // A folder named like a page and a hidden page both exist on disk but count as missing, just
    // like a file that is not there.
    QDir(f.home.path()).mkdir("folder.html");
    f.writeFile(".hidden.html", "h\r\n");
    Form1& w = f.start();
    Popups popups;
    recordPopups(w, popups);
    w.Text1->setText("mine");
    w.UseFiles = {"", f.path("gone.html"), f.path("folder.html"), f.path(".hidden.html"),
                  f.path("gone.html")};
    rightClick(w);
    // Removing the first entry also blanks entry 4, which has the same path, so no fourth trigger
    // is needed.
    w.m_usefile[1]->trigger();
    // The menu is not refreshed between the triggers. This works because removal blanks an entry
    // in place: item 2 still stands for entry 2 after entry 1 is gone.
    w.m_usefile[2]->trigger();
    w.m_usefile[3]->trigger();
    // The document is modified and unnamed, yet no question appears. The test for the file
    // therefore has to come before the question about saving.
    QVERIFY(f.messages.asked.isEmpty());
    QCOMPARE(w.UseFiles, (QStringList{"", "", "", "", ""}));
    QCOMPARE(w.Text1->text(), QStringLiteral("mine"));
    QCOMPARE(w.TextFileName, QStringLiteral("New File"));
    QCOMPARE(w.Status, QStringLiteral("*"));
    rightClick(w);
    QVERIFY(visibleCaptions(*w.RightClick1, w.m_usefile).isEmpty());
}

void TestEditing::unreadablePageShowsReadFailure() {
    MainWindowFixture f;
    f.writeFile("doc.html", "old\r\n");
    // The byte 0xFF can neither follow 0x82 in a Shift JIS pair nor occur in UTF-8, so the page
    // cannot be decoded.
    f.writeFile("bad.html", "ok\x82\xff\r\n");
    Form1& w = f.start(f.path("doc.html"));
    Popups popups;
    recordPopups(w, popups);
    w.UseFiles = {"", f.path("bad.html")};
    rightClick(w);
    w.m_usefile[1]->trigger();
    QCOMPARE(f.messages.asked.size(), 1);
    QVERIFY(
        f.messages.asked[0].text.startsWith("ファイルを開けませんでした\r\n" + f.path("bad.html")));
    // A failed read must not leave the window half changed: the earlier document keeps both its
    // name and its text.
    QCOMPARE(w.TextFileName, f.path("doc.html"));
    QCOMPARE(w.Text1->text(), QStringLiteral("old\r\n"));
}

void TestEditing::openSameFolderPage() {
    MainWindowFixture f;
    QDir(f.home.path()).mkdir("site");
    f.writeFile("site/index.htm", "index\r\n");
    f.writeFile("site/next.html", "next\r\n");
    Form1& w = f.start(f.path("site/index.htm"));
    Popups popups;
    recordPopups(w, popups);
    w.Text1->setText("changed");
    rightClick(w);
    // The current page is listed too; choosing it writes it and reads it back.
    const qsizetype self = w.m_samefile[0]->text() == "index.htm" ? 0 : 1;
    w.m_samefile[self]->trigger();
    // Opening the current page saves it first, which adds the line end missing from "changed". The
    // text read back then has it too.
    QCOMPARE(f.readFile("site/index.htm"), QByteArray("changed\r\n"));
    QCOMPARE(w.Text1->text(), QStringLiteral("changed\r\n"));
    QCOMPARE(w.Status, QStringLiteral(" "));
    QVERIFY(f.messages.asked.isEmpty());

    // The folder holds exactly two pages, so 1 - self is the index of the other one.
    w.m_samefile[1 - self]->trigger();
    QCOMPARE(w.TextFileName, f.path("site/next.html"));
    QCOMPARE(w.Text1->text(), QStringLiteral("next\r\n"));
}

// A "&" in a folder or page name is shown as it is and the items open the page by its real name.
void TestEditing::ampersandInNamesOpensThePage() {
    MainWindowFixture f;
    QDir(f.home.path()).mkdir("R&D");
    f.writeFile("R&D/a.htm", "a\r\n");
    f.writeFile("R&D/Q&A.htm", "qa\r\n");
    Form1& w = f.start(f.path("R&D/Q&A.htm"));
    Popups popups;
    recordPopups(w, popups);
    w.UseFiles = {"", f.path("R&D/a.htm")};
    rightClick(w);
    QCOMPARE(visibleCaptions(*w.RightClick1, w.m_usefile), QStringList{f.path("R&D/a.htm")});
    // The helper's sort puts "Q" (0x51) before "a" (0x61), while the menu, which ignores case,
    // shows "a.htm" first.
    QCOMPARE(sorted(visibleCaptions(*w.RightClick1, w.m_samefile)),
             (QStringList{"Q&A.htm", "a.htm"}));
    w.m_usefile[1]->trigger();
    QCOMPARE(w.TextFileName, f.path("R&D/a.htm"));
    QCOMPARE(w.UseFiles, (QStringList{"", f.path("R&D/a.htm")})); // found, so kept

    rightClick(w);
    // The raw item text has its "&" doubled, so it is turned into the shown form before the
    // comparison. The file name used to open the page must have the single "&" again.
    const qsizetype qa = shownCaption(w.m_samefile[0]->text()) == "Q&A.htm" ? 0 : 1;
    w.m_samefile[qa]->trigger();
    QCOMPARE(w.TextFileName, f.path("R&D/Q&A.htm"));
    QCOMPARE(w.Text1->text(), QStringLiteral("qa\r\n"));
}

// Unlike QTEST_APPLESS_MAIN this creates an application object, which the window and its menus
// need.
QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
