// The editor box speaks the CR LF model whatever its document holds inside.
#include "editbox/EditBox.h"
#include "MemoryClipboard.h"

#include <QSignalSpy>
#include <QtTest>

using editbox::EditBox;

// Drives EditBox through its public calls and through key and mouse events, then checks that text
// and positions come out in the CR LF form. Positions are offsets into text(), where a CR LF pair
// takes two and a lone CR or LF one. Tests set the selection's start first and then its length,
// which is counted from that start. Each test makes its own box, so no state passes between them,
// and slots ending in _data supply rows to the slot named without that ending.
class TestEditBox : public QObject {
    Q_OBJECT
private slots:
    void textSurvives_data();
    void textSurvives();
    void selectionCountsCrLfAsTwo();
    void setSelTextReplacesAndRaisesChange();
    void positionInsideLineBreakStaysOnLine();
    void keysBeforeInsertion_data();
    void keysBeforeInsertion();
    void shiftEnterIsAPlainLineBreak();
    void undoOnceThenNothing();
    void mouseMoveWithoutButton();
    void ownCopyAndPaste();
    void positions_data();
    void positions();
};

void TestEditBox::textSurvives_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("lines") << QStringLiteral("<p>\r\n</p>\r\n");
    QTest::newRow("lone LF and CR") << QStringLiteral("a\nb\rc\r\n");
    QTest::newRow("no-break space") << QStringLiteral("a\u00a0b");
    // Qt's rich text uses U+2028 and U+2029 as line and paragraph separators, so they could easily
    // come back as line breaks.
    QTest::newRow("separators") << QStringLiteral("a\u2028b\u2029c");
    // QTextDocument uses these two noncharacters to mark where a frame begins and ends; as page
    // text they must stay ordinary characters.
    QTest::newRow("frame marks") << QStringLiteral("\ufdd0x\ufdd1");
    // The length 3 is needed: without it the string would end at the NUL and the row would test
    // only "a".
    QTest::newRow("NUL") << QString::fromLatin1("a\0b", 3);
    QTest::newRow("trailing CR") << QStringLiteral("a\r");
    QTest::newRow("Japanese") << QStringLiteral("日本語のﾍﾟｰｼﾞ\r\n");
}

void TestEditBox::textSurvives() {
    QFETCH(QString, text);
    EditBox box;
    box.setText(text);
    QCOMPARE(box.text(), text);
}

void TestEditBox::selectionCountsCrLfAsTwo() {
    EditBox box;
    box.setText(QStringLiteral("ab\r\ncd\r\nef"));
    // Offsets: a0 b1 CR2 LF3 c4 d5 CR6 LF7 e8 f9. Five from 4 covers c, d, CR, LF and e.
    box.setSelStart(4); // "c"
    box.setSelLength(5);
    QCOMPARE(box.selStart(), 4);
    QCOMPARE(box.selLength(), 5);
    QCOMPARE(box.selText(), QStringLiteral("cd\r\ne"));
}

void TestEditBox::setSelTextReplacesAndRaisesChange() {
    EditBox box;
    box.setText(QStringLiteral("ab\r\ncd"));
    // The spy is made after setText(), so only the replacement can raise what it counts.
    QSignalSpy changed(&box, &EditBox::changed);
    box.setSelStart(1);
    box.setSelLength(4); // "b\r\nc"
    box.setSelText(QStringLiteral("X\r\nY"));
    QCOMPARE(box.text(), QStringLiteral("aX\r\nYd"));
    // The caret ends after the inserted text: start 1 plus the four characters of "X\r\nY" gives
    // 5.
    QCOMPARE(box.selStart(), 5);
    QCOMPARE(box.selLength(), 0);
    QVERIFY(changed.count() >= 1);
}

void TestEditBox::positionInsideLineBreakStaysOnLine() {
    EditBox box;
    box.setText(QStringLiteral("ab\r\ncd"));
    box.setSelStart(3); // between CR and LF
    QCOMPARE(box.selStart(), 2);
    // A position past the end is cut to the text's length, here 6.
    box.setSelStart(100);
    QCOMPARE(box.selStart(), 6);
}

// The owner's key handler sees each key before the box acts on it.
void TestEditBox::keysBeforeInsertion_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("typed");
    QTest::newRow("<") << int(Qt::Key_Less) << 0 << "<";
    QTest::newRow("tab") << int(Qt::Key_Tab) << 0 << "\t";
    // The key event carries a lone CR, and the handler sees that, not the CR LF the box puts in
    // its text.
    QTest::newRow("enter") << int(Qt::Key_Return) << 0 << "\r";
    QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << "\x1b";
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << "\b";
    QTest::newRow("ctrl+a") << int(Qt::Key_A) << int(Qt::ControlModifier) << "";
}

