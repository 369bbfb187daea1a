// Tag assistance: the tag list file, the search, the placement and the popup's keys.
#include "editbox/EditBox.h"
#include "platform/KeyCode.h"
#include "platform/ScreenUnits.h"
#include "support/MainWindowFixture.h"
#include "tags/Form2.h"
#include "tags/TagList.h"
#include "tags/TagPlacement.h"

#include <QClipboard>
#include <QMenuBar>
#include <QSpontaneKeyEvent>
#include <QtTest>

namespace {

// The entries in the list's order, which is the locale's: 見 sorts before 表 in Japanese.
QStringList inListOrder(QStringList entries) {
    sortTags(entries);
    return entries;
}

const QByteArray kSjis = "windows-31j";

// Types `keys` into `widget`: \t Tab, \r Enter, \x1b Escape, \b Backspace, another control
// code as Ctrl+letter (\x01 Ctrl+A), "⌥" then a character as Alt+that character, "⌃" then a
// character as Ctrl+that character, anything else as itself.
void typeInto(QWidget* widget, const QString& keys) {
    Qt::KeyboardModifiers held = Qt::NoModifier;
    for (const QChar c : keys) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'⌥':
            held = Qt::AltModifier;
            continue;
        case u'⌃':
            held = Qt::ControlModifier;
            continue;
        case u'\t':
            QTest::keyClick(widget, Qt::Key_Tab, held);
            break;
        case u'\r':
            QTest::keyClick(widget, Qt::Key_Return, held);
            break;
        case 0x1b:
            QTest::keyClick(widget, Qt::Key_Escape, held);
            break;
        case u'\b':
            QTest::keyClick(widget, Qt::Key_Backspace, held);
            break;
        default:
            if (u >= 1 && u <= 26)
                QTest::keyClick(widget, Qt::Key(Qt::Key_A + u - 1), held | Qt::ControlModifier);
            else
                QTest::keyClick(widget, c.toLatin1(), held);
        }
        held = Qt::NoModifier;
    }
}

QString selectedItem(const Form2& popup) {
    const int index = popup.listIndex();
    return index < 0 ? QStringLiteral("(none)") : popup.List1->item(index)->text();
}

QStringList listItems(const Form2& popup) {
    QStringList out;
    for (int i = 0; i < popup.List1->count(); ++i)
        out << popup.List1->item(i)->text();
    return out;
}

// A main window with a tag list and a document, the caret at `caret`.
struct TagFixture : MainWindowFixture {
    Form1& start(const QByteArray& tagList, const QString& text, int caret) {
        if (!tagList.isNull())
            writeFile(QStringLiteral("HTML_Tag.txt"), tagList);
        Form1& window = MainWindowFixture::start();
        window.Text1->setText(text);
        window.Text1->setSelStart(caret);
        return window;
    }
    // Types "<" into the editor, as the user does; the popup opens.
    Form2& openPopup() {
        QTest::keyClick(form->Text1, '<');
        Form2* popup = form->loadedTagPopup();
        if (!popup)
            qFatal("no tag popup after \"<\"");
        return *popup;
    }
};

const QByteArray kTags = "<div>\r\n<a href=\"\">\r\n<B>\r\n</div>\r\n<body>\r\n<br>\r\n";

} // namespace

class TestTags : public QObject {
    Q_OBJECT
private slots:
    void splitsLines_data();
    void splitsLines();
    void readsFilesStrictly();
    void hostileListIsNotRead_data();
    void hostileListIsNotRead();
    void appendKeepsListEncoding();
    void appendThatWouldChangeTheListsEncodingIsRefused();
    void sortsWithoutCase();
    void sortedReadSeesEveryChange();
    void findsFirstMatch_data();
    void findsFirstMatch();
    void appendsEntries_data();
    void appendsEntries();
    void appendedEntriesReadBack_data();
    void appendedEntriesReadBack();
    void registersSelection();
    void registeringNothingCreatesNoFile();
    void opensTagListWithShell();
    void keyCodes_data();
    void keyCodes();
    void altLetterTypesNothingInEditor();
    void placesPopup_data();
    void placesPopup();
    void popupKeys_data();
    void popupKeys();
    void popupWindow();
    void placesPopupAtCaret();
    void keysBeforeActivationGoToPopup_data();
    void keysBeforeActivationGoToPopup();
    void inputMethodTextBeforeActivationGoesToPopup();
    void compositionShowsInPopup();
    void clicksDecideWhoseKeysTheyAre();
    void mainWindowCloseStopsHandOver();
    void closeRequestsWhileThePopupTakesKeys_data();
    void closeRequestsWhileThePopupTakesKeys();
    void closeBoxKeepsTypedText();
    void lessThanWhileLoadedReusesList();
    void mainWindowCloseUnloadsPopup();
    void otherKeysLeavePopupAlone();
};

void TestTags::splitsLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("empty lines skipped")
        << QStringLiteral("\r\n<a>\r\n\r\n\r\n<b>\r\n") << QStringList{"<a>", "<b>"};
    QTest::newRow("spaces kept") << QStringLiteral("  \r\n <p> \r\n") << QStringList{"  ", " <p> "};
    QTest::newRow("duplicates kept")
        << QStringLiteral("<p>\r\n<p>\r\n") << QStringList{"<p>", "<p>"};
    QTest::newRow("lone CR ends a line") << QStringLiteral("<a>\r<b>") << QStringList{"<a>", "<b>"};
    QTest::newRow("lone LF ends a line")
        << QStringLiteral("<a>\n<b>\r\n") << QStringList{"<a>", "<b>"};
    QTest::newRow("mixed line ends")
        << QStringLiteral("<a>\n\n<b>\r<c>\r\n<d>\n") << QStringList{"<a>", "<b>", "<c>", "<d>"};
    QTest::newRow("last line without end")
        << QStringLiteral("<a>\r\n<b>") << QStringList{"<a>", "<b>"};
}

void TestTags::splitsLines() {
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QCOMPARE(splitTagLines(text), entries);
}

