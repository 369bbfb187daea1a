// The edit box as a user drives it: keys, the mouse, input methods, and the rows of a long
// line before and after an edit.
#include "editbox/EditBox.h"
#include "editbox/EditBoxLayout.h"
#include "MemoryClipboard.h"
#include "StandInInputMethod.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTextLayout>
#include <QtTest>

using editbox::EditBox;

namespace {

// One key: a key code with modifiers, or text typed as it is.
struct Step {
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString typed;
};

Step key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return Step{k, m, QString()};
}

Step type(const QString& text) {
    return Step{0, Qt::NoModifier, text};
}

// A text with the caret as "|" and, when something is selected, the other end as "^".
struct Marked {
    QString text;
    int caret = 0;
    int anchor = 0;
};

Marked parse(const QString& marked) {
    Marked m;
    int anchor = -1;
    for (const QChar c : marked) {
        if (c == u'|')
            m.caret = int(m.text.size());
        else if (c == u'^')
            anchor = int(m.text.size());
        else
            m.text += c;
    }
    m.anchor = anchor < 0 ? m.caret : anchor;
    return m;
}

QString marked(const EditBox& box) {
    QString text = box.text();
    const int caret = box.cursorPosition();
    const int anchor = caret == box.selStart() ? box.selStart() + box.selLength() : box.selStart();
    if (anchor != caret) {
        text.insert(std::max(anchor, caret), anchor > caret ? u'^' : u'|');
        text.insert(std::min(anchor, caret), anchor > caret ? u'|' : u'^');
    } else {
        text.insert(caret, u'|');
    }
    return text;
}

void setMarked(EditBox& box, const QString& text) {
    const Marked m = parse(text);
    box.setText(m.text);
    box.setSelection(m.anchor, m.caret);
}

// A box in a fixed-pitch font (or the family given), shown and focused, so columns line up and
// rows are known.
struct ShownBox {
    MemoryClipboard clipboard{true};
    EditBox box;
    explicit ShownBox(const QString& family = QStringLiteral("DejaVu Sans Mono")) {
        box.setClipboard(&clipboard);
        QFont f(family);
        f.setPointSize(10);
        box.setFont(f);
        box.resize(400, 200);
        box.show();
        box.setFocus();
        QCoreApplication::processEvents();
    }
    // Inside the character, a pixel past its left edge: the rectangle's edge is the
    // character's start rounded down, which may still lie on the character before.
    QPoint pointOf(int position) const {
        const QRect r = box.characterRect(position);
        return QPoint(r.left() + 1, r.center().y());
    }
};

// DejaVu Sans has every mark of these texts and stacks them, so their rows need no fallback
// face (which fonts are installed decides that) to reach above the font's ascent.
const QString kStackingFamily = QStringLiteral("DejaVu Sans");

QString words(int count) {
    static const QString list[] = {"alpha", "be", "gamma", "delta", "e", "zeta", "etaeta", "th"};
    QString s;
    for (int i = 0; i < count; ++i)
        s += list[i % 8] + (i % 13 == 12 ? QStringLiteral(",  ") : QStringLiteral(" "));
    return s;
}

// Where rows start when the whole line is laid out at once, as a reference.
std::vector<qsizetype> wholeLineRows(const QString& text, const QFont& font, qreal width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<qsizetype> starts;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        starts.push_back(line.textStart());
    }
    layout.endLayout();
    return starts;
}

// Typed as a keyboard would: one key event per character, with its text.
void typeText(QWidget& widget, const QString& text) {
    for (const QChar c : text) {
        const int k = c.isLetter() && c.unicode() < 128 ? Qt::Key_A + (c.toLower().unicode() - 'a')
                                                        : Qt::Key_unknown;
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&widget, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&widget, &release);
    }
}

} // namespace

Q_DECLARE_METATYPE(Step)

class TestEditBoxInput : public QObject {
    Q_OBJECT
private slots:
    void keys_data();
    void keys();
    void pageKeys();
    void noOpKeysChangeNothing_data();
    void noOpKeysChangeNothing();
    void undoOfUndoRestores();
    void keyHandlerSeesTextBeforeTyping();
    void mouse();
    void doubleClickSelectsAWord_data();
    void doubleClickSelectsAWord();
    void rightButtonReportsAndKeepsSelection();
    void wheelScrolls();
    void inputMethodCompose();
    void inputMethodQueries();
    void compositionCommitsWhereTyped_data();
    void compositionCommitsWhereTyped();
    void compositionWrapsWithItsRow();
    void longLineRowsAfterEdit_data();
    void longLineRowsAfterEdit();
    void wordPulledUpOverAPieceStart();
    void smallPiecesRowsAfterEdits_data();
    void smallPiecesRowsAfterEdits();
    void rowsAcrossPieceJoins_data();
    void rowsAcrossPieceJoins();
    void rowsAfterEditsThatChangeTheScript_data();
    void rowsAfterEditsThatChangeTheScript();
    void rowsAfterAComposition_data();
    void rowsAfterAComposition();
    void compositionWithRowsStartingInsideIt_data();
    void compositionWithRowsStartingInsideIt();
    void bigPageRowsAndCaret();
    void resizeKeepsTheTopText();
    void scrollBarToTheEndOfALongLine();
    void thumbToTheEndInOneDrag();
    void farIntoALongLineLaysOutLittle();
    void endReachesTheEndOfAWrappedRow();
    void tripleClickAndDragsByWordsAndLines();
    void dragHeldPastTheEdgeScrolls();
    void dropsFromOtherPrograms();
    void accessibleText();
    void rowsDrawAsTextLayoutDraws_data();
    void rowsDrawAsTextLayoutDraws();
    void rowsAsTallAsTheirGlyphs();
    void keysInALongLineRedrawWhatChanged_data();
    void keysInALongLineRedrawWhatChanged();
};

