// Pages in each encoding through the real load and save: unchanged text comes back byte for
// byte, and what is typed is saved in the page's encoding.
#include "document/TextFile.h"
#include "encoding/CodePage.h"
#include "encoding/TextEncoding.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray hex(const char* digits) {
    return QByteArray::fromHex(digits);
}

QByteArray page(const char* charset, const QByteArray& body) {
    return QByteArray("<html><head><meta charset=\"") + charset + "\"></head>\r\n<body>" + body +
           "</body></html>\r\n";
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A page written to a folder of its own and opened through the real load; saved through the
// real write with the encoding and line ends it was read with.
struct OpenedPage {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("page.html"));
    ReadDocument read;

    bool open(const QByteArray& bytes) {
        return writeFile(path, bytes) && readDocument(path, read).ok;
    }
    platform::IoResult save(const QString& text) const {
        return writeDocument(path, text, read.encoding, read.lineEnds);
    }
};

} // namespace

class TestEncodings : public QObject {
    Q_OBJECT
private slots:
    void savedUnchangedIsTheSameFile_data();
    void savedUnchangedIsTheSameFile();
    void typedTextKeepsThePageForms_data();
    void typedTextKeepsThePageForms();
    void characterWithoutFormFailsAndWritesNothing_data();
    void characterWithoutFormFailsAndWritesNothing();
    void editInsideAPageOfMixedFormsKeepsTheRest();
    void saveThatWouldReadInAnotherEncodingWritesNothing();
    void fileWithNulsThatIsNoUtf16IsRefused();
    void japaneseTypedIntoAnUncertainPageWritesNothing();
};

void TestEncodings::savedUnchangedIsTheSameFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Shift_JIS, NEC-selected IBM extensions 髙﨑德")
        << page("Shift_JIS", hex("eee0ed95ed9e"));
    QTest::newRow("Shift_JIS, NEC row 13 and IBM duplicates")
        << page("Shift_JIS", hex("8790879bfa4afa5bfa54"));
    QTest::newRow("Shift_JIS, ∵ in three forms") << page("Shift_JIS", hex("879afa5b81e6879a"));
    QTest::newRow("Shift_JIS, 纊 in both forms") << page("Shift_JIS", hex("fa5ced40fa5c"));
    QTest::newRow("EUC-JP, ～ in both forms") << page("EUC-JP", hex("a1c18fa2b7a1c1"));
    QTest::newRow("Shift_JIS, control codes") << page("Shift_JIS", hex("1a1c7f"));
    QTest::newRow("Shift_JIS, unassigned single bytes") << page("Shift_JIS", hex("80a0fdfeff82a0"));
    QTest::newRow("Shift_JIS, no meta") << hex("82b182ea82cd8ee88e8682c582b7814281600d0a");
    QTest::newRow("EUC-JP, eucJP-ms IBM row 髙") << page("EUC-JP", hex("8ff4fba4a2"));
    QTest::newRow("EUC-JP, row 13 duplicate and JIS X 0212 tilde")
        << page("EUC-JP", hex("adf08fa2b78fa2c38fb0a9"));
    QTest::newRow("EUC-JP, kanji only, no meta")
        << hex("3c7469746c653ec2e7b3d83c2f7469746c653e0d0a");
    QTest::newRow("EUC-JP, half-width kana") << page("EUC-JP", hex("8eba8edd8ecb8edf"));
    QTest::newRow("UTF-8 with a byte-order mark") << hex("efbbbfe697a5e69cac0d0a");
    QTest::newRow("UTF-16LE without a byte-order mark") << hex("610062000d000a00");
    QTest::newRow("UTF-16BE without a byte-order mark") << hex("00610062000d000a");
    QTest::newRow("EUC-JP, half-width kana, no meta") << hex("3c703e8eb68ec08eb68ec53c2f703e0d0a");
}

void TestEncodings::savedUnchangedIsTheSameFile() {
    QFETCH(QByteArray, bytes);
    OpenedPage opened;
    QVERIFY(opened.open(bytes));
    const QString& text = opened.read.editorText;
    QVERIFY(opened.save(text));
    QCOMPARE(fileBytes(opened.path).toHex(), bytes.toHex());
}

void TestEncodings::typedTextKeepsThePageForms_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("typedBytes");
    // 髙 typed again takes the page's form; 〜 as Linux input methods give it is saved as the
    // page's wave dash.
    QTest::newRow("Shift_JIS") << page("Shift_JIS", hex("eee0")) << QStringLiteral("あ髙〜−")
                               << hex("82a0eee08160817c");
    QTest::newRow("EUC-JP") << page("EUC-JP", hex("8ff4fb")) << QStringLiteral("あ髙〜¢")
                            << hex("a4a28ff4fba1c1a1f1");
    // Where the page holds a character in two forms, typing keeps every byte before it; what is
    // typed takes the first form.
    QTest::newRow("Shift_JIS, 纊 in both forms")
        << page("Shift_JIS", hex("ed40fa5c")) << QStringLiteral("纊") << hex("ed40");
}