void TestTags::readsFilesStrictly() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("HTML_Tag.txt"));
    QCOMPARE(readSortedTagList(path, kSjis), QStringList{}); // missing
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<p>\r\n\x95\\\x8e\xa6\r\n"); // "<p>", "表示" in Shift_JIS
    f.close();
    QCOMPARE(readSortedTagList(path, kSjis), (QStringList{"<p>", QStringLiteral("表示")}));
    // A list kept in Shift_JIS by an older system reads on a UTF-8 desktop too.
    QCOMPARE(readSortedTagList(path, "UTF-8"), (QStringList{"<p>", QStringLiteral("表示")}));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<p>\r\n\xff\xff\r\n"); // a line no encoding reads is kept, read as Latin-1
    f.close();
    QCOMPARE(readSortedTagList(path, "UTF-8"), (QStringList{"<p>", QStringLiteral("ÿÿ")}));
    // A UTF-8 list with one Shift_JIS line keeps it, read as Shift_JIS; in a Shift_JIS list
    // an EUC-JP line reads as EUC-JP.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<\xe8\xa1\xa8>\r\n<\xe8\xa6\x8b>\r\n\x95\\\x8e\xa6\r\n");
    f.close();
    QCOMPARE(readSortedTagList(path, "UTF-8"),
             inListOrder({QStringLiteral("<表>"), QStringLiteral("<見>"), QStringLiteral("表示")}));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<\x95\\>\r\n<\x8c\xa9>\r\n\xc6\xfe\xce\xcf\r\n"); // 入力 in EUC-JP
    f.close();
    QCOMPARE(readSortedTagList(path, "UTF-8"),
             inListOrder({QStringLiteral("<表>"), QStringLiteral("<見>"), QStringLiteral("入力")}));
}

void TestTags::hostileListIsNotRead_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("link to an endless device") << "device" << QStringList{};
    QTest::newRow("larger than a tag list can be") << "huge" << QStringList{};
    QTest::newRow("one line of a megabyte") << "long line" << QStringList{"<b>", "<p>"};
}

// HTML_Tag.txt as a link to /dev/zero, larger than a list can be, or with one endless line:
// read as nothing (or without that line), and nothing is added to it.
void TestTags::hostileListIsNotRead() {
    QFETCH(QString, kind);
    QFETCH(QStringList, entries);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("HTML_Tag.txt"));
    QByteArray content;
    if (kind == u"device") {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else {
        content = kind == u"huge" ? QByteArray("<p>\r\n").repeated(kLargestTagList / 5 + 1)
                                  : "<p>\r\n" + QByteArray(1 << 20, 'x') + "\r\n<b>\r\n";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), content.size());
    }
    QCOMPARE(readSortedTagList(path, "UTF-8"), entries);
    if (kind != u"long line") {
        QVERIFY(!appendTagEntry(path, QStringLiteral("<i>"), "UTF-8"));
        if (kind == u"device")
            QCOMPARE(QFile::symLinkTarget(path), QStringLiteral("/dev/zero"));
        else
            QCOMPARE(QFileInfo(path).size(), qint64(content.size()));
    }
}

// Registering writes in the encoding the list is kept in.
void TestTags::appendKeepsListEncoding() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("HTML_Tag.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\x95\\\x8e\xa6\r\n"); // "表示" in Shift_JIS
    f.close();
    QVERIFY(appendTagEntry(path, QStringLiteral("<p class=\"見出し\">"), "UTF-8"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(),
             QByteArray("\x95\\\x8e\xa6\r\n<p class=\"\x8c\xa9\x8f\x6f\x82\xb5\">\r\n"));
}

// A list with a line no encoding reads is read in the encoding that reads most of its lines;
// an entry that would tip that choice to another encoding is refused and the file kept.
void TestTags::appendThatWouldChangeTheListsEncodingIsRefused() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("HTML_Tag.txt"));
    const QByteArray before("<\xc6\xfc~\xdc\r\n\">\r@=\"*\xcb\xdc\r\n\">M", 20);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(before);
    f.close();
    const QStringList entries = readSortedTagList(path, "EUC-JP");
    QVERIFY(entries.contains(QStringLiteral("@=\"*本")));

    const platform::IoResult r = appendTagEntry(path, QStringLiteral("ｶ/①<<<<<"), "EUC-JP");
    QVERIFY(!r);
    QVERIFY(r.reason.contains(QStringLiteral("別の文字コード")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QCOMPARE(readSortedTagList(path, "EUC-JP"), entries);

    // One half-width katakana alone in EUC-JP reads as a Shift_JIS kanji: a new list is not
    // started with it, rather than read back as another character. Two or more read as EUC-JP.
    const QString fresh = dir.filePath(QStringLiteral("new.txt"));
    QVERIFY(!appendTagEntry(fresh, QStringLiteral("/ｶ"), "EUC-JP"));
    QVERIFY(!QFile::exists(fresh));
    QVERIFY(appendTagEntry(fresh, QStringLiteral("/ｶｶ"), "EUC-JP"));
    QCOMPARE(readSortedTagList(fresh, "EUC-JP"), QStringList{QStringLiteral("/ｶｶ")});
}

void TestTags::sortsWithoutCase() {
    QStringList tags{"<b>", "<A>", "<B>", "<a>", "</a>", "<abbr>", "<b>"};
    sortTags(tags);
    // Equal entries without case stay side by side, in file order.
    QCOMPARE(tags, (QStringList{"</a>", "<A>", "<a>", "<abbr>", "<b>", "<B>", "<b>"}));
}

// The sorted list is reused only while the file is unchanged: an edit, even one that keeps
// the file's size, or a registration shows at the next reading.
void TestTags::sortedReadSeesEveryChange() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("HTML_Tag.txt"));
    const auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("<b>\r\n<a>\r\n");
    QCOMPARE(readSortedTagList(path, "UTF-8"), (QStringList{"<a>", "<b>"}));
    write("<d>\r\n<c>\r\n");
    QCOMPARE(readSortedTagList(path, "UTF-8"), (QStringList{"<c>", "<d>"}));
    QVERIFY(appendTagEntry(path, QStringLiteral("<A>"), "UTF-8"));
    QCOMPARE(readSortedTagList(path, "UTF-8"), (QStringList{"<A>", "<c>", "<d>"}));
    QFile::remove(path);
    QCOMPARE(readSortedTagList(path, "UTF-8"), QStringList{});
}