void TestEditBoxInput::keys_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QString>("after");
    const auto shift = Qt::ShiftModifier;
    const auto ctrl = Qt::ControlModifier;

    QTest::newRow("left") << "ab|cd" << QList<Step>{key(Qt::Key_Left)} << "a|bcd";
    QTest::newRow("right to the end")
        << "ab|cd" << QList<Step>{key(Qt::Key_Right), key(Qt::Key_Right), key(Qt::Key_Right)}
        << "abcd|";
    QTest::newRow("right over CR LF")
        << "ab|\r\ncd" << QList<Step>{key(Qt::Key_Right)} << "ab\r\n|cd";
    QTest::newRow("left over CR LF")
        << "ab\r\n|cd" << QList<Step>{key(Qt::Key_Left)} << "ab|\r\ncd";
    QTest::newRow("lone CR is one step") << "a\r|b" << QList<Step>{key(Qt::Key_Left)} << "a|\rb";
    QTest::newRow("backspace joins lines")
        << "ab\r\n|cd" << QList<Step>{key(Qt::Key_Backspace)} << "ab|cd";
    QTest::newRow("delete joins lines")
        << "ab|\r\ncd" << QList<Step>{key(Qt::Key_Delete)} << "ab|cd";
    QTest::newRow("backspace a surrogate pair")
        << QStringLiteral("a\U0001F600|") << QList<Step>{key(Qt::Key_Backspace)} << "a|";
    QTest::newRow("shift+right selects")
        << "a|bc" << QList<Step>{key(Qt::Key_Right, shift), key(Qt::Key_Right, shift)} << "a^bc|";
    QTest::newRow("shift+left selects backwards")
        << "abc|" << QList<Step>{key(Qt::Key_Left, shift)} << "ab|c^";
    QTest::newRow("left drops a selection at its start")
        << "a^bc|d" << QList<Step>{key(Qt::Key_Left)} << "a|bcd";
    QTest::newRow("right drops a selection at its end")
        << "a|bc^d" << QList<Step>{key(Qt::Key_Right)} << "abc|d";
    QTest::newRow("ctrl+left by words")
        << "one two| three" << QList<Step>{key(Qt::Key_Left, ctrl)} << "one |two three";
    QTest::newRow("ctrl+right by words")
        << "one |two three" << QList<Step>{key(Qt::Key_Right, ctrl)} << "one two |three";
    QTest::newRow("ctrl+right to the next line")
        << "one|\r\ntwo" << QList<Step>{key(Qt::Key_Right, ctrl)} << "one\r\n|two";
    QTest::newRow("ctrl+shift+right")
        << "|one two" << QList<Step>{key(Qt::Key_Right, ctrl | shift)} << "^one |two";
    QTest::newRow("home") << "ab\r\ncd|ef" << QList<Step>{key(Qt::Key_Home)} << "ab\r\n|cdef";
    QTest::newRow("end") << "ab\r\nc|def\r\ng" << QList<Step>{key(Qt::Key_End)}
                         << "ab\r\ncdef|\r\ng";
    QTest::newRow("shift+home") << "ab\r\ncd|ef" << QList<Step>{key(Qt::Key_Home, shift)}
                                << "ab\r\n|cd^ef";
    QTest::newRow("ctrl+home") << "ab\r\ncd|ef" << QList<Step>{key(Qt::Key_Home, ctrl)}
                               << "|ab\r\ncdef";
    QTest::newRow("ctrl+end") << "a|b\r\ncdef" << QList<Step>{key(Qt::Key_End, ctrl)}
                              << "ab\r\ncdef|";
    QTest::newRow("ctrl+shift+end")
        << "a|b\r\ncd" << QList<Step>{key(Qt::Key_End, ctrl | shift)} << "a^b\r\ncd|";
    QTest::newRow("up keeps the column")
        << "abcd\r\nab|cd" << QList<Step>{key(Qt::Key_Up)} << "ab|cd\r\nabcd";
    QTest::newRow("down keeps the column")
        << "ab|cd\r\nabcd" << QList<Step>{key(Qt::Key_Down)} << "abcd\r\nab|cd";
    QTest::newRow("down through a short line")
        << "abc|d\r\na\r\nabcd" << QList<Step>{key(Qt::Key_Down), key(Qt::Key_Down)}
        << "abcd\r\na\r\nabc|d";
    QTest::newRow("up on the first line stays")
        << "ab|cd" << QList<Step>{key(Qt::Key_Up)} << "ab|cd";
    QTest::newRow("down on the last line stays")
        << "ab|cd" << QList<Step>{key(Qt::Key_Down)} << "ab|cd";
    QTest::newRow("shift+down on the last line keeps the selection")
        << "a^b|c" << QList<Step>{key(Qt::Key_Down, shift)} << "a^b|c";
    QTest::newRow("shift+down") << "a|b\r\ncd" << QList<Step>{key(Qt::Key_Down, shift)}
                                << "a^b\r\nc|d";
    QTest::newRow("typing replaces the selection")
        << "a^bc|d" << QList<Step>{type("x"), type("y")} << "axy|d";
    QTest::newRow("enter types CR LF") << "ab|c" << QList<Step>{key(Qt::Key_Return)} << "ab\r\n|c";
    QTest::newRow("keypad enter") << "ab|" << QList<Step>{key(Qt::Key_Enter)} << "ab\r\n|";
    QTest::newRow("tab") << "a|b" << QList<Step>{key(Qt::Key_Tab)} << "a\t|b";
    QTest::newRow("backspace deletes the selection")
        << "a^bc|d" << QList<Step>{key(Qt::Key_Backspace)} << "a|d";
    QTest::newRow("delete at the end") << "ab|" << QList<Step>{key(Qt::Key_Delete)} << "ab|";
    QTest::newRow("backspace at the start")
        << "|ab" << QList<Step>{key(Qt::Key_Backspace)} << "|ab";
    QTest::newRow("ctrl+a") << "a|b\r\nc" << QList<Step>{key(Qt::Key_A, ctrl)} << "^ab\r\nc|";
    QTest::newRow("ctrl+x then ctrl+v")
        << "^ab|c" << QList<Step>{key(Qt::Key_X, ctrl), key(Qt::Key_End), key(Qt::Key_V, ctrl)}
        << "cab|";
    QTest::newRow("ctrl+c then ctrl+v over a line break")
        << "^a\r\nb|"
        << QList<Step>{key(Qt::Key_C, ctrl), key(Qt::Key_V, ctrl), key(Qt::Key_V, ctrl)}
        << "a\r\nba\r\nb|";
    QTest::newRow("ctrl+z takes back a typing run")
        << "a|" << QList<Step>{type("x"), type("y"), key(Qt::Key_Z, ctrl)} << "a|";
    QTest::newRow("ctrl+z twice puts it back")
        << "a|" << QList<Step>{type("x"), type("y"), key(Qt::Key_Z, ctrl), key(Qt::Key_Z, ctrl)}
        << "axy|";
    QTest::newRow("ctrl+z takes back a run of backspaces")
        << "abc|"
        << QList<Step>{key(Qt::Key_Backspace), key(Qt::Key_Backspace), key(Qt::Key_Z, ctrl)}
        << "abc|";
    QTest::newRow("ctrl+backspace deletes the word before")
        << "one two|" << QList<Step>{key(Qt::Key_Backspace, ctrl)} << "one |";
    QTest::newRow("ctrl+delete deletes the word after")
        << "one |two three" << QList<Step>{key(Qt::Key_Delete, ctrl)} << "one |three";
    QTest::newRow("escape types nothing") << "a|" << QList<Step>{key(Qt::Key_Escape)} << "a|";
    QTest::newRow("japanese typed") << "|" << QList<Step>{type("日本")} << "日本|";

    // User-perceived characters stay whole under Left, Right, Delete and Shift; Backspace
    // takes one code point (a surrogate pair whole).
    const Step left = key(Qt::Key_Left);
    const Step right = key(Qt::Key_Right);
    const Step del = key(Qt::Key_Delete);
    const Step backspace = key(Qt::Key_Backspace);
    QTest::newRow("delete an emoji with its skin tone")
        << QStringLiteral("x|👍🏽y") << QList<Step>{del} << "x|y";
    QTest::newRow("delete a family joined by ZWJ")
        << QStringLiteral("x|👨‍👩‍👧y") << QList<Step>{del} << "x|y";
    QTest::newRow("delete e with a combining accent")
        << QStringLiteral("|e\u0301x") << QList<Step>{del} << "|x";
    QTest::newRow("right over ka with a combining voiced mark")
        << QStringLiteral("|か\u3099x") << QList<Step>{right} << QStringLiteral("か\u3099|x");
    QTest::newRow("left over a flag")
        << QStringLiteral("a🇯🇵|") << QList<Step>{left} << QStringLiteral("a|🇯🇵");
    QTest::newRow("right over a kanji with its variation selector")
        << QStringLiteral("|葛\U000E0100x") << QList<Step>{right}
        << QStringLiteral("葛\U000E0100|x");
    QTest::newRow("typing after a kanji with its variation selector")
        << QStringLiteral("|葛\U000E0100") << QList<Step>{right, type("a")}
        << QStringLiteral("葛\U000E0100a|");
    QTest::newRow("shift+right selects a whole emoji")
        << QStringLiteral("|👍🏽y") << QList<Step>{key(Qt::Key_Right, shift)}
        << QStringLiteral("^👍🏽|y");
    QTest::newRow("shift+left selects a whole flag")
        << QStringLiteral("🇯🇵|") << QList<Step>{key(Qt::Key_Left, shift)} << QStringLiteral("|🇯🇵^");
    QTest::newRow("backspace takes the skin tone alone")
        << QStringLiteral("x👍🏽|") << QList<Step>{backspace} << QStringLiteral("x👍|");
    QTest::newRow("backspace takes the accent alone")
        << QStringLiteral("e\u0301|") << QList<Step>{backspace} << "e|";

    // Words end at spaces, at Qt's word separators and at every change of script.
    const Step wordLeft = key(Qt::Key_Left, ctrl);
    const Step wordRight = key(Qt::Key_Right, ctrl);
    const QString tagged = QStringLiteral("HTMLタグ<b>太字");
    QTest::newRow("ctrl+backspace takes a kanji word")
        << tagged + "|" << QList<Step>{key(Qt::Key_Backspace, ctrl)}
        << QStringLiteral("HTMLタグ<b>|");
    QTest::newRow("ctrl+left stops at each separator")
        << tagged + "|" << QList<Step>{wordLeft, wordLeft} << QStringLiteral("HTMLタグ<b|>太字");
    QTest::newRow("ctrl+left stops between latin and katakana")
        << tagged + "|" << QList<Step>{wordLeft, wordLeft, wordLeft, wordLeft, wordLeft}
        << QStringLiteral("HTML|タグ<b>太字");
    QTest::newRow("ctrl+right through kanji, hiragana, katakana")
        << QStringLiteral("|漢字かなカナ") << QList<Step>{wordRight, wordRight}
        << QStringLiteral("漢字かな|カナ");
    QTest::newRow("ctrl+delete takes a kanji word")
        << QStringLiteral("|太字です") << QList<Step>{key(Qt::Key_Delete, ctrl)}
        << QStringLiteral("|です");
    QTest::newRow("the long-vowel mark stays in its katakana word")
        << QStringLiteral("|コーヒーを") << QList<Step>{wordRight} << QStringLiteral("コーヒー|を");
    QTest::newRow("digits stay in their word")
        << QStringLiteral("|第1回 x") << QList<Step>{wordRight} << QStringLiteral("第1回 |x");
    QTest::newRow("ctrl+right over a separator and its space")
        << "one two|, three" << QList<Step>{wordRight} << "one two, |three";
    QTest::newRow("ctrl+shift+left selects a kanji word")
        << QStringLiteral("<b>太字|") << QList<Step>{key(Qt::Key_Left, ctrl | shift)}
        << QStringLiteral("<b>|太字^");
}

void TestEditBoxInput::keys() {
    QFETCH(QString, before);
    QFETCH(QList<Step>, steps);
    QFETCH(QString, after);
    ShownBox s;
    setMarked(s.box, before);
    QCOMPARE(marked(s.box), before);
    for (const Step& step : steps) {
        if (step.key)
            QTest::keyClick(&s.box, Qt::Key(step.key), step.modifiers);
        else
            typeText(s.box, step.typed);
    }
    QCOMPARE(marked(s.box), after);
}

void TestEditBoxInput::pageKeys() {
    ShownBox s;
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QString::number(i);
    s.box.setText(lines.join(QStringLiteral("\r\n")));
    QTest::keyClick(&s.box, Qt::Key_PageDown);
    const int line = s.box.text().left(s.box.cursorPosition()).count(QStringLiteral("\r\n"));
    QVERIFY2(line > 3 && line < 40, qPrintable(QString::number(line)));
    QVERIFY(s.box.verticalScrollBar()->value() > 0);
    QTest::keyClick(&s.box, Qt::Key_PageDown, Qt::ShiftModifier);
    QVERIFY(s.box.selLength() > 0);
    QTest::keyClick(&s.box, Qt::Key_PageUp);
    QTest::keyClick(&s.box, Qt::Key_PageUp);
    QCOMPARE(s.box.cursorPosition(), 0);
    QCOMPARE(s.box.verticalScrollBar()->value(), 0);
    // The caret at the end is in view.
    QTest::keyClick(&s.box, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(s.box.viewport()->rect().contains(s.box.cursorRect().center()));
    QCOMPARE(s.box.verticalScrollBar()->value(), s.box.verticalScrollBar()->maximum());
}

void TestEditBoxInput::noOpKeysChangeNothing_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    const int ctrl = int(Qt::ControlModifier);
    QTest::newRow("ctrl+backspace at the start") << "|ab" << int(Qt::Key_Backspace) << ctrl;
    QTest::newRow("ctrl+delete at the end") << "ab|" << int(Qt::Key_Delete) << ctrl;
    QTest::newRow("backspace at the start") << "|ab" << int(Qt::Key_Backspace) << 0;
    QTest::newRow("delete at the end") << "ab|" << int(Qt::Key_Delete) << 0;
    QTest::newRow("ctrl+x with nothing selected") << "a|b" << int(Qt::Key_X) << ctrl;
    QTest::newRow("ctrl+v with an empty clipboard") << "a|b" << int(Qt::Key_V) << ctrl;
}

