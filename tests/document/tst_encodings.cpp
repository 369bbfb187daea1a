// Pages in each encoding through the real load and save: unchanged text comes back byte for
// byte, and what is typed is saved in the page's encoding.
#include "document/TextFile.h"
#include "platform/CodePage.h"
#include "platform/TextEncoding.h"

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

} // namespace

class TestEncodings : public QObject {
    Q_OBJECT
private slots:
    void savedUnchangedIsTheSameFile_data();
    void savedUnchangedIsTheSameFile();
    void typedTextKeepsThePageForms_data();
    void typedTextKeepsThePageForms();
    void characterWithoutFormFailsAndWritesNothing();
    void editInsideAPageOfMixedFormsKeepsTheRest();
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
}

void TestEncodings::savedUnchangedIsTheSameFile() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(path, bytes));
    ReadDocument read;
    QVERIFY(readDocument(path, read));
    const QString& text = read.editorText;
    const platform::TextEncoding& encoding = read.encoding;
    QVERIFY(writeDocument(path, text, encoding, read.lineEnds));
    QCOMPARE(fileBytes(path).toHex(), bytes.toHex());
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
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    QVERIFY(writeFile(path, bytes));
    ReadDocument read;
    QVERIFY(readDocument(path, read));
    const QString& text = read.editorText;
    const platform::TextEncoding& encoding = read.encoding;
    QVERIFY(writeDocument(path, text + typed, encoding, read.lineEnds));
    QCOMPARE(fileBytes(path).toHex(), (bytes + typedBytes + "\r\n").toHex());
}

void TestEncodings::characterWithoutFormFailsAndWritesNothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    const QByteArray bytes = page("Shift_JIS", hex("82a0"));
    QVERIFY(writeFile(path, bytes));
    ReadDocument read;
    QVERIFY(readDocument(path, read));
    const QString& text = read.editorText;
    const platform::TextEncoding& encoding = read.encoding;
    const platform::IoResult r =
        writeDocument(path, text + QStringLiteral("한"), encoding, read.lineEnds);
    QVERIFY(!r);
    QVERIFY(r.reason.contains(QStringLiteral("この文字は Shift_JIS で保存できません")));
    QCOMPARE(fileBytes(path), bytes);
}

void TestEncodings::editInsideAPageOfMixedFormsKeepsTheRest() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.html"));
    // 纊 as ED40, then as FA5C, either side of "あ".
    const QByteArray bytes = page("Shift_JIS", hex("ed4082a0fa5c"));
    QVERIFY(writeFile(path, bytes));
    ReadDocument read;
    QVERIFY(readDocument(path, read));
    const QString& text = read.editorText;
    const platform::TextEncoding& encoding = read.encoding;
    const qsizetype at = text.indexOf(u'あ');
    QVERIFY(at > 0);
    QVERIFY(writeDocument(path, text.left(at) + QStringLiteral("い〜") + text.mid(at + 1), encoding,
                          read.lineEnds));
    QCOMPARE(fileBytes(path).toHex(), page("Shift_JIS", hex("ed4082a28160fa5c")).toHex());
    // A character that cannot be saved is named where it stands in the whole text.
    const platform::Encoded e =
        platform::encodeAs(text.left(at) + QStringLiteral("한") + text.mid(at + 1), encoding);
    QVERIFY(!e.ok);
    QCOMPARE(e.errorIndex, at);
}

QTEST_GUILESS_MAIN(TestEncodings)
#include "tst_encodings.moc"