void TestTags::findsFirstMatch_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    const QStringList items{"<a>", "<B>", "<body>", "<br>"};
    QTest::newRow("empty text: first item") << items << QString() << 0;
    QTest::newRow("empty list") << QStringList{} << QStringLiteral("<") << -1;
    QTest::newRow("case ignored") << items << QStringLiteral("<b") << 1;
    QTest::newRow("typed upper, item lower") << items << QStringLiteral("<BR") << 3;
    QTest::newRow("whole item") << items << QStringLiteral("<A>") << 0;
    QTest::newRow("shorter item never matches") << items << QStringLiteral("<a> ") << -1;
    QTest::newRow("no match") << items << QStringLiteral("<x") << -1;
    QTest::newRow("beyond ASCII") << QStringList{"<Ä>", "<Äb>"} << QStringLiteral("<äB") << 1;
}

void TestTags::findsFirstMatch() {
    QFETCH(QStringList, items);
    QFETCH(QString, text);
    QFETCH(int, index);
    QCOMPARE(firstMatchingTag(items, text), index);
}

void TestTags::appendsEntries_data() {
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("why"); // what the failure says; none when written
    QTest::newRow("missing file is created")
        << QByteArray() << QStringLiteral("<p>") << QByteArray("<p>\r\n") << QString();
    QTest::newRow("after a line end") << QByteArray("<a>\r\n") << QStringLiteral("<p>")
                                      << QByteArray("<a>\r\n<p>\r\n") << QString();
    QTest::newRow("after a lone CR")
        << QByteArray("<a>\r") << QStringLiteral("<p>") << QByteArray("<a>\r<p>\r\n") << QString();
    // The last line would swallow the entry: it gets its line end first.
    QTest::newRow("last line without end")
        << QByteArray("<a>") << QStringLiteral("<p>") << QByteArray("<a>\r\n<p>\r\n") << QString();
    QTest::newRow("LF list") << QByteArray("<a>\n<b>\n") << QStringLiteral("<p>")
                             << QByteArray("<a>\n<b>\n<p>\n") << QString();
    QTest::newRow("LF list, last line without end")
        << QByteArray("<a>\n<b>") << QStringLiteral("<p>") << QByteArray("<a>\n<b>\n<p>\n")
        << QString();
    QTest::newRow("LF list, several lines") << QByteArray("<a>\n") << QStringLiteral("<ul>\r\n<li>")
                                            << QByteArray("<a>\n<ul>\n<li>\n") << QString();
    QTest::newRow("CR LF list") << QByteArray("<a>\r\n<b>\r\n") << QStringLiteral("<p>")
                                << QByteArray("<a>\r\n<b>\r\n<p>\r\n") << QString();
    QTest::newRow("mixed list takes CR LF")
        << QByteArray("<a>\n<b>\r\n<c>") << QStringLiteral("<p>")
        << QByteArray("<a>\n<b>\r\n<c>\r\n<p>\r\n") << QString();
    QTest::newRow("UTF-16 with a byte-order mark")
        << QByteArray("\xff\xfe<\0a\0>\0\r\0\n\0", 12) << QStringLiteral("<表>")
        << QByteArray("\xff\xfe<\0a\0>\0\r\0\n\0<\0\x68\x88>\0\r\0\n\0", 22) << QString();
    // Half a character at the end would join the entry's first: the lines before would change.
    QTest::newRow("UTF-16 with a broken last character: nothing written")
        << QByteArray("\xff\xfe<\0a\0>\0\r\0\n\0b", 13) << QStringLiteral("<p>")
        << QByteArray("\xff\xfe<\0a\0>\0\r\0\n\0b", 13)
        << QStringLiteral("ほかの行が別の文字として読まれる");
    QTest::newRow("UTF-8 list with a damaged line stays UTF-8")
        << QByteArray("<\xe8\xa1\xa8>\r\n\xff\r\n") << QStringLiteral("<表>")
        << QByteArray("<\xe8\xa1\xa8>\r\n\xff\r\n<\xe8\xa1\xa8>\r\n") << QString();
    QTest::newRow("several lines") << QByteArray("") << QStringLiteral("<ul>\r\n<li>")
                                   << QByteArray("<ul>\r\n<li>\r\n") << QString();
    QTest::newRow("code page") << QByteArray("") << QStringLiteral("<表>")
                               << QByteArray("<\x95\\>\r\n") << QString();
    QTest::newRow("not in the code page: nothing written")
        << QByteArray("<a>") << QStringLiteral("<😀>") << QByteArray("<a>")
        << QStringLiteral("「😀」(U+1F600)\r\nこの文字は Shift_JIS で保存できません");
}

void TestTags::appendsEntries() {
    QFETCH(QByteArray, before);
    QFETCH(QString, entry);
    QFETCH(QByteArray, after);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("HTML_Tag.txt"));
    if (!before.isNull()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    const platform::IoResult r = appendTagEntry(path, entry, kSjis);
    QCOMPARE(bool(r), why.isEmpty());
    QVERIFY2(r.reason.contains(why), qPrintable(r.reason));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), after);
}

// What was appended reads back, whatever line ends and encoding the list has.
void TestTags::appendedEntriesReadBack_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("LF") << QByteArray("<a>\n<b>\n");
    QTest::newRow("CR LF") << QByteArray("<a>\r\n<b>\r\n");
    QTest::newRow("mixed") << QByteArray("<a>\n<b>\r\n<c>\r");
    QTest::newRow("UTF-16LE with mark") << QByteArray("\xff\xfe<\0a\0>\0\r\0\n\0", 12);
    QTest::newRow("UTF-16BE with mark, LF") << QByteArray("\xfe\xff\0<\0a\0>\0\n", 10);
    QTest::newRow("Shift_JIS, damaged line") << QByteArray("<\x95\\>\r\n\x82\r\n");
}

void TestTags::appendedEntriesReadBack() {
    QFETCH(QByteArray, before);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("HTML_Tag.txt"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    const QStringList old = readSortedTagList(path, "UTF-8");
    QVERIFY(!old.isEmpty());
    QVERIFY(appendTagEntry(path, QStringLiteral("<見出し>"), "UTF-8"));
    QStringList expected = old;
    expected << QStringLiteral("<見出し>");
    sortTags(expected);
    QCOMPARE(readSortedTagList(path, "UTF-8"), expected);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().startsWith(before)); // what was there stays byte for byte
}