// A key that changes nothing raises no change, and the undo still takes back the last edit.
void TestEditBoxInput::noOpKeysChangeNothing() {
    QFETCH(QString, before);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    ShownBox s;
    const Marked m = parse(before);
    // The last real edit: an X typed after the first character.
    s.box.setText(m.text);
    s.box.setSelStart(1);
    QTest::keyClicks(&s.box, "X");
    s.box.setSelStart(m.caret + (m.caret >= 1 ? 1 : 0));
    const QString text = s.box.text();
    QSignalSpy changed(&s.box, &EditBox::changed);
    QTest::keyClick(&s.box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(s.box.text(), text);
    QCOMPARE(changed.count(), 0);
    QVERIFY(s.box.canUndo());
    s.box.undoOnce();
    QCOMPARE(s.box.text(), m.text);
}

// The menu's undo and Ctrl+Z share the one record; taking back an undo restores the edit.
void TestEditBoxInput::undoOfUndoRestores() {
    EditBox box;
    box.setText(QStringLiteral("abc"));
    box.setSelStart(1);
    box.setSelLength(1);
    box.setSelText(QStringLiteral("XY"));
    QCOMPARE(box.text(), QStringLiteral("aXYc"));
    box.undoOnce();
    QCOMPARE(box.text(), QStringLiteral("abc"));
    QVERIFY(box.canUndo());
    box.undoOnce();
    QCOMPARE(box.text(), QStringLiteral("aXYc"));
    box.emptyUndoBuffer();
    box.undoOnce();
    QCOMPARE(box.text(), QStringLiteral("aXYc"));
    // A new text forgets the record.
    box.setSelText(QStringLiteral("z"));
    box.setText(QStringLiteral("new"));
    QVERIFY(!box.canUndo());
}

void TestEditBoxInput::keyHandlerSeesTextBeforeTyping() {
    ShownBox s;
    s.box.setText(QStringLiteral("ab"));
    s.box.setSelStart(2);
    QStringList seen;
    connect(&s.box, &EditBox::keyPressed, this, [&](const QKeyEvent& e) {
        seen << QString::number(e.key(), 16) + QLatin1Char(':') + s.box.text();
    });
    connect(&s.box, &EditBox::textCommitted, this,
            [&](const QString& text) { seen << text + QLatin1Char(':') + s.box.text(); });
    QTest::keyClick(&s.box, Qt::Key_Less, Qt::NoModifier);
    QTest::keyClick(&s.box, Qt::Key_Return);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日"));
    QCoreApplication::sendEvent(&s.box, &commit);
    QCOMPARE(seen, (QStringList{QString::number(Qt::Key_Less, 16) + ":ab",
                                QString::number(Qt::Key_Return, 16) + ":ab<",
                                QStringLiteral("日:ab<\r\n")}));
    QCOMPARE(s.box.text(), QStringLiteral("ab<\r\n日"));
}

void TestEditBoxInput::mouse() {
    ShownBox s;
    s.box.setText(QStringLiteral("one two three\r\nfour five"));
    QWidget* vp = s.box.viewport();
    // A click puts the caret where it is.
    QTest::mouseClick(vp, Qt::LeftButton, {}, s.pointOf(4));
    QCOMPARE(marked(s.box), QStringLiteral("one |two three\r\nfour five"));
    // Shift+click extends from there.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, s.pointOf(17));
    QCOMPARE(marked(s.box), QStringLiteral("one ^two three\r\nfo|ur five"));
    // A drag away from the selection selects.
    QTest::mouseClick(vp, Qt::LeftButton, {}, s.pointOf(0));
    QTest::mousePress(vp, Qt::LeftButton, {}, s.pointOf(8));
    QTest::mouseMove(vp, s.pointOf(11));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, s.pointOf(11));
    QCOMPARE(s.box.selText(), QStringLiteral("thr"));
    // A double click selects the word.
    QTest::mouseDClick(vp, Qt::LeftButton, {}, s.pointOf(20));
    QCOMPARE(s.box.selText(), QStringLiteral("five"));
    // Below the last row: the end.
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(5, vp->height() - 3));
    QCOMPARE(s.box.cursorPosition(), int(s.box.text().size()));
}

void TestEditBoxInput::doubleClickSelectsAWord_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("word");
    const QString tagged = QStringLiteral("HTMLタグ<b>太字です");
    QTest::newRow("kanji") << tagged << 10 << QStringLiteral("太字");
    QTest::newRow("hiragana") << tagged << 11 << QStringLiteral("です");
    QTest::newRow("katakana") << tagged << 5 << QStringLiteral("タグ");
    QTest::newRow("latin") << tagged << 1 << QStringLiteral("HTML");
    QTest::newRow("a separator alone") << tagged << 6 << QStringLiteral("<");
    QTest::newRow("an emoji whole")
        << QStringLiteral("a 👍🏽 b") << 2 << QStringLiteral("👍🏽");
}

void TestEditBoxInput::doubleClickSelectsAWord() {
    QFETCH(QString, text);
    QFETCH(int, at);
    QFETCH(QString, word);
    ShownBox s;
    s.box.setText(text);
    QTest::mouseDClick(s.box.viewport(), Qt::LeftButton, {}, s.pointOf(at));
    QCOMPARE(s.box.selText(), word);
}

void TestEditBoxInput::rightButtonReportsAndKeepsSelection() {
    ShownBox s;
    s.box.setText(QStringLiteral("hello world"));
    s.box.setSelStart(0);
    s.box.setSelLength(5);
    QSignalSpy down(&s.box, &EditBox::mouseDown);
    QTest::mouseClick(s.box.viewport(), Qt::RightButton, Qt::ShiftModifier, s.pointOf(8));
    QCOMPARE(down.count(), 1);
    QCOMPARE(down.at(0).at(0).toInt(), 2);
    QCOMPARE(down.at(0).at(1).toInt(), 1);
    QCOMPARE(s.box.selText(), QStringLiteral("hello"));
    QCOMPARE(s.box.contextMenuPolicy(), Qt::PreventContextMenu);
}