void TestEncodings::typedTextKeepsThePageForms() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, typed);
    QFETCH(QByteArray, typedBytes);
    OpenedPage opened;
    QVERIFY(opened.open(bytes));
    const QString& text = opened.read.editorText;
    QVERIFY(opened.save(text + typed));
    QCOMPARE(fileBytes(opened.path).toHex(), (bytes + typedBytes + "\r\n").toHex());
}

void TestEncodings::characterWithoutFormFailsAndWritesNothing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("named"); // how the message names it
    QTest::newRow("hangul") << QStringLiteral("한") << QStringLiteral("「한」(U+D55C)");
    QTest::newRow("letter with a hex digit")
        << QStringLiteral("ä") << QStringLiteral("「ä」(U+00E4)");
    QTest::newRow("beyond the BMP") << QStringLiteral("😀") << QStringLiteral("「😀」(U+1F600)");
}

void TestEncodings::characterWithoutFormFailsAndWritesNothing() {
    QFETCH(QString, typed);
    QFETCH(QString, named);
    OpenedPage opened;
    const QByteArray bytes = page("Shift_JIS", hex("82a0"));
    QVERIFY(opened.open(bytes));
    const QString& text = opened.read.editorText;
    const platform::IoResult r = opened.save(text + typed);
    QVERIFY(!r);
    QVERIFY2(r.reason.contains(named), qPrintable(r.reason));
    QVERIFY(r.reason.contains(QStringLiteral("この文字は Shift_JIS で保存できません")));
    QCOMPARE(fileBytes(opened.path), bytes);
}

void TestEncodings::editInsideAPageOfMixedFormsKeepsTheRest() {
    OpenedPage opened;
    // 纊 as ED40, then as FA5C, either side of "あ".
    const QByteArray bytes = page("Shift_JIS", hex("ed4082a0fa5c"));
    QVERIFY(opened.open(bytes));
    const QString& text = opened.read.editorText;
    const qsizetype at = text.indexOf(u'あ');
    QVERIFY(at > 0);
    QVERIFY(opened.save(text.left(at) + QStringLiteral("い〜") + text.mid(at + 1)));
    QCOMPARE(fileBytes(opened.path).toHex(), page("Shift_JIS", hex("ed4082a28160fa5c")).toHex());
    // A character that cannot be saved is named where it stands in the whole text.
    const encodings::Encoded e = encodings::encodeAs(
        text.left(at) + QStringLiteral("한") + text.mid(at + 1), opened.read.encoding);
    QVERIFY(!e.ok);
    QCOMPARE(e.errorIndex, at);
}

void TestEncodings::saveThatWouldReadInAnotherEncodingWritesNothing() {
    // 実 alone reads as Shift_JIS; 実質 would read as EUC-JP ﾀｿ, the rest with it.
    OpenedPage opened;
    const QByteArray bytes = hex("3c703e8ec00d0a");
    QVERIFY(opened.open(bytes));
    QCOMPARE(opened.read.encoding.codePage, QByteArray("windows-31j"));
    const QString& text = opened.read.editorText;
    const platform::IoResult r = opened.save(text.left(4) + QStringLiteral("質") + text.mid(4));
    QVERIFY(!r);
    QVERIFY2(r.reason.contains(QStringLiteral("Shift_JIS ではなく EUC-JP として読まれ")),
             qPrintable(r.reason));
    QCOMPARE(fileBytes(opened.path), bytes);
    // Declared, the page takes it.
    const QString declared = QStringLiteral("<meta charset=\"Shift_JIS\">") + text;
    QVERIFY(opened.save(declared.left(30) + QStringLiteral("質") + declared.mid(30)));
}

void TestEncodings::fileWithNulsThatIsNoUtf16IsRefused() {
    OpenedPage opened;
    QVERIFY(!opened.open(hex("3c703e00820d0a")));
    QVERIFY(writeFile(opened.path, hex("3c703e00820d0a")));
    const platform::IoResult r = readDocument(opened.path, opened.read);
    QVERIFY(!r);
    QCOMPARE(r.reason,
             QStringLiteral("4 バイト目が UTF-8、Shift_JIS、EUC-JP のどれとしても読めません"));
}

void TestEncodings::japaneseTypedIntoAnUncertainPageWritesNothing() {
    // ｶﾀｶﾅ in Shift_JIS reads as well as two EUC-JP kanji.
    OpenedPage opened;
    const QByteArray bytes = hex("3c703eb6c0b6c50d0a");
    QVERIFY(opened.open(bytes));
    const QString& text = opened.read.editorText;
    const platform::IoResult r = opened.save(QStringLiteral("あ") + text);
    QVERIFY(!r);
    QVERIFY2(r.reason.contains(QStringLiteral("<meta charset=\"Shift_JIS\">")),
             qPrintable(r.reason));
    QCOMPARE(fileBytes(opened.path), bytes);
    QVERIFY(opened.save(QStringLiteral("<b>") + text));
    QCOMPARE(fileBytes(opened.path), "<b>" + bytes);
}

QTEST_GUILESS_MAIN(TestEncodings)
#include "tst_encodings.moc"