void TestTags::registersSelection() {
    TagFixture fx;
    Form1& form = fx.start("<a>", QStringLiteral("x<em>y"), 1);
    form.Text1->setSelLength(4);
    form.m_addcommand_click();
    QCOMPARE(fx.readFile(QStringLiteral("HTML_Tag.txt")), QByteArray("<a>\r\n<em>\r\n"));
    QCOMPARE(form.Text1->text(), QStringLiteral("x<em>y")); // the editor is untouched
    QCOMPARE(form.Text1->selText(), QStringLiteral("<em>"));
    QCOMPARE(QDir(fx.home.path()).entryList({"*.txt"}, QDir::Files),
             QStringList{"HTML_Tag.txt"}); // one file, whatever the case of its name

    // The new entry shows from the next load on, not in a popup already open.
    form.Text1->setSelStart(0);
    Form2& popup = fx.openPopup();
    QCOMPARE(listItems(popup), (QStringList{"<a>", "<em>"}));
    popup.unload();

    // One the list's encoding cannot hold is not written, and the user is told why.
    QVERIFY(fx.messages.asked.isEmpty());
    fx.writeFile(QStringLiteral("HTML_Tag.txt"), "<\x95\\>\r\n"); // "<表>" in Shift_JIS
    form.Text1->setText(QStringLiteral("<i>😀</i>"));
    form.Text1->selectAll();
    form.m_addcommand_click();
    QCOMPARE(fx.readFile(QStringLiteral("HTML_Tag.txt")), QByteArray("<\x95\\>\r\n"));
    QCOMPARE(fx.messages.asked.size(), 1);
    QCOMPARE(fx.messages.asked[0].text,
             QStringLiteral("ファイルを保存できませんでした\r\n") + fx.path("HTML_Tag.txt") +
                 QStringLiteral("\r\n「😀」(U+1F600)\r\nこの文字は Shift_JIS で保存できません"));
    QCOMPARE(fx.messages.asked[0].flags, platform::mb::IconWarning);
}

void TestTags::registeringNothingCreatesNoFile() {
    TagFixture fx;
    Form1& form = fx.start(QByteArray(), QStringLiteral("text"), 2);
    form.m_addcommand_click();
    QVERIFY(!QFile::exists(fx.path(QStringLiteral("html_tag.txt"))));
    QVERIFY(!QFile::exists(fx.path(QStringLiteral("HTML_Tag.txt"))));
}

void TestTags::opensTagListWithShell() {
    TagFixture fx;
    fx.writeFile(QStringLiteral("html_tag.TXT"), "<p>\r\n");
    Form1& form = fx.start(QByteArray(), QString(), 0);
    form.m_htmltag_Click();
    QCOMPARE(fx.shell.opened, QStringList{fx.path(QStringLiteral("html_tag.TXT"))});
}

void TestTags::keyCodes_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::newRow("<") << int(Qt::Key_Less) << 0 << "<" << 60;
    QTest::newRow("letter") << int(Qt::Key_B) << 0 << "b" << 98;
    QTest::newRow("Shift+letter") << int(Qt::Key_B) << int(Qt::ShiftModifier) << "B" << 66;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << "\t" << 9;
    QTest::newRow("Backtab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "" << 9;
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << "\r" << 13;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\r" << 13;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << "\x1b" << 27;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << "\b" << 8;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << "\x7f" << -1;
    QTest::newRow("arrow") << int(Qt::Key_Down) << 0 << "" << -1;
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier) << "\x01" << 1;
    QTest::newRow("Ctrl+U") << int(Qt::Key_U) << int(Qt::ControlModifier) << "\x15" << 21;
    QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier) << "\x1a" << 26;
    QTest::newRow("Alt+letter") << int(Qt::Key_B) << int(Qt::AltModifier) << "b" << -1;
    QTest::newRow("Alt+Shift+letter")
        << int(Qt::Key_B) << int(Qt::AltModifier | Qt::ShiftModifier) << "B" << -1;
    QTest::newRow("Alt+<") << int(Qt::Key_Less) << int(Qt::AltModifier) << "<" << -1;
    QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << int(Qt::AltModifier) << "\r" << -1;
    // Ctrl with a printable character types nothing; with a control code it types that.
    QTest::newRow("Ctrl+<") << int(Qt::Key_Less) << int(Qt::ControlModifier | Qt::ShiftModifier)
                            << "<" << -1;
    QTest::newRow("Ctrl+1") << int(Qt::Key_1) << int(Qt::ControlModifier) << "1" << -1;
    QTest::newRow("Ctrl+[") << int(Qt::Key_BracketLeft) << int(Qt::ControlModifier) << "\x1b" << 27;
    QTest::newRow("Ctrl+Alt+< (AltGr)")
        << int(Qt::Key_Less) << int(Qt::ControlModifier | Qt::AltModifier) << "<" << 60;
}

void TestTags::keyCodes() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(int, code);
    const QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QCOMPARE(platform::keyCode(press), code);
}

// Alt+letter and Ctrl+< in the editor type nothing and open nothing; the same keys without the
// modifier type.
void TestTags::altLetterTypesNothingInEditor() {
    TagFixture fx;
    Form1& form = fx.start(kTags, QString(), 0);
    QList<int> codes;
    connect(form.Text1, &editbox::EditBox::keyPressed, &form, [&codes](const QKeyEvent& e) {
        if (const int c = platform::keyCode(e); c >= 0)
            codes << c;
    });
    typeInto(form.Text1, QStringLiteral("⌥<⌥b⌃<"));
    QCOMPARE(form.Text1->text(), QString());
    QVERIFY(codes.isEmpty());
    QVERIFY(!form.loadedTagPopup());
    typeInto(form.Text1, QStringLiteral("b"));
    QCOMPARE(form.Text1->text(), QStringLiteral("b"));
    QCOMPARE(codes, QList<int>{98});
}

void TestTags::placesPopup_data() {
    QTest::addColumn<double>("tppY");
    QTest::addColumn<int>("boxTop");
    QTest::addColumn<int>("caretY");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("top");
    // H = 1500 twips, font height 16 px: below the line is T + 1500 + 320.
    QTest::newRow("room above") << 15.0 << 300 << 20 << 1500.0 << 3300.0;
    QTest::newRow("T equals H: below") << 15.0 << 200 << 0 << 1500.0 << 3320.0;
    QTest::newRow("just above 2H") << 15.0 << 200 << 1 << 1500.0 << 1515.0;
    QTest::newRow("near the top: below") << 15.0 << 10 << 5 << 1500.0 << 545.0;
    // 12.5 twips per pixel (115.2 dpi): 12.5 * 101 - 10 = 1252.5 rounds to 1252 (even).
    QTest::newRow("half rounds to even, down") << 12.5 << 100 << 1 << 10.0 << 1252.0;
    QTest::newRow("half rounds to even, up") << 12.5 << 100 << 3 << 10.0 << 1278.0;
}