void TestEditBoxInput::wheelScrolls() {
    ShownBox s;
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("line %1").arg(i);
    s.box.setText(lines.join(QStringLiteral("\r\n")));
    QCOMPARE(s.box.verticalScrollBar()->value(), 0);
    QWheelEvent wheel(QPointF(20, 20), s.box.viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(s.box.viewport(), &wheel);
    QVERIFY(s.box.verticalScrollBar()->value() > 0);
    // The rows in view follow: the top row's text moved up.
    QVERIFY(s.box.positionAt(QPoint(5, 5)) > 0);
    QCOMPARE(s.box.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(s.box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

void TestEditBoxInput::inputMethodCompose() {
    ShownBox s;
    s.box.setText(QStringLiteral("ab"));
    s.box.setSelStart(1);
    QSignalSpy keys(&s.box, &EditBox::textCommitted);
    QSignalSpy changed(&s.box, &EditBox::changed);
    // The preedit is shown, not typed.
    QInputMethodEvent preedit(QStringLiteral("にほん"),
                              {{QInputMethodEvent::Cursor, 2, 1, QVariant()}});
    QCoreApplication::sendEvent(&s.box, &preedit);
    QCOMPARE(s.box.text(), QStringLiteral("ab"));
    QCOMPARE(keys.count(), 0);
    QCOMPARE(changed.count(), 0);
    const QRect caret = s.box.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QRect plain = s.box.cursorRect().translated(s.box.viewport()->pos());
    QVERIFY(caret.left() > plain.left()); // inside the preedit, after two characters
    s.box.viewport()->repaint();          // the preedit draws
    // The commit is typed like keys, in place of the preedit.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QCoreApplication::sendEvent(&s.box, &commit);
    QCOMPARE(s.box.text(), QStringLiteral("a日本b"));
    QCOMPARE(keys.count(), 1);
    QCOMPARE(keys.at(0).at(0).toString(), QStringLiteral("日本"));
    QCOMPARE(s.box.selStart(), 3);
    // A commit that replaces text before the caret.
    QInputMethodEvent replace;
    replace.setCommitString(QStringLiteral("語"), -1, 1);
    QCoreApplication::sendEvent(&s.box, &replace);
    QCOMPARE(s.box.text(), QStringLiteral("a日語b"));
    // Typed input goes back in one undo.
    s.box.undoOnce();
    QCOMPARE(s.box.text(), QStringLiteral("a日本b"));
}

namespace {

void compose(EditBox& box, const QString& preedit) {
    QInputMethodEvent e(preedit, {{QInputMethodEvent::Cursor, int(preedit.size()), 1, QVariant()}});
    QCoreApplication::sendEvent(&box, &e);
}

} // namespace

// Whatever the input method does when the box ends a composition (a key, a click, a drop) or
// when the focus moves away, what it sends goes in once, where it was typed while the caret is
// still there, and the box never types the composition itself. A click on the composition is
// the input method's own.
void TestEditBoxInput::compositionCommitsWhereTyped_data() {
    QTest::addColumn<int>("sends");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("composing"); // still shown afterwards
    using Sends = StandInInputMethod::Sends;
    const int asked = int(Sends::WhenAsked);
    const int reset = int(Sends::WhenReset);
    const int later = int(Sends::Later);
    const int never = int(Sends::Never);
    QTest::newRow("asked: click") << asked << "click" << QStringLiteral("liにほんごne|") << false;
    QTest::newRow("asked: right") << asked << "right" << QStringLiteral("liにほんごn|e") << false;
    QTest::newRow("asked: end") << asked << "end" << QStringLiteral("liにほんごne|") << false;
    QTest::newRow("asked: drop") << asked << "drop" << QStringLiteral("liにほんごne^D|") << false;
    // It keeps composing while another window has the focus, or a menu.
    QTest::newRow("asked: other window") << asked << "window" << QStringLiteral("li|ne") << true;
    QTest::newRow("asked: menu") << asked << "menu" << QStringLiteral("li|ne") << true;
    QTest::newRow("reset: click") << reset << "click" << QStringLiteral("liにほんごne|") << false;
    QTest::newRow("reset: right") << reset << "right" << QStringLiteral("liにほんごn|e") << false;
    QTest::newRow("reset: drop") << reset << "drop" << QStringLiteral("liにほんごne^D|") << false;
    QTest::newRow("reset: other window")
        << reset << "window" << QStringLiteral("liにほんご|ne") << false;
    QTest::newRow("reset: menu") << reset << "menu" << QStringLiteral("liにほんご|ne") << false;
    // Sent after the key or the click has moved the caret: it goes in there, once.
    QTest::newRow("later: click") << later << "click" << QStringLiteral("lineにほんご|") << false;
    QTest::newRow("later: right") << later << "right" << QStringLiteral("linにほんご|e") << false;
    QTest::newRow("later: other window")
        << later << "window" << QStringLiteral("liにほんご|ne") << false;
    QTest::newRow("later: menu") << later << "menu" << QStringLiteral("liにほんご|ne") << false;
    QTest::newRow("never: click") << never << "click" << QStringLiteral("line|") << false;
    QTest::newRow("never: right") << never << "right" << QStringLiteral("lin|e") << false;
    QTest::newRow("never: drop") << never << "drop" << QStringLiteral("line^D|") << false;
    QTest::newRow("never: other window") << never << "window" << QStringLiteral("li|ne") << true;
    QTest::newRow("click on the composition")
        << reset << "composition" << QStringLiteral("li|ne") << true;
}

void TestEditBoxInput::compositionCommitsWhereTyped() {
    QFETCH(int, sends);
    QFETCH(QString, action);
    QFETCH(QString, after);
    QFETCH(bool, composing);
    ShownBox s;
    StandInInputMethod im{StandInInputMethod::Sends(sends)};
    s.box.setInputMethod(&im);
    s.box.activateWindow();
    s.box.setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&s.box));
    setMarked(s.box, QStringLiteral("li|ne"));
    const QRect caret = s.box.cursorRect();
    QSignalSpy committed(&s.box, &EditBox::textCommitted);
    im.compose(&s.box, QStringLiteral("にほんご"));
    QCOMPARE(s.box.text(), QStringLiteral("line"));
    QLineEdit other;
    QMenu menu;
    menu.addAction(QStringLiteral("item"));
    if (action == "click") {
        // Below the text: the caret goes to its end.
        QTest::mouseClick(s.box.viewport(), Qt::LeftButton, {},
                          QPoint(5, s.box.viewport()->height() - 3));
    } else if (action == "composition") {
        // Between its second and third characters.
        const int width = QFontMetrics(s.box.font()).horizontalAdvance(u'に');
        QTest::mouseClick(s.box.viewport(), Qt::LeftButton, {},
                          QPoint(caret.left() + 2 * width + 1, caret.center().y()));
        QCOMPARE(im.clicks, QList<int>{2});
    } else if (action == "right") {
        QTest::keyClick(&s.box, Qt::Key_Right);
    } else if (action == "end") {
        QTest::keyClick(&s.box, Qt::Key_End);
    } else if (action == "drop") {
        QMimeData text;
        text.setText(QStringLiteral("D"));
        const QPoint end(s.box.viewport()->width() - 5, caret.center().y());
        QDragEnterEvent enter(end, Qt::CopyAction, &text, Qt::LeftButton, {});
        QCoreApplication::sendEvent(s.box.viewport(), &enter);
        QDropEvent drop(end, Qt::CopyAction, &text, Qt::LeftButton, {});
        QCoreApplication::sendEvent(s.box.viewport(), &drop);
    } else if (action == "window") {
        other.show();
        other.activateWindow();
        other.setFocus();
        QTRY_VERIFY(other.hasFocus());
    } else {
        menu.popup(s.box.mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(menu.isVisible());
    }
    QTRY_COMPARE(marked(s.box), after); // what is sent later comes on the next turn
    const bool typed =
        s.box.text() != QStringLiteral("line") && s.box.text() != QStringLiteral("lineD");
    QCOMPARE(committed.count(), typed ? 1 : 0);
    const QRect shownCaret = s.box.cursorRect().translated(s.box.viewport()->pos());
    QCOMPARE(s.box.inputMethodQuery(Qt::ImCursorRectangle).toRect() != shownCaret, composing);
    if (typed && action != "drop") {
        // It went in as typing: one undo takes it back.
        s.box.undoOnce();
        QCOMPARE(s.box.text(), QStringLiteral("line"));
    }
}

// The composed text is laid out with its row: it wraps at the box's edge, a separator in
// the row shows as a box, and the caret inside it is where it is drawn.
void TestEditBoxInput::compositionWrapsWithItsRow() {
    ShownBox s;
    setMarked(s.box, QStringLiteral("a\u2028b|c\r\nnext"));
    const int rows = s.box.verticalScrollBar()->maximum() + s.box.verticalScrollBar()->pageStep();
    compose(s.box, QStringLiteral("x"));
    QRect caret = s.box.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    caret.translate(-s.box.viewport()->pos());
    QVERIFY(caret.left() > s.box.characterRect(2).right()); // past "b": the row goes on
    QVERIFY(caret.right() < s.box.characterRect(4).left() + s.box.characterRect(3).width());
    QCOMPARE(caret.top(), s.box.cursorRect().top());
    // Longer than the row: the composed text wraps, and the caret at its end is rows lower.
    compose(s.box, QString(200, QChar(0x3042)));
    caret = s.box.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    caret.translate(-s.box.viewport()->pos());
    QVERIFY(caret.top() >= s.box.cursorRect().bottom());
    QVERIFY(caret.right() <= s.box.viewport()->width());
    // The next line moved down with it (the row below holds composed text, which stands at
    // the caret), and comes back when the composition ends.
    const QPoint below(5, s.box.cursorRect().bottom() + 3);
    QCOMPARE(s.box.positionAt(below), 3);
    s.box.viewport()->repaint();
    compose(s.box, QString());
    QCOMPARE(s.box.positionAt(below), 6);
    QCOMPARE(s.box.verticalScrollBar()->maximum() + s.box.verticalScrollBar()->pageStep(), rows);
    QCOMPARE(s.box.text(), QStringLiteral("a\u2028bc\r\nnext"));
}

void TestEditBoxInput::inputMethodQueries() {
    ShownBox s;
    const QString line = QString(3000, u'x') + QStringLiteral("AB") + QString(3000, u'y');
    s.box.setText(QStringLiteral("first\r\n") + line + QStringLiteral("\r\nlast"));
    const int lineStart = 7;
    s.box.setSelection(lineStart + 2999, lineStart + 3001); // "xA", caret after the A
    QCOMPARE(s.box.inputMethodQuery(Qt::ImEnabled).toBool(), true);
    QVERIFY(s.box.inputMethodQuery(Qt::ImHints).toInt() & Qt::ImhMultiLine);
    QCOMPARE(s.box.inputMethodQuery(Qt::ImFont).value<QFont>().family(), s.box.font().family());
    const QString around = s.box.inputMethodQuery(Qt::ImSurroundingText).toString();
    const int cursor = s.box.inputMethodQuery(Qt::ImCursorPosition).toInt();
    const int anchor = s.box.inputMethodQuery(Qt::ImAnchorPosition).toInt();
    // A stretch of the caret's line only, with the caret and anchor inside it.
    QVERIFY(around.size() < 2000);
    QVERIFY(!around.contains(u'\r'));
    QCOMPARE(around.mid(cursor - 1, 2), QStringLiteral("AB"));
    QCOMPARE(around.mid(anchor, 2), QStringLiteral("xA"));
    QCOMPARE(s.box.inputMethodQuery(Qt::ImCurrentSelection).toString(), QStringLiteral("xA"));
    const QRect r = s.box.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY(r.height() > 0);
    QCOMPARE(r, s.box.cursorRect().translated(s.box.viewport()->pos()));
    QVERIFY(s.box.viewport()->rect().contains(s.box.cursorRect().center())); // scrolled to it
}

void TestEditBoxInput::longLineRowsAfterEdit_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<int>("removed");
    const QString text = words(6000); // about 33,000 characters in one line
    QTest::newRow("a word in the middle") << text << 16000 << QStringLiteral("inserted ") << 0;
    QTest::newRow("a character at a piece's start")
        << text << int(editbox::EditBoxLayout::kDefaultPiece) << QStringLiteral("q") << 0;
    QTest::newRow("deleting pulls a word up") << text << 20011 << QString() << 7;
    QTest::newRow("near the start") << text << 3 << QStringLiteral("xyz") << 1;
    QTest::newRow("near the end") << text << int(text.size()) - 5 << QStringLiteral("!") << 0;
    QString noSpaces(30000, u'm');
    for (int i = 0; i < noSpaces.size(); i += 7)
        noSpaces[i] = u'i';
    QTest::newRow("no spaces") << noSpaces << 15000 << QStringLiteral("W") << 0;
}

// Rows of a long line after an edit are the rows the whole line laid out at once would
// have, and the edit lays out only a few pieces of it.
void TestEditBoxInput::longLineRowsAfterEdit() {
    QFETCH(QString, line);
    QFETCH(int, at);
    QFETCH(QString, inserted);
    QFETCH(int, removed);
    ShownBox s;
    s.box.setText(QStringLiteral("before\r\n") + line + QStringLiteral("\r\nafter"));
    const qreal width = s.box.viewport()->width() - 8;
    const std::vector<qsizetype> before = s.box.rowStarts(1);
    QCOMPARE(before, wholeLineRows(line, s.box.font(), width));
    QVERIFY(before.size() > 100);

    s.box.setSelStart(8 + at);
    s.box.setSelLength(removed);
    s.box.viewport()->repaint();
    s.box.resetLayoutsMade();
    s.box.setSelText(inserted);
    s.box.viewport()->repaint();
    QVERIFY2(s.box.layoutsMade() <= 4, qPrintable(QString::number(s.box.layoutsMade())));

    QString edited = line;
    edited.replace(at, removed, inserted);
    QCOMPARE(s.box.text(), QStringLiteral("before\r\n") + edited + QStringLiteral("\r\nafter"));
    QCOMPARE(s.box.rowStarts(1), wholeLineRows(edited, s.box.font(), width));
}

void TestEditBoxInput::smallPiecesRowsAfterEdits_data() {
    QTest::addColumn<int>("piece");
    QTest::newRow("pieces of 16") << 16;
    QTest::newRow("pieces of 24") << 24;
    QTest::newRow("pieces of 50") << 50;
}

// With pieces of a few characters, short texts cross many piece joins: the rows are still the
// whole line's, after edits at joins, across them and near the ends.
void TestEditBoxInput::smallPiecesRowsAfterEdits() {
    QFETCH(int, piece);
    EditBox box(EditBox::Sizes{8, piece});
    box.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    box.resize(300, 200);
    box.show();
    const qreal width = box.viewport()->width() - 8;
    QString line = words(40) + QString(150, u'w') + QStringLiteral(" 日本語の文章 ") + words(20);
    box.setText(QStringLiteral("x\r\n") + line);
    QCOMPARE(box.rowStarts(1), wholeLineRows(line, box.font(), width));
    struct Edit {
        int at;
        int removed;
        QString inserted;
    };
    const Edit edits[] = {{piece, 0, QStringLiteral("q")},         {piece * 3 - 1, 4, QString()},
                          {5, 0, QStringLiteral("longer words ")}, {120, 30, QStringLiteral("x y")},
                          {int(line.size()) - 3, 3, QString()},    {0, 1, QStringLiteral("Z")}};
    for (const Edit& e : edits) {
        box.setSelStart(3 + e.at);
        box.setSelLength(e.removed);
        box.viewport()->repaint();
        box.setSelText(e.inserted);
        box.viewport()->repaint();
        line.replace(e.at, e.removed, e.inserted);
        QCOMPARE(box.text(), QStringLiteral("x\r\n") + line);
        QCOMPARE(box.rowStarts(1), wholeLineRows(line, box.font(), width));
    }
}

void TestEditBoxInput::rowsAcrossPieceJoins_data() {
    QTest::addColumn<QString>("text");
    const auto times = [](const QString& s, int n) { return s.repeated(n); };
    // Punctuation, digits and emoji are laid out in the script of the letters before them,
    // and so in that script's font: after kana, "&#" may come from a Japanese face.
    QTest::newRow("punctuation after kana") << times(
        QStringLiteral("-\U0001F600\ufffc\U0001F600<script>\u3042&#x26;\ufffc\u2028\u2028aaa "), 6);
    QTest::newRow("markup after half-width katakana")
        << times(QStringLiteral("<<a<<<\uff76<script>a") + QString(43, u'x'), 3);
    // Before the line's first letter they take the script of that letter, however far.
    QTest::newRow("digits before the first letter")
        << times(QStringLiteral("12,345.67 <>#&- "), 12) +
               times(QStringLiteral("\u3042\u65e5 1"), 8);
    QTest::newRow("emoji with skin tones, joiners and flags")
        << times(QStringLiteral("\u3042\U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D"
                                "\U0001F467x\U0001F44D\U0001F3FB\u200D\U0001F600 "
                                "\U0001F1EF\U0001F1F5\U0001F1EF\u2764\uFE0F&"),
                 5);
    // A row's end is decided by the word after it, which a piece's end may cut.
    QTest::newRow("long words cut by a piece's end")
        << times(QStringLiteral("ab xxxxxxxx\u65e5 xxxxxxxx\t\uff76xx xxxxxxxx\u3042"), 5);
    // And by how far that word goes: one that runs on into another script can leave the row
    // before it a character longer.
    QTest::newRow("a word that runs on into Greek")
        << times(QStringLiteral("<//abcdefghijklmnopqrstuvwxyz\u03b1 "), 4);
    QTest::newRow("markup that runs on into kanji")
        << times(QStringLiteral("<//&amp;&amp;&amp;'\u65e5\t"), 4);
    // Qt measures the row's last glyph there with a glyph of the next run, as far into it as
    // the row's last glyph is into its own: the piece's text must reach that far too.
    QTest::newRow("a word that runs on into the next run, measured far into it")
        << times(QStringLiteral("/*b>\uff76\u65e5\u25a1\ufdd2\ufdd2\ufdd2>//\ufdd2word "
                                "aa</script>><style><!--\u25a1\t<b<style>"),
                 3);
    // A row's glyphs are shaped with the text before it: a joiner before flag letters.
    QTest::newRow("flag letters after joiners")
        << times(QStringLiteral("\u3042\U0001F1EF\U0001F1EF\U0001F1EF\u3042\u200D\U0001F1EF"
                                "\u200D\U0001F1EF\U0001F1EF\U0001F1EF\U0001F1EF\U0001F1EF<!"
                                "\U0001F1EFa`"),
                 4);
    QTest::newRow("marks and surrogate pairs") << times(
        QStringLiteral("e\u0301\u0301 \t\u0301\U0001F600\U0001F600a\u0301\U0001F600b "), 8);
}

// A line laid out in pieces, however small and at whatever width, has the rows of a layout of
// the whole line, in the box's own font; the pieces laid out again once dropped keep them.
void TestEditBoxInput::rowsAcrossPieceJoins() {
    QFETCH(QString, text);
    editbox::TextStore store(8);
    store.setText(text);
    const QFont font;
    std::vector<qreal> widths;
    for (qreal w = 12; w <= 64; w += 1)
        widths.push_back(w);
    widths.insert(widths.end(), {80, 120, 159, 230});
    for (const int piece : {16, 17, 25, 33}) {
        for (const qreal width : widths) {
            editbox::EditBoxLayout layout(store, piece);
            layout.setFont(font);
            layout.setWidth(width);
            const std::vector<qsizetype> rows = layout.rowStarts(0);
            const std::vector<qsizetype> expected =
                wholeLineRows(editbox::shownText(text), font, width);
            QVERIFY2(rows == expected,
                     qPrintable(QStringLiteral("pieces of %1, width %2").arg(piece).arg(width)));
        }
    }
}

void TestEditBoxInput::rowsAfterEditsThatChangeTheScript_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    const QString marks = QStringLiteral("&<>#-=0").repeated(12);
    QTest::newRow("a letter of another script before punctuation")
        << QStringLiteral("a") + marks + QStringLiteral(" end") << 0 << 1
        << QStringLiteral("\u3042");
    QTest::newRow("a first letter put before the first one")
        << marks + QStringLiteral("ab ") + marks << 0 << 0 << QStringLiteral("\u65e5");
    QTest::newRow("the first letter taken away")
        << marks + QStringLiteral("\u3042") + marks + QStringLiteral("a") << int(marks.size()) << 1
        << QString();
    QTest::newRow("punctuation typed after a letter")
        << QStringLiteral("x\u3042") + marks << 2 << 0 << QStringLiteral("&&");
}

// After an edit that changes the script that the punctuation after it takes, the rows laid
// out again are those of the whole line: old rows that start where new ones do are not taken
// for the same, as their text may take another font now.
void TestEditBoxInput::rowsAfterEditsThatChangeTheScript() {
    QFETCH(QString, text);
    QFETCH(int, at);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    for (const int boxWidth : {60, 90, 140}) {
        EditBox box(EditBox::Sizes{8, 16});
        box.resize(boxWidth, 200);
        box.show();
        const qreal width = box.viewport()->width() - 8;
        box.setText(text);
        box.viewport()->repaint();
        QCOMPARE(box.rowStarts(0), wholeLineRows(text, box.font(), width));
        box.setSelStart(at);
        box.setSelLength(removed);
        box.setSelText(inserted);
        box.viewport()->repaint();
        const QString edited = QString(text).replace(at, removed, inserted);
        QCOMPARE(box.text(), edited);
        QCOMPARE(box.rowStarts(0), wholeLineRows(edited, box.font(), width));
    }
}

void TestEditBoxInput::rowsAfterAComposition_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("composed");
    const QString markup = QStringLiteral("&amp;<p a=b><p a=b>&amp;<\t=");
    QTest::newRow("at the end of a short line in pieces")
        << markup << int(markup.size()) << QStringLiteral("<p a=b><p a=b>\u65e5\u65e5\u65e5");
    QTest::newRow("at the end of a line twice as long")
        << markup.repeated(2) << int(markup.size()) * 2
        << QStringLiteral("<p a=b><p a=b>\u65e5\u65e5\u65e5");
    QTest::newRow("inside a word near a piece's end")
        << words(12) << 14 << QStringLiteral("xxxxxxxxxxxxxxxxxxxxxxxx");
    QTest::newRow("a space near a piece's start")
        << words(12) << 17 << QStringLiteral(" \u65e5\u672c ");
}