void TestEditBox::keysBeforeInsertion() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, typed);
    EditBox box;
    QList<int> keys;
    QStringList texts;
    // The starting value differs from an empty box's text, so a handler that never ran would fail
    // the last check.
    QString textAtKey = QStringLiteral("unset");
    connect(&box, &EditBox::keyPressed, this, [&](const QKeyEvent& e) {
        keys << e.key();
        texts << e.text();
        textAtKey = box.text();
    });
    // The event is built by hand so that its text is exactly the row's. sendEvent() delivers it
    // before returning, so the lists are filled when they are compared.
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), typed);
    QCoreApplication::sendEvent(&box, &press);
    QCOMPARE(keys, QList<int>{key});
    QCOMPARE(texts, QStringList{typed});
    QCOMPARE(textAtKey, QString()); // the handler runs before the character goes in
}

void TestEditBox::shiftEnterIsAPlainLineBreak() {
    EditBox box;
    QTest::keyClicks(&box, "a");
    // Qt's own text editors insert U+2028 for Shift+Enter; here it must give CR LF like a plain
    // Enter.
    QTest::keyClick(&box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&box, "b");
    QCOMPARE(box.text(), QStringLiteral("a\r\nb"));
}

void TestEditBox::undoOnceThenNothing() {
    EditBox box;
    box.setText(QStringLiteral("x"));
    QVERIFY(!box.canUndo());
    box.setSelStart(1);
    QTest::keyClicks(&box, "yz");
    QVERIFY(box.canUndo());
    // One undo takes back the whole typing run, "xyz" to "x". The undo can itself be undone, so
    // canUndo() turns false only once the buffer is emptied.
    box.undoOnce();
    box.emptyUndoBuffer();
    QCOMPARE(box.text(), QStringLiteral("x"));
    QVERIFY(!box.canUndo());
}

void TestEditBox::mouseMoveWithoutButton() {
    EditBox box;
    box.resize(200, 100);
    box.show();
    QList<int> buttons;
    // Qt sends moves with no button held only to widgets with mouse tracking on. The first
    // argument is the button state, 0 for none.
    connect(&box, &EditBox::mouseMoved, this, [&](int b, int, QPoint) { buttons << b; });
    QTest::mouseMove(box.viewport(), QPoint(20, 20));
    QTest::mouseMove(box.viewport(), QPoint(40, 30));
    QVERIFY(!buttons.isEmpty());
    QCOMPARE(buttons.last(), 0);
}

// The box's own copy and paste (Ctrl+C, Ctrl+V) go through the clipboard its owner hands it,
// in the box's CR LF form; every character survives, the noncharacters U+FDD2 to U+FDD6 too.
void TestEditBox::ownCopyAndPaste() {
    // Declared before the box, so it is destroyed after it: the box is given only a pointer.
    MemoryClipboard clipboard;
    EditBox box;
    box.copy(); // no clipboard yet: nothing happens
    box.setClipboard(&clipboard);
    const QString odd = QStringLiteral("\ufdd2\ufdd3\ufdd4\ufdd5\ufdd6");
    box.setText(QStringLiteral("a\nb\r\nc") + odd);
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard.text(), QStringLiteral("a\nb\r\nc") + odd);
    // A text unlike the one copied, so the paste must read the clipboard as it is now.
    clipboard.setText(QStringLiteral("x\r\ny") + odd);
    box.setText(QString());
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box.text(), QStringLiteral("x\r\ny") + odd);
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(box.text(), QString());
    QCOMPARE(clipboard.text(), QStringLiteral("x\r\ny") + odd);
}

void TestEditBox::positions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("selected");
    // Offsets: a0 b1 LF2 c3 d4 CR5 LF6 e7 f8 CR9 g10 h11 CR12 LF13, 14 in all. The rows count from
    // these.
    const QString t = QStringLiteral("ab\ncd\r\nef\rgh\r\n");
    QTest::newRow("across a lone LF") << t << 1 << 3 << QStringLiteral("b\nc");
    QTest::newRow("a whole line break") << t << 5 << 2 << QStringLiteral("\r\n");
    QTest::newRow("across a lone CR") << t << 8 << 3 << QStringLiteral("f\rg");
    // Only two characters follow offset 12, so the length 99 is cut to 2.
    QTest::newRow("to the end") << t << 12 << 99 << QStringLiteral("\r\n");
    QTest::newRow("start of a line") << t << 7 << 0 << QString();
    QTest::newRow("negative start") << t << -3 << 1 << QStringLiteral("a");
}

void TestEditBox::positions() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, selected);
    EditBox box;
    box.setText(text);
    box.setSelStart(start);
    box.setSelLength(length);
    QCOMPARE(box.selText(), selected);
    QCOMPARE(box.selLength(), int(selected.size()));
    // Only a negative start is adjusted here, -3 to 0: no row starts between CR and LF or past the
    // end, where the box would move it too.
    QCOMPARE(box.selStart(), std::max(0, start));
}

QTEST_MAIN(TestEditBox)
#include "tst_editbox.moc"