void TestTags::placesPopup() {
    QFETCH(double, tppY);
    QFETCH(int, boxTop);
    QFETCH(int, caretY);
    QFETCH(double, height);
    QFETCH(double, top);
    PlacementInput in;
    in.twipsPerPixelX = 12.5;
    in.twipsPerPixelY = tppY;
    in.boxLeft = 101;
    in.boxTop = boxTop;
    in.caretX = 3;
    in.caretY = caretY;
    in.popupHeight = height;
    in.fontHeight = 16;
    const PopupPlace place = placeTagPopup(in);
    QCOMPARE(place.top, top);
    QCOMPARE(place.left, 1300.0); // not rounded: 12.5 * 101 + 12.5 * 3
}

// The popup opens where placeTagPopup puts it for the caret, the font and the popup's own
// outer height, title bar included, even on its first showing. The box's reference corner is
// its outer one, frame included; the caret counts from the text area inside the frame.
void TestTags::placesPopupAtCaret() {
    TagFixture fx;
    Form1& form = fx.start(kTags, QStringLiteral("one\r\ntwo\r\nthree"), 9);
    form.Text1->setFrameStyle(QFrame::Box | QFrame::Plain);
    form.Text1->setLineWidth(7);
    form.move(100, 300); // room above the caret's line for the popup
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QPoint caret = form.Text1->cursorRect().topLeft();
    const QPoint box = form.Text1->mapToGlobal(QPoint(0, 0));
    QCOMPARE(form.Text1->viewport()->mapToGlobal(QPoint(0, 0)) - box, QPoint(7, 7));
    Form2& popup = fx.openPopup();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    PlacementInput in;
    in.twipsPerPixelX = platform::twipsPerPixelX(form.Text1);
    in.twipsPerPixelY = platform::twipsPerPixelY(form.Text1);
    in.boxLeft = box.x();
    in.boxTop = box.y();
    in.caretX = caret.x();
    in.caretY = caret.y();
    in.popupHeight = platform::pixelsToTwipsY(&popup, popup.frameGeometry().height());
    in.fontHeight = form.formFontHeight();
    const PopupPlace place = placeTagPopup(in);
    QVERIFY(popup.frameGeometry().height() > popup.height()); // the frame counts
    QVERIFY(place.top + in.popupHeight <= in.twipsPerPixelY * (box.y() + caret.y())); // above
    QCOMPARE(popup.frameGeometry().top(), platform::twipsToPixelsY(&popup, place.top));
    QCOMPARE(popup.frameGeometry().left(), platform::twipsToPixelsX(&popup, place.left));
    QCOMPARE(popup.frameGeometry().left(), box.x() + caret.x());
}