// A composition laid out with the rows around it, then given up, leaves the rows of the line
// without it, wherever the line's pieces were cut while it stood there.
void TestEditBoxInput::rowsAfterAComposition() {
    QFETCH(QString, text);
    QFETCH(int, at);
    QFETCH(QString, composed);
    for (const int boxWidth : {90, 150, 194, 260}) {
        EditBox box(EditBox::Sizes{8, 16});
        box.resize(boxWidth + 40, 200);
        box.show();
        box.setText(text);
        box.setSelStart(at);
        // Laid out anew only once the composed text stands there: its pieces are cut with it.
        box.resize(boxWidth, 200);
        const qreal width = box.viewport()->width() - 8;
        QInputMethodEvent compose(composed, {});
        QCoreApplication::sendEvent(&box, &compose);
        box.viewport()->repaint();
        QInputMethodEvent end;
        QCoreApplication::sendEvent(&box, &end);
        box.viewport()->repaint();
        QCOMPARE(box.text(), text);
        QCOMPARE(box.rowStarts(0), wholeLineRows(text, box.font(), width));
    }
}

void TestEditBoxInput::compositionWithRowsStartingInsideIt_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("composed");
    QTest::newRow("a tab and a letter before a mark that starts the line")
        << QStringLiteral("\u0301xxxxxxxx&amp; xxxxxxxxxxxxxxxx// */*/") << 0
        << QStringLiteral("\tb");
    QTest::newRow("rows of Japanese at the line's start")
        << words(40) << 0 << QString(60, QChar(0x3042));
    QTest::newRow("rows of Japanese in the middle")
        << words(40) << 101 << QString(60, QChar(0x3042));
    QTest::newRow("rows of Japanese at the line's end")
        << words(40) << int(words(40).size()) << QString(60, QChar(0x3042));
}

