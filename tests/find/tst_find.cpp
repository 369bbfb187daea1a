// The find bar of the main window: its place, the field's text, finding as the text is typed,
// the next and previous match, replacing, the options in Data.ini, going to a line, and the
// keys while the tag popup has them; on the offscreen platform with the keys a user presses.
#include "editbox/EditBox.h"
#include "find/FindBar.h"
#include "support/MainWindowFixture.h"
#include "tags/Form2.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// A window with the given page open and active, the editor focused.
Form1& startWith(MainWindowFixture& f, const QByteArray& page) {
    f.writeFile("page.html", page);
    Form1& w = f.start(f.path("page.html"));
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w))
        qWarning("the window is not active: its keys may not arrive");
    w.Text1->setFocus();
    return w;
}

// A key as the user presses it: to the widget with the keyboard focus.
void press(Form1& w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* const focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : &w, Qt::Key(key), modifiers);
}

// The editor's selection as "start+length".
QString selection(const Form1& w) {
    return QStringLiteral("%1+%2").arg(w.Text1->selStart()).arg(w.Text1->selLength());
}

// Opens the bar with Ctrl+F and types the text to find into its field, key by key.
FindBar& findTyped(Form1& w, const QString& text) {
    press(w, Qt::Key_F, Qt::ControlModifier);
    FindBar* const bar = w.findBar();
    Q_ASSERT(bar);
    QTest::keyClicks(bar->findText, text);
    return *bar;
}

} // namespace

class TestFind : public QObject {
    Q_OBJECT
private slots:
    void barAtTheFoot();
    void fieldHolds_data();
    void fieldHolds();
    void findsAsTyped();
    void nextAndPrevious_data();
    void nextAndPrevious();
    void escapeLeavesTheMatchToTypeOver();
    void findAgainFromTheEditor();
    void invalidPatternSaysWhy();
    void replaceOneThenNext();
    void replaceAllIsOneUndo();
    void optionsInDataIni_data();
    void optionsInDataIni();
    void goToLine_data();
    void goToLine();
    void tagPopupKeepsItsKeys();
    void keysTypeNothing_data();
    void keysTypeNothing();
    void accessible();
};