void TestTags::popupKeys_data() {
    QTest::addColumn<QByteArray>("tagList");
    QTest::addColumn<QString>("keys"); // typed into the popup after "<" in the editor
    QTest::addColumn<QString>("commandName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("selected"); // "(closed)" when the popup is closed
    QTest::addColumn<int>("moveTo");       // where the caret is put before the keys; -1 leaves it
    // The document is "ab" with the caret between a and b; "<" is typed there.
    // Sorted list: </div>, <a href="">, <B>, <body>, <br>, <div>.
    QTest::newRow("just opened") << kTags << QString() << "<"
                                 << "a<b" << 2 << "</div>" << -1;
    QTest::newRow("letters search and echo") << kTags << QStringLiteral("bo") << "<bo"
                                             << "a<bob" << 4 << "<body>" << -1;
    QTest::newRow("case ignored") << kTags << QStringLiteral("BR") << "<BR"
                                  << "a<BRb" << 4 << "<br>" << -1;
    QTest::newRow("Enter inserts the item as listed") << kTags << QStringLiteral("b\r") << ""
                                                      << "a<B>b" << 4 << "(closed)" << -1;
    QTest::newRow("Tab inserts") << kTags << QStringLiteral("d\t") << ""
                                 << "a<div>b" << 6 << "(closed)" << -1;
    QTest::newRow("no match keeps the selection") << kTags << QStringLiteral("bx") << "<bx"
                                                  << "a<bxb" << 4 << "<B>" << -1;
    QTest::newRow("no match, then Enter") << kTags << QStringLiteral("bx\r") << ""
                                          << "a<B>b" << 4 << "(closed)" << -1;
    QTest::newRow("Enter at once inserts the first item") << kTags << QStringLiteral("\r") << ""
                                                          << "a</div>b" << 7 << "(closed)" << -1;
    QTest::newRow("Escape keeps the typed text") << kTags << QStringLiteral("bo\x1b") << ""
                                                 << "a<bob" << 4 << "(closed)" << -1;
    QTest::newRow("Space moves down") << kTags << QStringLiteral("b ") << "<b"
                                      << "a<bb" << 3 << "<body>" << -1;
    QTest::newRow("Space on the last item") << kTags << QStringLiteral("d ") << "<d"
                                            << "a<db" << 3 << "<div>" << -1;
    QTest::newRow("Backspace takes back one") << kTags << QStringLiteral("bo\b") << "<b"
                                              << "a<bb" << 3 << "<B>" << -1;
    QTest::newRow("Backspace at once closes") << kTags << QStringLiteral("\b") << ""
                                              << "ab" << 1 << "(closed)" << -1;
    QTest::newRow("control character is typed") << kTags << QStringLiteral("\x01") << "<\x01"
                                                << "a<\x01"
                                                   "b"
                                                << 3 << "</div>" << -1;
    // Alt+letter is a menu key: it types nothing and reaches no key handler.
    QTest::newRow("Alt+letter types nothing") << kTags << QStringLiteral("⌥b") << "<"
                                              << "a<b" << 2 << "</div>" << -1;
    QTest::newRow("Ctrl+C copies nothing") << kTags << QStringLiteral("\x03") << "<\x03"
                                           << "a<\x03"
                                              "b"
                                           << 3 << "</div>" << -1;
    QTest::newRow("Ctrl+< types nothing") << kTags << QStringLiteral("⌃<b") << "<b"
                                          << "a<bb" << 3 << "<B>" << -1;
    QTest::newRow("Alt+letter, then letters") << kTags << QStringLiteral("⌥bbo") << "<bo"
                                              << "a<bob" << 4 << "<body>" << -1;
    QTest::newRow("empty list: Enter removes the typed text")
        << QByteArray() << QStringLiteral("xy\r") << ""
        << "ab" << 1 << "(closed)" << -1;
    QTest::newRow("empty list: Space") << QByteArray() << QStringLiteral(" ") << "<"
                                       << "a<b" << 2 << "(none)" << -1;
    // Only our search moves the selection, never the list's own search by typed letters.
    QTest::newRow("second < keeps the selection") << kTags << QStringLiteral("<") << "<<"
                                                  << "a<<b" << 3 << "</div>" << -1;
    QTest::newRow("second <, then Enter") << kTags << QStringLiteral("<\r") << ""
                                          << "a</div>b" << 7 << "(closed)" << -1;
    // The first load searches with the empty text: the first item, "ab", is selected.
    QTest::newRow("entries without <: letters keep the selection")
        << QByteArray("ab\r\nb\r\n") << QStringLiteral("b") << "<b"
        << "a<bb" << 3 << "ab" << -1;
    QTest::newRow("entries without <: Enter inserts the kept item")
        << QByteArray("ab\r\nb\r\n") << QStringLiteral("b\r") << ""
        << "aabb" << 3 << "(closed)" << -1;
    // The caret moved before the keys: "a<b" with the caret at 0, 1 or its end (3). Echo,
    // insertion and Backspace act only where the typed text fits before the caret.
    QTest::newRow("caret at 0: no echo") << kTags << QStringLiteral("b") << "<b"
                                         << "a<b" << 0 << "<B>" << 0;
    QTest::newRow("caret at 0: Enter replaces nothing") << kTags << QStringLiteral("\r") << ""
                                                        << "a<b" << 0 << "(closed)" << 0;
    QTest::newRow("caret at 0: Backspace deletes nothing") << kTags << QStringLiteral("\b") << ""
                                                           << "a<b" << 0 << "(closed)" << 0;
    QTest::newRow("caret at 1: echo over the character before")
        << kTags << QStringLiteral("b") << "<b"
        << "<b<b" << 2 << "<B>" << 1;
    QTest::newRow("caret at 1: Enter over the character before")
        << kTags << QStringLiteral("\r") << ""
        << "</div><b" << 6 << "(closed)" << 1;
    QTest::newRow("caret at 1: Backspace deletes the character before")
        << kTags << QStringLiteral("\b") << ""
        << "<b" << 0 << "(closed)" << 1;
    QTest::newRow("caret at the end: echo, then Enter") << kTags << QStringLiteral("b\r") << ""
                                                        << "a<<B>" << 5 << "(closed)" << 3;
}

void TestTags::popupKeys() {
    QFETCH(QByteArray, tagList);
    QFETCH(QString, keys);
    QFETCH(QString, commandName);
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, selected);
    QFETCH(int, moveTo);
    TagFixture fx;
    Form1& form = fx.start(tagList, QStringLiteral("ab"), 1);
    Form2& popup = fx.openPopup();
    if (moveTo >= 0)
        form.Text1->setSelStart(moveTo);
    // The list never writes to the clipboard, whatever the keys.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    typeInto(popup.List1, keys);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    QCOMPARE(form.CommandName, commandName);
    QCOMPARE(form.Text1->text(), text);
    QCOMPARE(form.Text1->selStart(), caret);
    if (selected == QStringLiteral("(closed)")) {
        QVERIFY(!form.loadedTagPopup());
    } else {
        QCOMPARE(form.loadedTagPopup(), &popup);
        QCOMPARE(selectedItem(popup), selected);
    }
}

void TestTags::popupWindow() {
    TagFixture fx;
    fx.start(kTags, QString(), 0);
    Form2& popup = fx.openPopup();
    QCOMPARE(popup.windowTitle(), QStringLiteral("Tag List"));
    QVERIFY(popup.isWindow());
    // A tool window that the main window owns, but not a child widget: it outlives no editor
    // and is deleted by its own unload.
    QCOMPARE(popup.windowType(), Qt::Tool);
    QVERIFY(!popup.parentWidget());
    QVERIFY(popup.windowHandle());
    QCOMPARE(popup.windowHandle()->transientParent(), fx.form->windowHandle());
    QVERIFY(!(popup.windowFlags() & Qt::WindowDoesNotAcceptFocus));
    QVERIFY(popup.isVisible());
    QVERIFY(!(popup.windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint)));
    QCOMPARE(popup.List1->pos(), QPoint(0, 0));
    QVERIFY(popup.List1->width() > popup.width()); // wider than the inner area, as laid out
}

void TestTags::keysBeforeActivationGoToPopup_data() {
    QTest::addColumn<QString>("keys"); // typed into the editor right after "<"
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("commandName");
    QTest::addColumn<bool>("open");
    // What the user does with the main window before the keys: a press on its menu bar, or
    // taking it back after the popup had the focus, as a click on its title bar does. Either
    // ends the hand-over: the keys are the editor's, and the popup stays open.
    QTest::addColumn<QString>("before");
    QTest::newRow("menu bar, then x, Enter, y") << "x\ry"
                                                << "<x\r\ny"
                                                << "<" << true << "menu bar";
    QTest::newRow("main window back from the popup, then x, Enter, y")
        << "x\ry"
        << "<x\r\ny"
        << "<" << true << "activation";
    QTest::newRow("letter, Enter") << "d\r"
                                   << "<div>"
                                   << "" << false << "";
    // The main window's shortcuts fire nothing: the keys are the popup's control codes.
    QTest::newRow("Ctrl+N") << "\x0e"
                            << "<\x0e"
                            << "<\x0e" << true << "";
    QTest::newRow("Ctrl+O") << "\x0f"
                            << "<\x0f"
                            << "<\x0f" << true << "";
    QTest::newRow("Ctrl+S") << "\x13"
                            << "<\x13"
                            << "<\x13" << true << "";
    QTest::newRow("Ctrl+Q") << "\x11"
                            << "<\x11"
                            << "<\x11" << true << "";
    QTest::newRow("Ctrl+B") << "\x02"
                            << "<\x02"
                            << "<\x02" << true << "";
    // Undo would take the "<" back; the control code joins the typed text, and Enter writes
    // the kept first item over all of it.
    QTest::newRow("Ctrl+U, b, Enter") << "\x15"
                                         "b\r"
                                      << "</div>"
                                      << "" << false << "";
    QTest::newRow("Alt+letter types nothing") << "⌥b"
                                              << "<"
                                              << "<" << true << "";
}

