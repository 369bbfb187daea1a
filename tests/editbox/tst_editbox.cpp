// The editor box speaks the CR LF model whatever its document holds inside.
#include "editbox/EditBox.h"
#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

using editbox::EditBox;

class TestEditBox : public QObject {
    Q_OBJECT
private slots:
    void textSurvives_data();
    void textSurvives();
    void selectionCountsCrLfAsTwo();
    void setSelTextReplacesAndRaisesChange();
    void positionInsideLineBreakStaysOnLine();
    void keyCodesBeforeInsertion_data();
    void keyCodesBeforeInsertion();
    void shiftEnterIsAPlainLineBreak();
    void undoOnceThenNothing();
    void mouseMoveWithoutButton();
    void ownCopyAndPaste();
    void positions_data();
    void positions();
    void clipboardLineBreaks_data();
    void clipboardLineBreaks();
};

void TestEditBox::textSurvives_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("lines") << QStringLiteral("<p>\r\n</p>\r\n");
    QTest::newRow("lone LF and CR") << QStringLiteral("a\nb\rc\r\n");
    QTest::newRow("no-break space") << QStringLiteral("a\u00a0b");
    QTest::newRow("separators") << QStringLiteral("a\u2028b\u2029c");
    QTest::newRow("frame marks") << QStringLiteral("\ufdd0x\ufdd1");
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
    box.setSelStart(4); // "c"
    box.setSelLength(5);
    QCOMPARE(box.selStart(), 4);
    QCOMPARE(box.selLength(), 5);
    QCOMPARE(box.selText(), QStringLiteral("cd\r\ne"));
}

void TestEditBox::setSelTextReplacesAndRaisesChange() {
    EditBox box;
    box.setText(QStringLiteral("ab\r\ncd"));
    QSignalSpy changed(&box, &EditBox::changed);
    box.setSelStart(1);
    box.setSelLength(4); // "b\r\nc"
    box.setSelText(QStringLiteral("X\r\nY"));
    QCOMPARE(box.text(), QStringLiteral("aX\r\nYd"));
    QCOMPARE(box.selStart(), 5);
    QCOMPARE(box.selLength(), 0);
    QVERIFY(changed.count() >= 1);
}

void TestEditBox::positionInsideLineBreakStaysOnLine() {
    EditBox box;
    box.setText(QStringLiteral("ab\r\ncd"));
    box.setSelStart(3); // between CR and LF
    QCOMPARE(box.selStart(), 2);
    box.setSelStart(100);
    QCOMPARE(box.selStart(), 6);
}

void TestEditBox::keyCodesBeforeInsertion_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("code");
    QTest::newRow("<") << int(Qt::Key_Less) << 0 << "<" << 60;
    QTest::newRow("tab") << int(Qt::Key_Tab) << 0 << "\t" << 9;
    QTest::newRow("enter") << int(Qt::Key_Return) << 0 << "\r" << 13;
    QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << "\x1b" << 27;
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << "\b" << 8;
    QTest::newRow("ctrl+a") << int(Qt::Key_A) << int(Qt::ControlModifier) << "" << 1;
}

void TestEditBox::keyCodesBeforeInsertion() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, typed);
    QFETCH(int, code);
    EditBox box;
    QList<int> codes;
    QString textAtKey = QStringLiteral("unset");
    connect(&box, &EditBox::keyPressed, this, [&](int c) {
        codes << c;
        textAtKey = box.text();
    });
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), typed);
    QCoreApplication::sendEvent(&box, &press);
    QCOMPARE(codes, QList<int>{code});
    QCOMPARE(textAtKey, QString()); // the handler runs before the character goes in
}

void TestEditBox::shiftEnterIsAPlainLineBreak() {
    EditBox box;
    QTest::keyClicks(&box, "a");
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
    connect(&box, &EditBox::mouseMoved, this, [&](int b, int, QPoint) { buttons << b; });
    QTest::mouseMove(box.viewport(), QPoint(20, 20));
    QTest::mouseMove(box.viewport(), QPoint(40, 30));
    QVERIFY(!buttons.isEmpty());
    QCOMPARE(buttons.last(), 0);
}

void TestEditBox::clipboardLineBreaks_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("model");
    QTest::newRow("LF") << "a\nb"
                        << "a\r\nb";
    QTest::newRow("CR LF") << "a\r\nb"
                           << "a\r\nb";
    QTest::newRow("lone CR") << "a\rb"
                             << "a\r\nb";
    QTest::newRow("none") << "ab"
                          << "ab";
}

void TestEditBox::clipboardLineBreaks() {
    QFETCH(QString, clipboard);
    QFETCH(QString, model);
    QCOMPARE(platform::clipboardToModel(clipboard), model);
}

// The box's own copy and paste (Ctrl+C, Ctrl+V) speak the clipboard's LF form, and no stand-in
// reaches the clipboard or the text.
void TestEditBox::ownCopyAndPaste() {
    EditBox box;
    box.setText(QStringLiteral("a\nb\r\nc"));
    box.selectAll();
    box.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a\nb\nc"));
    QGuiApplication::clipboard()->setText(QStringLiteral("x\ny") + QChar(0xFDD2));
    box.setText(QString());
    box.paste();
    QCOMPARE(box.text(), QStringLiteral("x\r\ny") + QChar(QChar::ReplacementCharacter));
}

void TestEditBox::positions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("selected");
    const QString t = QStringLiteral("ab\ncd\r\nef\rgh\r\n");
    QTest::newRow("across a lone LF") << t << 1 << 3 << QStringLiteral("b\nc");
    QTest::newRow("a whole line break") << t << 5 << 2 << QStringLiteral("\r\n");
    QTest::newRow("across a lone CR") << t << 8 << 3 << QStringLiteral("f\rg");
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
    QCOMPARE(box.selStart(), std::max(0, start));
}

QTEST_MAIN(TestEditBox)
#include "tst_editbox.moc"