// A composition whose text the rows break inside, laid out in small pieces: the line is laid
// out (a piece never ends inside or right after the composed text, whose column is its own),
// and once committed its rows are the whole line's.
void TestEditBoxInput::compositionWithRowsStartingInsideIt() {
    QFETCH(QString, line);
    QFETCH(int, at);
    QFETCH(QString, composed);
    EditBox box(EditBox::Sizes{8, 17});
    box.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    box.resize(180, 200);
    box.show();
    box.setText(QStringLiteral("x\r\n") + line);
    box.setSelStart(3 + at);
    QInputMethodEvent compose(composed, {});
    QCoreApplication::sendEvent(&box, &compose);
    box.viewport()->repaint();
    // A new width lays the line out anew with the composition in it.
    box.resize(190, 200);
    box.viewport()->repaint();
    QVERIFY(box.cursorRect().isValid());
    QInputMethodEvent commit;
    commit.setCommitString(composed);
    QCoreApplication::sendEvent(&box, &commit);
    box.viewport()->repaint();
    line.insert(at, composed);
    QCOMPARE(box.text(), QStringLiteral("x\r\n") + line);
    const qreal width = box.viewport()->width() - 8;
    QCOMPARE(box.rowStarts(1), wholeLineRows(line, box.font(), width));
}

// Shortening the first word of a piece lets it move up into the last row of the piece
// before: that row is laid out again too.
void TestEditBoxInput::wordPulledUpOverAPieceStart() {
    ShownBox s;
    QString line = words(4000);
    s.box.setText(line);
    const qreal width = s.box.viewport()->width() - 8;
    for (int piece = 1; piece <= 6; ++piece) {
        // A piece starts at the last row that begins inside the piece before it.
        const std::vector<qsizetype> rows = s.box.rowStarts(0);
        qsizetype start = 0;
        for (const qsizetype r : rows) {
            if (r < piece * editbox::EditBoxLayout::kDefaultPiece)
                start = r;
        }
        qsizetype wordEnd = start;
        while (wordEnd < line.size() && line[wordEnd] != u' ')
            ++wordEnd;
        const int removed = int(wordEnd - start) - 1;
        s.box.setSelStart(int(start) + 1);
        s.box.setSelLength(removed);
        s.box.setSelText(QString());
        s.box.viewport()->repaint();
        line.remove(start + 1, removed);
        QCOMPARE(s.box.rowStarts(0), wholeLineRows(line, s.box.font(), width));
    }
}

// A big page opens without laying out more than is shown, and the caret at its end is
// where the text ends.
void TestEditBoxInput::bigPageRowsAndCaret() {
    ShownBox s;
    QString page;
    for (int i = 0; i < 50000; ++i)
        page += QStringLiteral("<p>line %1</p>\r\n").arg(i);
    s.box.resetLayoutsMade();
    s.box.setText(page);
    s.box.viewport()->repaint();
    QVERIFY(s.box.layoutsMade() < 40);
    QTest::keyClick(&s.box, Qt::Key_End, Qt::ControlModifier);
    s.box.viewport()->repaint();
    QVERIFY(s.box.layoutsMade() < 100);
    QCOMPARE(s.box.cursorPosition(), int(page.size()));
    QTest::keyClicks(&s.box, "end");
    QVERIFY(s.box.text().endsWith(QStringLiteral("</p>\r\nend")));
    QVERIFY(s.box.viewport()->rect().contains(s.box.cursorRect().center()));
    // The line above the caret shows above it.
    const int above =
        s.box.positionAt(s.box.cursorRect().center() - QPoint(0, s.box.cursorRect().height()));
    QCOMPARE(s.box.text().mid(s.box.lineStartOf(above), 15), QStringLiteral("<p>line 49999</"));
}

// When the width changes, the rows wrap again and the text at the top of the view stays there.
void TestEditBoxInput::resizeKeepsTheTopText() {
    ShownBox s;
    s.box.setText(words(4000));
    s.box.setSelStart(12000);
    s.box.viewport()->repaint();
    const int before = s.box.positionAt(QPoint(2, 4));
    QVERIFY(before > 10000);
    s.box.resize(300, 200);
    s.box.viewport()->repaint();
    const int after = s.box.positionAt(QPoint(2, 4));
    QVERIFY2(std::abs(after - before) < 60,
             qPrintable(QStringLiteral("%1 %2").arg(before).arg(after)));
}

// The scroll bar counts estimated rows in a long line not laid out yet; dragged to its end,
// the view shows the end of the text.
void TestEditBoxInput::scrollBarToTheEndOfALongLine() {
    ShownBox s;
    // Narrow letters in a proportional font: fewer rows than their count suggests.
    s.box.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    QString line;
    for (int i = 0; i < 12000; ++i)
        line += QStringLiteral("il ");
    s.box.setText(line);
    QScrollBar* bar = s.box.verticalScrollBar();
    for (int i = 0; i < 3; ++i) {
        bar->setValue(bar->maximum());
        s.box.viewport()->repaint();
    }
    const int top = s.box.positionAt(QPoint(2, 4));
    QVERIFY2(top > line.size() * 9 / 10, qPrintable(QString::number(top)));
    QCOMPARE(s.box.positionAt(QPoint(2, s.box.viewport()->height() - 2)), int(line.size()));
}

// One drag of the thumb to the bottom shows the end, however wrong the estimate of the
// rows was.
void TestEditBoxInput::thumbToTheEndInOneDrag() {
    ShownBox s;
    s.box.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    QString line;
    for (int i = 0; i < 12000; ++i)
        line += QStringLiteral("il ");
    s.box.setText(line);
    QScrollBar* bar = s.box.verticalScrollBar();
    bar->setValue(bar->maximum());
    const QPoint bottom(2, s.box.viewport()->height() - 2);
    QTRY_COMPARE(s.box.positionAt(bottom), int(line.size()));
    QCOMPARE(bar->value(), bar->maximum());
}

// Moving far into a long line lays out only the rows near the caret; the rows before it are
// estimated, and laid out as they come into view.
void TestEditBoxInput::farIntoALongLineLaysOutLittle() {
    ShownBox s;
    const QString line = QString(400000, u'x');
    s.box.setText(line + QStringLiteral("\r\nend"));
    s.box.resetLayoutsMade();
    QTest::keyClick(&s.box, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&s.box, Qt::Key_Up);
    QTest::keyClick(&s.box, Qt::Key_End);
    s.box.viewport()->repaint();
    QVERIFY2(s.box.layoutsMade() < 20, qPrintable(QString::number(s.box.layoutsMade())));
    QCOMPARE(s.box.cursorPosition(), int(line.size()));
    QVERIFY(s.box.viewport()->rect().contains(s.box.cursorRect().center()));
    QTest::keyClicks(&s.box, "Q");
    QCOMPARE(s.box.text(), line + QStringLiteral("Q\r\nend"));
    // Scrolling up through the estimated rows shows the text as it is.
    QScrollBar* bar = s.box.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    s.box.viewport()->repaint();
    const int middle = s.box.positionAt(QPoint(5, 5));
    QVERIFY2(middle > 100000 && middle < 300000, qPrintable(QString::number(middle)));
    QTest::keyClick(&s.box, Qt::Key_Home, Qt::ControlModifier);
    s.box.viewport()->repaint();
    QCOMPARE(s.box.positionAt(QPoint(5, 5)), 0);
    // The rows from the start are the whole line's (a layout of its first part, but for
    // that part's last row, shows where they start).
    std::vector<qsizetype> rows = s.box.rowStarts(0);
    std::vector<qsizetype> expected =
        wholeLineRows(line.left(20000), s.box.font(), s.box.viewport()->width() - 8);
    expected.pop_back();
    rows.resize(expected.size());
    QCOMPARE(rows, expected);
}