// The popup never takes the window system's keyboard focus: the editor receives the keys, they
// go to the popup, and none of them is the main window's shortcut.
void TestTags::keysBeforeActivationGoToPopup() {
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(QString, commandName);
    QFETCH(bool, open);
    QFETCH(QString, before);
    TagFixture fx;
    Form1& form = fx.start(kTags, QString(), 0);
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form)); // the shortcuts would fire here
    int triggered = 0;
    for (QAction* action : form.actions())
        connect(action, &QAction::triggered, &form, [&triggered] { ++triggered; });
    QTest::keyClick(form.Text1, '<');
    Form2* const popup = form.loadedTagPopup();
    QVERIFY(!popup->isActiveWindow());
    if (before == u"menu bar") {
        // Through the window, as the window system delivers it: the File menu opens.
        const QRect title = form.menuBar()->actionGeometry(form.m_file->menuAction());
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                          form.menuBar()->mapTo(&form, title.center()));
        QTRY_VERIFY(form.m_file->isVisible());
        form.m_file->close(); // as Escape does
    } else if (before == u"activation") {
        popup->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), popup);
        QCoreApplication::processEvents(); // the popup has seen its activation
        QTest::mouseClick(popup->List1->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(popup->hasKeys());
        form.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &form);
    }
    typeInto(form.Text1, keys);
    QCOMPARE(triggered, 0);
    QCOMPARE(form.Text1->text(), text);
    QCOMPARE(form.CommandName, commandName);
    QCOMPARE(form.loadedTagPopup() != nullptr, open);
    QVERIFY(fx.dialogs.asked.isEmpty());
    QVERIFY(fx.shell.opened.isEmpty());
    if (open)
        typeInto(form.Text1, QStringLiteral("\x1b"));
    // Once the popup is gone, keys are the editor's again, and so are the shortcuts.
    QTest::keyClick(form.Text1, 'x');
    QCOMPARE(form.Text1->text(), text + u'x');
    QTest::keyClick(form.Text1, Qt::Key_U, Qt::ControlModifier);
    QCOMPARE(triggered, 1);
}

// Typed Japanese arrives committed by the input method, not as key presses; right after "<"
// it belongs to the popup too.
void TestTags::inputMethodTextBeforeActivationGoesToPopup() {
    TagFixture fx;
    Form1& form = fx.start(kTags, QString(), 0);
    QTest::keyClick(form.Text1, '<');
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("bo"));
    QCoreApplication::sendEvent(form.Text1, &commit);
    QCOMPARE(form.CommandName, QStringLiteral("<bo"));
    QCOMPARE(form.Text1->text(), QStringLiteral("<bo"));
    QVERIFY(form.loadedTagPopup());
    QCOMPARE(selectedItem(*form.loadedTagPopup()), QStringLiteral("<body>"));
    QTest::keyClick(form.Text1, Qt::Key_Return);
    QCOMPARE(form.Text1->text(), QStringLiteral("<body>"));
}

// While Japanese is being composed right after "<", the composition shows over the popup's list
// (the editor, which hands its input to the popup, draws none); committed, it is typed.
void TestTags::compositionShowsInPopup() {
    TagFixture fx;
    Form1& form = fx.start(kTags, QString(), 0);
    QTest::keyClick(form.Text1, '<');
    Form2* const popup = form.loadedTagPopup();
    QVERIFY(popup);
    QInputMethodEvent composing(QStringLiteral("ぼ"), {});
    QCoreApplication::sendEvent(form.Text1, &composing);
    QCOMPARE(popup->List1->composition(), QStringLiteral("ぼ"));
    QCOMPARE(form.Text1->text(), QStringLiteral("<")); // nothing typed yet
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("b"));
    QCoreApplication::sendEvent(form.Text1, &commit);
    QCOMPARE(popup->List1->composition(), QString());
    QCOMPARE(form.CommandName, QStringLiteral("<b"));
    // Given up: gone as well.
    QInputMethodEvent again(QStringLiteral("お"), {});
    QCoreApplication::sendEvent(popup->List1, &again);
    QCOMPARE(popup->List1->composition(), QStringLiteral("お"));
    QInputMethodEvent cancel;
    QCoreApplication::sendEvent(popup->List1, &cancel);
    QCOMPARE(popup->List1->composition(), QString());

    // The input method asks the editor, which has the focus, where its candidates go: where
    // the popup draws the composition, at the caret in it.
    const auto caretOnScreen = [&form] {
        QInputMethodQueryEvent query(Qt::ImCursorRectangle);
        QCoreApplication::sendEvent(form.Text1, &query);
        const QRect r = query.value(Qt::ImCursorRectangle).toRect();
        return QRect(form.Text1->mapToGlobal(r.topLeft()), r.size());
    };
    QInputMethodEvent composing2(QStringLiteral("ぼでぃ"),
                                 {{QInputMethodEvent::Cursor, 1, 1, QVariant()}});
    QCoreApplication::sendEvent(form.Text1, &composing2);
    const QRect list(popup->List1->mapToGlobal(QPoint(0, 0)), popup->List1->size());
    QRect shown = caretOnScreen();
    QVERIFY2(list.contains(shown.center()), qPrintable(QStringLiteral("%1,%2 outside %3,%4 %5x%6")
                                                           .arg(shown.x())
                                                           .arg(shown.y())
                                                           .arg(list.x())
                                                           .arg(list.y())
                                                           .arg(list.width())
                                                           .arg(list.height())));
    QVERIFY(shown.top() > list.center().y()); // at the foot of the list
    const int afterFirst = shown.left();
    QInputMethodEvent further(QStringLiteral("ぼでぃ"),
                              {{QInputMethodEvent::Cursor, 3, 1, QVariant()}});
    QCoreApplication::sendEvent(form.Text1, &further);
    QVERIFY(caretOnScreen().left() > afterFirst);

    // A click back into the editor ends the hand-over: the composition is no longer the
    // popup's and is not drawn any more, nor when the popup opens again.
    QTest::mouseClick(form.Text1->viewport(), Qt::LeftButton);
    QCOMPARE(popup->List1->composition(), QString());
    const QRect editorCaret = form.Text1->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QCOMPARE(caretOnScreen(),
             QRect(form.Text1->mapToGlobal(editorCaret.topLeft()), editorCaret.size()));
    QTest::keyClick(form.Text1, '<');
    QCOMPARE(form.loadedTagPopup(), popup);
    QCOMPARE(popup->List1->composition(), QString());
}