// The bar opens at the foot of the window, which keeps its size: the editor gives it room.
void TestFind::barAtTheFoot() {
    MainWindowFixture f;
    Form1& w = startWith(f, "<p>text</p>\r\n");
    const QSize size = w.size();
    const int editorHeight = w.Text1->height();
    press(w, Qt::Key_F, Qt::ControlModifier);
    FindBar* const bar = w.findBar();
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(w.size(), size);
    QWidget* const inner = bar->parentWidget();
    QCOMPARE(bar->geometry().bottom(), inner->height() - 1);
    QCOMPARE(bar->width(), inner->width());
    QVERIFY(w.Text1->geometry().bottom() < bar->y());
    QCOMPARE(w.Text1->height(), editorHeight - bar->height());
    QCOMPARE(QApplication::focusWidget(), bar->findText);
    QVERIFY(!bar->replaceText->isVisible());

    // Replacing adds its row; the editor gives room again.
    press(w, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(bar->replaceText->isVisible());
    QCOMPARE(w.Text1->height(), editorHeight - bar->height());
    w.resize(size + QSize(40, 30));
    QCOMPARE(bar->width(), inner->width());
    QCOMPARE(bar->geometry().bottom(), inner->height() - 1);

    press(w, Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QCOMPARE(w.Text1->height(), editorHeight + 30);
    QCOMPARE(QApplication::focusWidget(), w.Text1);
}

void TestFind::fieldHolds_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("field");
    // On "a.b c\r\nd" after a search for "last".
    QTest::newRow("a one-line selection") << 0 << 3 << false << "a.b";
    QTest::newRow("as a regular expression") << 0 << 3 << true << "a\\.b";
    QTest::newRow("no selection: the last search") << 2 << 0 << false << "last";
    QTest::newRow("two lines: the last search") << 4 << 3 << false << "last";
}

void TestFind::fieldHolds() {
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(bool, regex);
    QFETCH(QString, field);
    MainWindowFixture f;
    Form1& w = startWith(f, "a.b c\r\nd");
    FindBar& bar = findTyped(w, QStringLiteral("last"));
    if (regex)
        bar.regex->click();
    press(w, Qt::Key_Escape);
    w.Text1->setSelStart(start);
    w.Text1->setSelLength(length);
    press(w, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(bar.findText->text(), field);
    QCOMPARE(bar.findText->selectedText(), field); // typing replaces it
    QCOMPARE(selection(w), QStringLiteral("%1+%2").arg(start).arg(length));
}

// Each key typed selects the first match from where the search began, going on from the
// start of the page after the end; nothing found colours the field.
void TestFind::findsAsTyped() {
    MainWindowFixture f;
    Form1& w = startWith(f, "abc abd abd\r\n");
    w.Text1->setSelStart(5);
    FindBar& bar = findTyped(w, QStringLiteral("ab"));
    QCOMPARE(selection(w), QStringLiteral("8+2"));
    QCOMPARE(bar.message->text(), QString());
    QTest::keyClicks(bar.findText, QStringLiteral("c"));
    QCOMPARE(selection(w), QStringLiteral("0+3"));
    QCOMPARE(bar.message->text(), QStringLiteral("先頭から検索しました"));
    QTest::keyClicks(bar.findText, QStringLiteral("x"));
    QCOMPARE(bar.message->text(), QStringLiteral("見つかりません"));
    QVERIFY(bar.faulted());
    QVERIFY(bar.findText->palette().color(QPalette::Base) !=
            bar.replaceText->palette().color(QPalette::Base));
    QCOMPARE(selection(w), QStringLiteral("5+0")); // back where the search began
    QTest::keyClick(bar.findText, Qt::Key_Backspace);
    QCOMPARE(selection(w), QStringLiteral("0+3"));
    QVERIFY(!bar.faulted());
    QCOMPARE(bar.findText->palette().color(QPalette::Base),
             bar.replaceText->palette().color(QPalette::Base));
    QCOMPARE(w.Text1->text(), QStringLiteral("abc abd abd\r\n")); // the page is untouched
    QCOMPARE(w.Status, QStringLiteral(" "));
}

void TestFind::nextAndPrevious_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("found"); // after each key
    QTest::addColumn<QString>("message");   // after the last
    // In "one two one two one", "one" is at 0, 8 and 16; typing it selects the first.
    QTest::newRow("Enter") << "enter" << QStringList{"8+3"} << "";
    QTest::newRow("F3") << "f3" << QStringList{"8+3"} << "";
    QTest::newRow("Enter past the last")
        << "enter enter enter" << QStringList{"8+3", "16+3", "0+3"} << "先頭から検索しました";
    QTest::newRow("Shift+Enter before the first")
        << "shift+enter" << QStringList{"16+3"} << "末尾から検索しました";
    QTest::newRow("Shift+F3, then Enter")
        << "shift+f3 shift+f3 enter" << QStringList{"16+3", "8+3", "16+3"} << "";
}

void TestFind::nextAndPrevious() {
    QFETCH(QString, keys);
    QFETCH(QStringList, found);
    QFETCH(QString, message);
    MainWindowFixture f;
    Form1& w = startWith(f, "one two one two one\r\n");
    FindBar& bar = findTyped(w, QStringLiteral("one"));
    QCOMPARE(selection(w), QStringLiteral("0+3"));
    const QStringList pressed = keys.split(u' ');
    for (qsizetype i = 0; i < pressed.size(); ++i) {
        const QString& k = pressed[i];
        const Qt::KeyboardModifiers shift =
            k.startsWith(u"shift+") ? Qt::ShiftModifier : Qt::NoModifier;
        press(w, k.endsWith(u"f3") ? Qt::Key_F3 : Qt::Key_Return, shift);
        QCOMPARE(selection(w), found[i]);
    }
    QCOMPARE(bar.message->text(), message);
    QCOMPARE(QApplication::focusWidget(), bar.findText);
}

// Escape gives the editor the keys with the match selected: typing goes over it, and the page
// saved holds what was typed.
void TestFind::escapeLeavesTheMatchToTypeOver() {
    MainWindowFixture f;
    Form1& w = startWith(f, "<p>old</p>\r\n");
    FindBar& bar = findTyped(w, QStringLiteral("OLD"));
    press(w, Qt::Key_Escape);
    QVERIFY(bar.isHidden());
    QCOMPARE(QApplication::focusWidget(), w.Text1);
    QCOMPARE(w.Text1->selText(), QStringLiteral("old"));
    QTest::keyClicks(w.Text1, QStringLiteral("new"));
    press(w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(f.readFile("page.html"), QByteArray("<p>new</p>\r\n"));
}

// F3 and Shift+F3 find again from the editor with the bar closed; before any search F3 opens
// the bar.
void TestFind::findAgainFromTheEditor() {
    MainWindowFixture f;
    Form1& w = startWith(f, "x1 x2 x3\r\n");
    press(w, Qt::Key_F3);
    FindBar* const bar = w.findBar();
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(QApplication::focusWidget(), bar->findText);
    QTest::keyClicks(bar->findText, QStringLiteral("x"));
    press(w, Qt::Key_Escape);
    QCOMPARE(selection(w), QStringLiteral("0+1"));
    press(w, Qt::Key_F3);
    QCOMPARE(selection(w), QStringLiteral("3+1"));
    press(w, Qt::Key_F3);
    QCOMPARE(selection(w), QStringLiteral("6+1"));
    press(w, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(selection(w), QStringLiteral("3+1"));
    QVERIFY(bar->isHidden());
    QCOMPARE(QApplication::focusWidget(), w.Text1);
    // Moved in the editor: the search goes on from there.
    w.Text1->setSelStart(5);
    press(w, Qt::Key_F3);
    QCOMPARE(selection(w), QStringLiteral("6+1"));
    QCOMPARE(w.Text1->text(), QStringLiteral("x1 x2 x3\r\n"));
}

void TestFind::invalidPatternSaysWhy() {
    MainWindowFixture f;
    Form1& w = startWith(f, "fab f(ab)\r\n");
    FindBar& bar = findTyped(w, QString());
    bar.regex->click();
    QVERIFY(!bar.ignoreWidth->isEnabled()); // widths compare as they are there
    QTest::keyClicks(bar.findText, QStringLiteral("f(ab"));
    QVERIFY(bar.faulted());
    QVERIFY2(bar.message->text().startsWith(QStringLiteral("正規表現の誤り（5 文字目）: ")),
             qPrintable(bar.message->text()));
    QCOMPARE(selection(w), QStringLiteral("0+1")); // as "f" found it
    press(w, Qt::Key_Return);                      // nothing to look for
    QCOMPARE(selection(w), QStringLiteral("0+1"));
    QTest::keyClicks(bar.findText, QStringLiteral(")"));
    QVERIFY(!bar.faulted());
    QCOMPARE(selection(w), QStringLiteral("0+3")); // "fab": the parentheses make a group
    bar.findText->setText(QStringLiteral("f\\(ab\\)"));
    press(w, Qt::Key_Return);
    QCOMPARE(selection(w), QStringLiteral("4+5"));
}

// 置換 replaces the selected match and selects the next; a selection that is no match is
// only moved to the next match.
void TestFind::replaceOneThenNext() {
    MainWindowFixture f;
    Form1& w = startWith(f, "a1 a2 a3\r\n");
    w.Text1->setSelStart(1);
    press(w, Qt::Key_R, Qt::ControlModifier);
    FindBar& bar = *w.findBar();
    QTest::keyClicks(bar.findText, QStringLiteral("a"));
    QCOMPARE(selection(w), QStringLiteral("3+1"));
    bar.replaceText->setText(QStringLiteral("bb"));
    w.Text1->setSelStart(2); // no match selected: 置換 finds one first
    bar.replaceButton->click();
    QCOMPARE(w.Text1->text(), QStringLiteral("a1 a2 a3\r\n"));
    QCOMPARE(selection(w), QStringLiteral("3+1"));
    bar.replaceButton->click();
    QCOMPARE(w.Text1->text(), QStringLiteral("a1 bb2 a3\r\n"));
    QCOMPARE(selection(w), QStringLiteral("7+1"));
    bar.replaceText->setFocus();
    press(w, Qt::Key_Return); // Enter in the field replaces too, and wraps
    QCOMPARE(w.Text1->text(), QStringLiteral("a1 bb2 bb3\r\n"));
    QCOMPARE(selection(w), QStringLiteral("0+1"));
    QCOMPARE(bar.message->text(), QStringLiteral("先頭から検索しました"));
}

// Every match is replaced in one edit, which Ctrl+U takes back whole, from the bar too (where
// a line edit would take Ctrl+U for its own).
void TestFind::replaceAllIsOneUndo() {
    QByteArray page;
    QString replaced;
    for (int i = 0; i < 12; ++i) {
        page += "<b>" + QByteArray::number(i) + "</b>\r\n";
        replaced += QStringLiteral("<strong>%1</strong>\r\n").arg(i);
    }
    MainWindowFixture f;
    Form1& w = startWith(f, page);
    w.Text1->setSelStart(20);
    press(w, Qt::Key_R, Qt::ControlModifier);
    FindBar& bar = *w.findBar();
    QTest::keyClicks(bar.findText, QStringLiteral("B>"));
    QTest::keyClicks(bar.replaceText, QStringLiteral("strong>"));
    press(w, Qt::Key_A, Qt::AltModifier); // the button's click comes a moment later
    QTRY_COMPARE(w.Text1->text(), replaced);
    QCOMPARE(bar.message->text(), QStringLiteral("24 件置換しました"));
    QCOMPARE(w.Status, QStringLiteral("*"));
    QCOMPARE(selection(w), QStringLiteral("1+0")); // it was inside the stretch: its start
    bar.replaceAllButton->click();
    QCOMPARE(bar.message->text(), QStringLiteral("見つかりません"));
    QVERIFY(bar.faulted());
    bar.findText->setFocus();
    press(w, Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(w.Text1->text(), QString::fromUtf8(page));
    QVERIFY(f.messages.asked.isEmpty());
    QCOMPARE(bar.findText->text(), QStringLiteral("B>"));
}

void TestFind::optionsInDataIni_data() {
    QTest::addColumn<QByteArray>("before"); // Data.ini at start
    QTest::addColumn<QStringList>("click"); // the boxes clicked
    QTest::addColumn<QStringList>("shown"); // the boxes ticked once the bar opens
    QTest::addColumn<QStringList>("after"); // the bar's keys in Data.ini after the close
    QTest::newRow("untouched: none written")
        << QByteArray() << QStringList() << QStringList() << QStringList();
    QTest::newRow("ticked: written")
        << QByteArray() << QStringList{"matchcase", "ignorewidth"} << QStringList()
        << QStringList{"matchcase=1", "ignorewidth=1"};
    QTest::newRow("read, then cleared")
        << QByteArray("[check]\r\nblack=0\r\nregex=1\r\n") << QStringList{"regex"}
        << QStringList{"regex"} << QStringList{"regex=0"};
    QTest::newRow("read, kept: not written again")
        << QByteArray("[Check]\r\nMatchCase=1\r\n") << QStringList() << QStringList{"matchcase"}
        << QStringList{"MatchCase=1"};
    QTest::newRow("ticked twice: as it was")
        << QByteArray() << QStringList{"regex", "regex"} << QStringList() << QStringList();
}

void TestFind::optionsInDataIni() {
    QFETCH(QByteArray, before);
    QFETCH(QStringList, click);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, after);
    MainWindowFixture f;
    if (!before.isEmpty())
        f.writeFile("Data.ini", before);
    Form1& w = f.start();
    w.openFind();
    FindBar& bar = *w.findBar();
    const QHash<QString, QCheckBox*> boxes{
        {"matchcase", bar.matchCase}, {"regex", bar.regex}, {"ignorewidth", bar.ignoreWidth}};
    QStringList ticked;
    for (auto it = boxes.begin(); it != boxes.end(); ++it)
        if (it.value()->isChecked())
            ticked << it.key();
    ticked.sort();
    QCOMPARE(ticked, shown);
    for (const QString& name : click)
        boxes.value(name)->click();
    QVERIFY(f.close());
    QStringList written;
    for (const QByteArray& line : f.readFile("Data.ini").split('\n')) {
        const QString l = QString::fromUtf8(line).trimmed();
        const QString key = l.section(u'=', 0, 0).toLower();
        if (boxes.contains(key))
            written << l;
    }
    QCOMPARE(written, after);

    // The next start reads what was written.
    MainWindowFixture g;
    g.writeFile("Data.ini", f.readFile("Data.ini"));
    Form1& next = g.start();
    QCOMPARE(next.FindOptions, w.FindOptions);
}

void TestFind::goToLine_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("caret"); // -1: the bar stays open and says why
    // "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n": lines start at 0, 5, 10, 17, 23 and 29.
    QTest::newRow("first") << "1" << 0;
    QTest::newRow("middle, full-width digits, spaces") << " ３ " << 10;
    QTest::newRow("last") << "6" << 29;
    QTest::newRow("beyond: the last") << "99" << 29;
    QTest::newRow("far beyond") << "123456789012345678901234567890" << 29;
    QTest::newRow("below the first: the first") << "0" << 0;
    QTest::newRow("not a number") << "3行" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestFind::goToLine() {
    QFETCH(QString, typed);
    QFETCH(int, caret);
    MainWindowFixture f;
    Form1& w = startWith(f, "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n");
    w.Text1->setSelStart(12); // on line 3
    press(w, Qt::Key_G, Qt::ControlModifier);
    FindBar& bar = *w.findBar();
    QVERIFY(bar.lineText->isVisible());
    QVERIFY(!bar.findText->isVisible());
    QCOMPARE(QApplication::focusWidget(), bar.lineText);
    QCOMPARE(bar.lineText->text(), QStringLiteral("3"));
    QCOMPARE(bar.message->text(), QStringLiteral("1～6"));
    bar.lineText->setText(typed); // as an input method gives full-width digits
    press(w, Qt::Key_Return);
    if (caret >= 0) {
        QCOMPARE(selection(w), QStringLiteral("%1+0").arg(caret));
        QVERIFY(bar.isHidden());
        QCOMPARE(QApplication::focusWidget(), w.Text1);
    } else {
        QCOMPARE(selection(w), QStringLiteral("12+0"));
        QVERIFY(bar.isVisible());
        QVERIFY(bar.faulted());
        QCOMPARE(bar.message->text(), QStringLiteral("1～6 の行番号を入力してください"));
    }
}

// While the tag popup is open its keys are its own: Ctrl+F and F3 go to it as Ctrl+letters
// and plain keys go, and open no bar.
void TestFind::tagPopupKeepsItsKeys() {
    MainWindowFixture f;
    f.writeFile("HTML_Tag.txt", "<a>\r\n<b>\r\n");
    Form1& w = startWith(f, "");
    QTest::keyClick(w.Text1, '<');
    QVERIFY(w.loadedTagPopup() && w.loadedTagPopup()->hasKeys());
    QTest::keyClick(w.Text1, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(w.Text1, Qt::Key_F3);
    QTest::keyClick(w.Text1, Qt::Key_G, Qt::ControlModifier);
    QVERIFY(!w.findBar());
    QCOMPARE(w.CommandName, QStringLiteral("<\x06\x07"));
    QTest::keyClick(w.Text1, Qt::Key_Escape);
    QVERIFY(!w.loadedTagPopup() || w.loadedTagPopup()->isHidden());
    press(w, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(w.findBar() && w.findBar()->isVisible());
}

void TestFind::keysTypeNothing_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Ctrl+F") << int(Qt::Key_F);
    QTest::newRow("Ctrl+R") << int(Qt::Key_R);
    QTest::newRow("Ctrl+G") << int(Qt::Key_G);
}

void TestFind::keysTypeNothing() {
    QFETCH(int, key);
    MainWindowFixture f;
    Form1& w = startWith(f, "abc\r\n");
    w.Text1->setSelStart(1);
    press(w, key, Qt::ControlModifier);
    QVERIFY(w.findBar()->isVisible());
    press(w, Qt::Key_Escape);
    press(w, key, Qt::ControlModifier); // again from the bar
    press(w, Qt::Key_Escape);
    QCOMPARE(w.Text1->text(), QStringLiteral("abc\r\n"));
    QCOMPARE(w.Status, QStringLiteral(" "));
    QCOMPARE(selection(w), QStringLiteral("1+0"));
}

// The bar's controls have names, and a match found is the editor's selection as assistive
// technologies read it.
void TestFind::accessible() {
    MainWindowFixture f;
    Form1& w = startWith(f, "ab\r\nab\r\n");
    press(w, Qt::Key_R, Qt::ControlModifier);
    FindBar& bar = *w.findBar();
    QTest::keyClicks(bar.findText, QStringLiteral("ab"));
    press(w, Qt::Key_Return);
    QAccessibleInterface* const editor = QAccessible::queryAccessibleInterface(w.Text1);
    QVERIFY(editor && editor->textInterface());
    int start = -1;
    int end = -1;
    QCOMPARE(editor->textInterface()->selectionCount(), 1);
    editor->textInterface()->selection(0, &start, &end);
    // Offsets as the editor tells them: each CR LF is one character.
    QCOMPARE(qMakePair(start, end), qMakePair(3, 5));
    QCOMPARE(editor->textInterface()->text(start, end), QStringLiteral("ab"));

    const QList<std::pair<QWidget*, QString>> named{
        {bar.findText, QStringLiteral("検索")},
        {bar.replaceText, QStringLiteral("置換後")},
        {bar.lineText, QStringLiteral("行へ移動")},
        {bar.replaceButton, QStringLiteral("置換(R)")},
        {bar.replaceAllButton, QStringLiteral("すべて置換(A)")},
        {bar.matchCase, QStringLiteral("大文字と小文字を区別")},
        {bar.regex, QStringLiteral("正規表現")},
        {bar.ignoreWidth, QStringLiteral("全角と半角を区別しない")},
        {bar.closeButton, QStringLiteral("閉じる")},
    };
    for (const auto& [widget, name] : named) {
        QAccessibleInterface* const a = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), name);
    }
}

QTEST_MAIN(TestFind)
#include "tst_find.moc"