// On a row that wraps without a space, End goes past its last character, Shift+End selects
// it, and the caret is drawn at that row's end; on a row that wraps at a space, before it.
void TestEditBoxInput::endReachesTheEndOfAWrappedRow() {
    ShownBox s;
    s.box.setText(QString(300, u'x') + QStringLiteral("\r\nnext"));
    const std::vector<qsizetype> rows = s.box.rowStarts(0);
    QVERIFY(rows.size() > 2);
    const int second = int(rows[1]);
    s.box.setSelStart(3);
    QTest::keyClick(&s.box, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(s.box.selStart(), 3);
    QCOMPARE(s.box.selLength(), second - 3);
    s.box.setSelStart(3);
    QTest::keyClick(&s.box, Qt::Key_End);
    QCOMPARE(s.box.cursorPosition(), second);
    const QRect first = s.box.characterRect(0);
    QCOMPARE(s.box.cursorRect().top(), first.top());
    QVERIFY(s.box.cursorRect().left() > s.box.characterRect(second - 1).left());
    // Home from there goes back to the same row's start, End again stays.
    QTest::keyClick(&s.box, Qt::Key_End);
    QCOMPARE(s.box.cursorPosition(), second);
    QTest::keyClick(&s.box, Qt::Key_Home);
    QCOMPARE(s.box.cursorPosition(), 0);
    // Words: the row wraps after a space, and End stops before it.
    s.box.setText(words(80));
    const std::vector<qsizetype> wordRows = s.box.rowStarts(0);
    QVERIFY(wordRows.size() > 2);
    s.box.setSelStart(0);
    QTest::keyClick(&s.box, Qt::Key_End);
    QCOMPARE(s.box.cursorPosition(), int(wordRows[1]) - 1);
    QCOMPARE(s.box.text().at(s.box.cursorPosition()), u' ');
}

void TestEditBoxInput::tripleClickAndDragsByWordsAndLines() {
    ShownBox s;
    s.box.setText(QStringLiteral("one two three\r\nfour five six\r\nseven"));
    QWidget* vp = s.box.viewport();
    // A third click selects the line with its line break.
    QTest::mouseDClick(vp, Qt::LeftButton, {}, s.pointOf(5));
    QCOMPARE(s.box.selText(), QStringLiteral("two"));
    QTest::mouseClick(vp, Qt::LeftButton, {}, s.pointOf(5));
    QCOMPARE(s.box.selText(), QStringLiteral("one two three\r\n"));
    // A double click held and dragged grows by whole words, both ways.
    QTest::mouseClick(vp, Qt::LeftButton, {}, s.pointOf(30));
    QTest::mouseDClick(vp, Qt::LeftButton, {}, s.pointOf(20));
    QCOMPARE(s.box.selText(), QStringLiteral("five"));
    QTest::mouseMove(vp, s.pointOf(26));
    QCOMPARE(s.box.selText(), QStringLiteral("five six"));
    QTest::mouseMove(vp, s.pointOf(5));
    QCOMPARE(s.box.selText(), QStringLiteral("two three\r\nfour five"));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, s.pointOf(5));
    // A triple click held and dragged grows by whole lines.
    QTest::mouseDClick(vp, Qt::LeftButton, {}, s.pointOf(1));
    QTest::mousePress(vp, Qt::LeftButton, {}, s.pointOf(1));
    QTest::mouseMove(vp, s.pointOf(17));
    QCOMPARE(s.box.selText(), QStringLiteral("one two three\r\nfour five six\r\n"));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, s.pointOf(17));
}

// A drag selection held below the box keeps scrolling with no mouse move.
void TestEditBoxInput::dragHeldPastTheEdgeScrolls() {
    ShownBox s;
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    s.box.setText(lines.join(QStringLiteral("\r\n")));
    QWidget* vp = s.box.viewport();
    QScrollBar* bar = s.box.verticalScrollBar();
    QTest::mousePress(vp, Qt::LeftButton, {}, s.pointOf(2));
    QTest::mouseMove(vp, QPoint(10, vp->height() + 5));
    const int first = bar->value();
    QTRY_VERIFY(bar->value() > first + 3);
    QVERIFY(s.box.selLength() > 0);
    QCOMPARE(s.box.selStart(), 2);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(10, vp->height() + 5));
}

// Text dropped from another program goes in where it is dropped, in CR LF form, and stays
// selected; dropped files are left to the window.
void TestEditBoxInput::dropsFromOtherPrograms() {
    ShownBox s;
    s.box.setText(QStringLiteral("abcdef"));
    QWidget* vp = s.box.viewport();
    QMimeData text;
    text.setText(QStringLiteral("X\nY"));
    const QPointF at = s.pointOf(3);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &text, Qt::LeftButton, {});
    QCoreApplication::sendEvent(vp, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &text, Qt::LeftButton, {});
    QCoreApplication::sendEvent(vp, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(s.box.text(), QStringLiteral("abcX\r\nYdef"));
    QCOMPARE(s.box.selText(), QStringLiteral("X\r\nY"));
    s.box.undoOnce();
    QCOMPARE(s.box.text(), QStringLiteral("abcdef"));

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/page.html"))});
    files.setText(QStringLiteral("/tmp/page.html"));
    QDragEnterEvent fileEnter(at.toPoint(), Qt::CopyAction, &files, Qt::LeftButton, {});
    QCoreApplication::sendEvent(vp, &fileEnter);
    QVERIFY(!fileEnter.isAccepted());
    QDropEvent fileDrop(at, Qt::CopyAction, &files, Qt::LeftButton, {});
    fileDrop.ignore();
    QCoreApplication::sendEvent(vp, &fileDrop);
    QVERIFY(!fileDrop.isAccepted());
    QCOMPARE(s.box.text(), QStringLiteral("abcdef"));
}