// While the popup takes the keys, the main window's close box runs its close sequence (the save
// question, then the end) at the first click; a close of the popup (its own close box, or
// Alt+F4 once it has the window manager's focus) closes the popup alone.
void TestTags::closeRequestsWhileThePopupTakesKeys_data() {
    QTest::addColumn<bool>("main"); // the request is the main window's, else the popup's
    QTest::newRow("the main window's close box") << true;
    QTest::newRow("the popup's close box") << false;
}

void TestTags::closeRequestsWhileThePopupTakesKeys() {
    QFETCH(bool, main);
    TagFixture fx;
    Form1& form = fx.start(kTags, QString(), 0);
    Form2& popup = fx.openPopup();
    QVERIFY(popup.hasKeys());
    fx.messages.answers.enqueue(platform::mb::AnswerNo);
    QCloseEvent request; // as the window manager asks for it
    QSpontaneKeyEvent::setSpontaneous(&request);
    QCoreApplication::sendEvent(main ? static_cast<QWidget*>(&form) : &popup, &request);
    QVERIFY(!form.loadedTagPopup());
    QCOMPARE(request.isAccepted(), true);
    QCOMPARE(fx.messages.asked.size(), main ? 1 : 0);
    if (main)
        QCOMPARE(fx.messages.asked[0].title, QStringLiteral("確認"));
    QCOMPARE(form.Status, QStringLiteral("*")); // "<" was typed; the answer saved nothing
}

// A click back into the editor gives it its keys again; a click into the list gives them back to
// the popup.
void TestTags::clicksDecideWhoseKeysTheyAre() {
    TagFixture fx;
    Form1& form = fx.start(kTags, QString(), 0);
    Form2& popup = fx.openPopup();
    QTest::mouseClick(form.Text1->viewport(), Qt::LeftButton);
    form.Text1->moveCursor(QTextCursor::End);
    QTest::keyClick(form.Text1, 'x');
    QCOMPARE(form.Text1->text(), QStringLiteral("<x"));
    QCOMPARE(form.CommandName, QStringLiteral("<"));
    QCOMPARE(form.loadedTagPopup(), &popup); // it stays open
    QTest::mouseClick(popup.List1->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    form.Text1->setSelStart(1); // the typed "<" is before the caret again
    typeInto(form.Text1, QStringLiteral("d\r"));
    QCOMPARE(form.Text1->text(), QStringLiteral("<div>x"));
    QVERIFY(!form.loadedTagPopup());
}

// Once the main window has closed the popup, keys typed into the editor are the editor's.
void TestTags::mainWindowCloseStopsHandOver() {
    TagFixture fx;
    Form1& form = fx.start(kTags, QString(), 0);
    QTest::keyClick(form.Text1, '<');
    form.closeOwnedWindows();
    QVERIFY(!form.loadedTagPopup());
    QTest::keyClick(form.Text1, 'd');
    QTest::keyClick(form.Text1, Qt::Key_Return);
    QCOMPARE(form.Text1->text(), QStringLiteral("<d\r\n"));
    QCOMPARE(form.CommandName, QStringLiteral("<"));
}

void TestTags::closeBoxKeepsTypedText() {
    TagFixture fx;
    Form1& form = fx.start(kTags, QString(), 0);
    Form2& popup = fx.openPopup();
    typeInto(popup.List1, QStringLiteral("bo"));
    popup.close();
    QVERIFY(!form.loadedTagPopup());
    QCOMPARE(form.CommandName, QStringLiteral("<bo"));
    // The next load searches with the text left over; the typed text restarts at "<".
    Form2& again = fx.openPopup();
    QCOMPARE(selectedItem(again), QStringLiteral("<body>"));
    QCOMPARE(form.CommandName, QStringLiteral("<"));
}

void TestTags::lessThanWhileLoadedReusesList() {
    TagFixture fx;
    Form1& form = fx.start(kTags, QString(), 0);
    Form2& popup = fx.openPopup();
    typeInto(popup.List1, QStringLiteral("br"));
    fx.writeFile(QStringLiteral("HTML_Tag.txt"), "<x>\r\n");
    // The user clicks back into the editor, moves to its end and types "<" there.
    QTest::mouseClick(form.Text1->viewport(), Qt::LeftButton);
    form.Text1->moveCursor(QTextCursor::End);
    Form2& again = fx.openPopup(); // typed into the editor again, popup still loaded
    QCOMPARE(&again, &popup);
    QCOMPARE(listItems(again).size(), 6); // not read again
    QCOMPARE(selectedItem(again), QStringLiteral("<br>"));
    QCOMPARE(form.CommandName, QStringLiteral("<"));
}

void TestTags::mainWindowCloseUnloadsPopup() {
    TagFixture fx;
    Form1& form = fx.start(kTags, QString(), 0);
    Form2& popup = fx.openPopup();
    QPointer<Form2> alive(&popup);
    typeInto(popup.List1, QStringLiteral("d"));
    form.Status = QStringLiteral(" "); // no save question
    QVERIFY(fx.close());
    QVERIFY(!form.loadedTagPopup());
    QCOMPARE(form.CommandName, QStringLiteral("<d"));
    QTRY_VERIFY_WITH_TIMEOUT(!alive, 60000);
}

void TestTags::otherKeysLeavePopupAlone() {
    TagFixture fx;
    Form1& form = fx.start(kTags, QString(), 0);
    QTest::keyClick(form.Text1, 'a');
    form.Text1->setSelText(QStringLiteral("<")); // inserted by a command, not typed
    QVERIFY(!form.loadedTagPopup());
    QCOMPARE(form.CommandName, QString());
}

QTEST_MAIN(TestTags)
#include "tst_tags.moc"