void TestEditBoxInput::accessibleText() {
    ShownBox s;
    // 28 characters as shown (30 in the text): each line break counts one.
    s.box.setText(QStringLiteral("first line\r\nsecond line\r\nthird"));
    s.box.setSelStart(15); // "sec|ond": 15 in the text, 14 as shown
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&s.box);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QAccessibleTextInterface* text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 28);
    QCOMPARE(text->cursorPosition(), 14);
    QCOMPARE(text->text(0, 28), QStringLiteral("first line\nsecond line\nthird"));
    QCOMPARE(text->text(11, 17), QStringLiteral("second"));
    int start = -1;
    int end = -1;
    QCOMPARE(text->textAtOffset(14, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("second line\n"));
    QCOMPARE(start, 11);
    QCOMPARE(end, 23);
    QCOMPARE(text->textAtOffset(14, QAccessible::WordBoundary, &start, &end),
             QStringLiteral("second"));
    QCOMPARE(text->textAfterOffset(14, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("third"));
    QCOMPARE(text->textBeforeOffset(14, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("first line\n"));
    text->setSelection(0, 11, 17);
    QCOMPARE(s.box.selText(), QStringLiteral("second"));
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE(start, 11);
    QCOMPARE(end, 17);
    // The offset at a point is the character under it, on either half of it.
    const QRect r = text->characterRect(12);
    QVERIFY(r.isValid());
    QCOMPARE(text->offsetAtPoint(r.center()), 12);
    QCOMPARE(text->offsetAtPoint(QPoint(r.right() - 1, r.center().y())), 12);
    QCOMPARE(text->offsetAtPoint(QPoint(r.left() + 1, r.center().y())), 12);
    // Text put in through accessibility gets the box's line breaks.
    auto* editable = static_cast<QAccessibleEditableTextInterface*>(
        iface->interface_cast(QAccessible::EditableTextInterface));
    QVERIFY(editable);
    editable->insertText(28, QStringLiteral("\nfourth"));
    QCOMPARE(s.box.text(), QStringLiteral("first line\r\nsecond line\r\nthird\r\nfourth"));
    // A lone CR shows as the box it is drawn as, one character.
    s.box.setText(QStringLiteral("a\rb\r\nc"));
    QCOMPARE(text->characterCount(), 5);
    QCOMPARE(text->text(0, 5), QStringLiteral("a\u25a1b\nc"));

    // Offsets count characters as AT-SPI does, which Qt's bridge passes on unchanged: a
    // character outside the BMP is one (👍🏽 two: the hand and its skin tone; the family seven,
    // with its joiners), not two UTF-16 units, so the offsets after them stay right.
    const QString family = QStringLiteral("👨‍👩‍👧‍👦");
    s.box.setText(QStringLiteral("a👍🏽b\r\n") + family + QStringLiteral("c"));
    QCOMPARE(text->characterCount(), 13);
    QCOMPARE(text->text(0, 13), QStringLiteral("a👍🏽b\n") + family + QStringLiteral("c"));
    QCOMPARE(text->text(1, 3), QStringLiteral("👍🏽"));
    QCOMPARE(text->text(12, 13), QStringLiteral("c"));
    QCOMPARE(text->textAtOffset(1, QAccessible::CharBoundary, &start, &end),
             QStringLiteral("👍🏽"));
    QCOMPARE(start, 1);
    QCOMPARE(end, 3);
    QCOMPARE(text->textAtOffset(6, QAccessible::CharBoundary, &start, &end), family);
    QCOMPARE(start, 5);
    QCOMPARE(end, 12);
    s.box.setCursorPosition(int(s.box.text().size()) - 1); // before the "c"
    QCOMPARE(text->cursorPosition(), 12);
    text->setCursorPosition(3);
    QCOMPARE(s.box.cursorPosition(), 5); // after 👍🏽, before the "b"
    text->setSelection(0, 5, 12);
    QCOMPARE(s.box.selText(), family);
    text->selection(0, &start, &end);
    QCOMPARE(start, 5);
    QCOMPARE(end, 12);
    QCOMPARE(text->offsetAtPoint(text->characterRect(12).center()), 12);
    editable->insertText(13, QStringLiteral("😀"));
    QCOMPARE(text->characterCount(), 14);
    QVERIFY(s.box.text().endsWith(QStringLiteral("c😀")));
}

namespace {

// One line of a reference drawing: its text as shown, laid out whole at the box's width.
struct ReferenceLine {
    QString text;
    QList<QTextLayout::FormatRange> drawn;   // passed to draw(): the selection
    QList<QTextLayout::FormatRange> formats; // the layout's own: the composed text's underline
    int cursor = -1;                         // QTextLayout's cursor, at this position
    int caret = -1; // the box's caret: a 1-pixel bar a row high, at this position
};

// The box's margins around the text.
constexpr int kLeft = 4;
constexpr int kTop = 2;

QImage referenceDrawing(const QWidget& viewport, const QFont& font,
                        const QList<ReferenceLine>& lines) {
    QImage image(viewport.size(), QImage::Format_ARGB32_Premultiplied);
    const QPalette& pal = viewport.palette();
    image.fill(pal.color(QPalette::Base));
    QPainter painter(&image);
    painter.setPen(pal.color(QPalette::Text));
    const qreal h = std::ceil(QFontMetricsF(font).lineSpacing());
    const qreal width = viewport.width() - 2 * kLeft;
    qreal y = kTop;
    for (const ReferenceLine& l : lines) {
        QTextLayout layout(l.text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.setFormats(l.formats);
        layout.beginLayout();
        for (int i = 0;; ++i) {
            QTextLine row = layout.createLine();
            if (!row.isValid())
                break;
            row.setLineWidth(width);
            row.setPosition(QPointF(0, i * h));
        }
        layout.endLayout();
        const QPointF origin(kLeft, y);
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QRectF rowRect(0, y + i * h, viewport.width(), h);
            painter.setClipRect(rowRect);
            layout.draw(&painter, origin, l.drawn, rowRect);
        }
        painter.setClipping(false);
        if (l.cursor >= 0)
            layout.drawCursor(&painter, origin, l.cursor, 1);
        if (l.caret >= 0) {
            const QTextLine row = layout.lineForTextPosition(l.caret);
            painter.fillRect(QRectF(kLeft + row.cursorToX(l.caret), y + row.lineNumber() * h, 1, h),
                             pal.brush(QPalette::Text));
        }
        y += layout.lineCount() * h;
    }
    return image;
}

QTextLayout::FormatRange range(int start, int length, const QTextCharFormat& format) {
    QTextLayout::FormatRange r;
    r.start = start;
    r.length = length;
    r.format = format;
    return r;
}

} // namespace

// The box draws its rows as one QTextLayout of each whole line draws them: the wrapping, a
// selection with the caret at its end, a composed text wrapping with its row and the caret in
// it.
void TestEditBoxInput::rowsDrawAsTextLayoutDraws_data() {
    QTest::addColumn<bool>("composing");
    QTest::newRow("selection and caret") << false;
    QTest::newRow("composition") << true;
}

void TestEditBoxInput::rowsDrawAsTextLayoutDraws() {
    QFETCH(bool, composing);
    // The caret stays drawn while the test looks.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    const auto restore =
        qScopeGuard([flash] { QGuiApplication::styleHints()->setCursorFlashTime(flash); });
    ShownBox s;
    QTRY_VERIFY(s.box.hasFocus());
    const QString first = QStringLiteral("A first line, partly selected");
    const QString second = words(12);
    const QString third = QStringLiteral("last <b>line</b>");
    s.box.setText(first + "\r\n" + second + "\r\n" + third);
    const QPalette& pal = s.box.viewport()->palette();
    QTextCharFormat selected;
    selected.setBackground(pal.brush(QPalette::Highlight));
    selected.setForeground(pal.brush(QPalette::HighlightedText));
    QList<ReferenceLine> lines{
        {first, {}, {}, -1, -1}, {second, {}, {}, -1, -1}, {third, {}, {}, -1, -1}};
    if (composing) {
        const int at = 30;
        s.box.setSelStart(int(first.size()) + 2 + at);
        const QString preedit = QStringLiteral("composed text that is long enough to wrap");
        QInputMethodEvent e(preedit, {{QInputMethodEvent::Cursor, 8, 1, QVariant()}});
        QCoreApplication::sendEvent(&s.box, &e);
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        lines[1].text.insert(at, preedit);
        lines[1].formats << range(at, int(preedit.size()), underline);
        lines[1].cursor = at + 8;
    } else {
        s.box.setSelStart(2);
        s.box.setSelLength(12);
        lines[0].drawn << range(2, 12, selected);
        lines[0].caret = 14;
    }
    const QImage drawn =
        s.box.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage expected = referenceDrawing(*s.box.viewport(), s.box.font(), lines);
    QCOMPARE(drawn.size(), expected.size());
    if (drawn != expected) {
        drawn.save(QDir::temp().filePath(QStringLiteral("editbox-drawn.png")));
        expected.save(QDir::temp().filePath(QStringLiteral("editbox-expected.png")));
        QFAIL("the box's drawing differs from the reference (both saved in the temp folder)");
    }
}

// A row whose marks stack above the font's ascent is made taller, so nothing of it is cut off;
// the rows below move down, and a click finds them where they are drawn.
void TestEditBoxInput::rowsAsTallAsTheirGlyphs() {
    ShownBox s(kStackingFamily);
    QCOMPARE(QFontInfo(s.box.font()).family(), kStackingFamily);
    const QString stacked = QStringLiteral("x\u0303\u0302\u0301\u0303\u0302\u0301 \u1eb4");
    s.box.setText(QStringLiteral("plain\r\n") + stacked + QStringLiteral("\r\nnext"));
    s.box.viewport()->repaint();
    const int plain = s.box.characterRect(0).height();
    const QRect tall = s.box.characterRect(7);
    const QRect next = s.box.characterRect(int(7 + stacked.size() + 2));
    QVERIFY2(tall.height() > plain, qPrintable(QString::number(tall.height())));
    QCOMPARE(next.top(), tall.bottom() + 1);
    QCOMPARE(tall.top(), s.box.characterRect(0).bottom() + 1);
    QCOMPARE(s.box.positionAt(QPoint(2, next.center().y())), int(7 + stacked.size() + 2));
    QCOMPARE(s.box.positionAt(QPoint(2, tall.top() + 1)), 7);
    // The marks are drawn in the room above, not cut off.
    const QImage drawn = s.box.viewport()->grab().toImage();
    const QColor base = s.box.viewport()->palette().color(QPalette::Base);
    bool inked = false;
    for (int y = tall.top(); y < tall.top() + (tall.height() - plain) && !inked; ++y) {
        for (int x = 0; x < drawn.width() && !inked; ++x)
            inked = drawn.pixelColor(x, y) != base;
    }
    QVERIFY(inked);
}

void TestEditBoxInput::keysInALongLineRedrawWhatChanged_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("backspaces");
    const QString plain = words(1200);
    QTest::newRow("a word") << plain << QStringLiteral("wordwordword") << 0;
    QTest::newRow("spaces and a long word")
        << plain << QStringLiteral("a b  c   ") + QString(60, QLatin1Char('x')) << 0;
    QTest::newRow("backspaces") << plain << QString() << 40;
    QTest::newRow("marks that make a row taller")
        << plain << QStringLiteral("x\u0303\u0302\u0301\u0303\u0302\u0301") << 6;
    // Rows made taller by the marks typed, and tall rows below: rows that moved down must be
    // drawn again.
    QString tall = plain;
    for (qsizetype i = 300; i < tall.size(); i += 300)
        tall.insert(i, QStringLiteral("x\u0303\u0302\u0301\u0303\u0302\u0301 "));
    QTest::newRow("tall rows") << tall << QStringLiteral("x\u0303\u0302\u0301\u0303 wordword")
                               << 12;
}

// A key in the middle of a long line draws only the rows it changed: what is on the screen
// after each key is what drawing the whole box anew gives.
void TestEditBoxInput::keysInALongLineRedrawWhatChanged() {
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(int, backspaces);
    ShownBox s(kStackingFamily);
    s.box.setText(text);
    s.box.viewport()->repaint();
    QTest::mouseClick(s.box.viewport(), Qt::LeftButton, {},
                      QPoint(s.box.viewport()->width() / 2, s.box.viewport()->height() / 2));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QVERIFY(s.box.selStart() > 0);
    const auto compare = [&](int step) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        const QRect area(s.box.viewport()->mapTo(&s.box, QPoint(0, 0)), s.box.viewport()->size());
        const QImage shown =
            s.box.screen()
                ->grabWindow(s.box.winId(), area.x(), area.y(), area.width(), area.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        const QImage anew =
            s.box.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), anew.size());
        if (shown != anew) {
            shown.save(QDir::temp().filePath(QStringLiteral("editbox-shown.png")));
            anew.save(QDir::temp().filePath(QStringLiteral("editbox-anew.png")));
            QFAIL(qPrintable(QStringLiteral("after key %1 the screen differs from the box drawn "
                                            "anew (both saved in the temp folder)")
                                 .arg(step)));
        }
    };
    int step = 0;
    for (const QChar c : typed) {
        typeText(s.box, QString(c));
        compare(++step);
        if (QTest::currentTestFailed())
            return;
    }
    for (int i = 0; i < backspaces; ++i) {
        QTest::keyClick(&s.box, Qt::Key_Backspace);
        compare(++step);
        if (QTest::currentTestFailed())
            return;
    }
}

QTEST_MAIN(TestEditBoxInput)
#include "tst_editbox_input.moc"
