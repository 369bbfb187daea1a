// Reading a file a block at a time into the editor's text: what it reads, wherever the blocks
// are cut.
#include "encoding/EditorTextReader.h"

#include <optional>
#include <QtTest>

using encodings::EditorText;
using encodings::EditorTextReader;

// Runs files through the reader in blocks of several sizes and checks that the result is the same
// wherever the cuts fall. The rows give a file's bytes, the size of its first block and what
// should come out. For each block size a fresh reader is fed until it is done, declines the file
// or asks to start over. The text is then compared with the row's, and the line breaks with
// positions worked out from that expected text.
class TestEditorTextReader : public QObject {
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
};

namespace {

// The file fed to a reader: the first `head` bytes, then blocks of `block` bytes; from the start
// again when it asks. Nothing when it declines the file.
std::optional<EditorText> readInBlocks(const QByteArray& bytes, qsizetype head, qsizetype block) {
    // Made once, outside the loop over passes, so that what the reader learned before it asked to
    // start again is still there in the next pass.
    EditorTextReader reader("UTF-8", bytes.size(), head);
    // Bounds the passes: a reader that kept asking to start again would end in the nothing below
    // instead of hanging the test.
    for (int pass = 0; pass < 3; ++pass) {
        qsizetype at = 0;
        for (;;) {
            // Six bytes with a head of 3 and blocks of 2 are fed as 3, 2 and 1. An empty file is
            // fed once, as an empty block that is also the last.
            const qsizetype size = std::min(bytes.size() - at, at == 0 ? head : block);
            const bool last = at + size == bytes.size();
            const EditorTextReader::Step step =
                reader.feed(QByteArrayView(bytes).sliced(at, size), last);
            at += size;
            if (step == EditorTextReader::Step::Done)
                return reader.take();
            if (step == EditorTextReader::Step::Declined)
                return std::nullopt;
            if (step == EditorTextReader::Step::Again)
                break;
            // The remaining answer asks for more, which cannot be met after the last block;
            // without this exit the loop would go on feeding empty blocks.
            if (last) {
                qWarning("the reader wanted more after the last block");
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

// Where each CR LF of the text starts.
std::vector<quint32> crLfs(const QString& text) {
    std::vector<quint32> at;
    // The search goes on after both characters of the pair: "a\r\nb\r\n" gives 1 and 4. A lone LF
    // is not counted.
    for (qsizetype i = text.indexOf(u"\r\n"); i >= 0; i = text.indexOf(u"\r\n", i + 2))
        at.push_back(quint32(i));
    return at;
}

} // namespace

void TestEditorTextReader::reads_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("head"); // bytes the first block holds: a meta must be in it
    QTest::addColumn<bool>("declined");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("lfPage");
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<bool>("bom");

    // The default head of 3 is just the length of a UTF-8 mark and puts the first join early; rows
    // that depend on a meta pass 64 instead.
    const auto row = [](const char* name, const QByteArray& bytes, const QString& text,
                        bool lfPage = false, const QByteArray& codePage = "UTF-8", bool bom = false,
                        qsizetype head = 3) {
        QTest::newRow(name) << bytes << head << false << text << lfPage << codePage << bom;
    };
    const auto declined = [](const char* name, const QByteArray& bytes) {
        QTest::newRow(name) << bytes << qsizetype(3) << true << QString() << false << QByteArray()
                            << false;
    };
    row("CR LF", "a\r\nb\r\n", "a\r\nb\r\n");
    row("LF", "a\nb\n\n", "a\r\nb\r\n\r\n", true);
    row("lone CR", "a\rb\r\r", "a\r\nb\r\n\r\n");
    row("CR CR LF", "a\r\r\nb", "a\r\n\r\nb\r\n");
    // The text ends in a lone LF, which is no line end in a mixed page, so a CR LF is still added
    // after it.
    row("mixed: LFs before the first CR stay LFs", "a\nb\nc\rd\n", "a\nb\nc\r\nd\n\r\n");
    row("mixed: LF after CR LF", "a\r\nb\nc", "a\r\nb\nc\r\n");
    row("no final line end", "abc", "abc\r\n");
    row("LF page without a final line end", "a\nb", "a\r\nb\r\n", true);
    row("empty", "", "");
    row("only a line end", "\r\n", "\r\n");
    // The head of 3 ends after the CR, and the LF opens the next block: the two must still make
    // one line end.
    row("page that ends inside a CR LF at a join", "ab\r\n", "ab\r\n");
    row("CR at a join, then a letter", "ab\rc", "ab\r\nc\r\n");
    row("page that ends with a CR", "ab\r", "ab\r\n");
    // Blocks of 5 after the head of 3 end at 8 and 13, the latter between the two bytes of é.
    row("UTF-8 beyond ASCII, cut anywhere", "\xe6\x97\xa5\xe6\x9c\xac\r\n\xf0\x9f\x98\x80\xc3\xa9",
        QStringLiteral("日本\r\n😀é\r\n"));
    row("ASCII takes its meta", "<meta charset=euc-jp>\n", "<meta charset=euc-jp>\r\n", true,
        "EUC-JP", false, 64);
    row("UTF-8 mark", "\xef\xbb\xbf\xe6\x97\xa5\n", QStringLiteral("日\r\n"), true, "UTF-8", true);
    // The length is given because the literal holds a NUL, and the literal is split so that the a
    // is not taken as another hex digit of \xbf.
    row("UTF-8 mark keeps a NUL",
        QByteArray("\xef\xbb\xbf"
                   "a\0b",
                   6),
        QString::fromLatin1("a\0b\r\n", 5), false, "UTF-8", true);
    // The first mark is taken off and reported as bom; the second is text and stays as U+FEFF.
    row("UTF-8 mark, then another",
        "\xef\xbb\xbf\xef\xbb\xbf"
        "a",
        QStringLiteral("\ufeffa\r\n"), false, "UTF-8", true);
    row("Shift_JIS by its meta", "<meta charset=shift_jis>\r\n\x93\xfa\x96\x7b\r\n",
        QStringLiteral("<meta charset=shift_jis>\r\n日本\r\n"), false, "windows-31j", false, 64);
    row("EUC-JP by its meta, LF page", "<meta charset=euc-jp>\n\xc6\xfc\xcb\xdc\n",
        QStringLiteral("<meta charset=euc-jp>\r\n日本\r\n"), true, "EUC-JP", false, 64);
    // Valid UTF-8 at first: read again from the start in the meta's encoding.
    row("Shift_JIS whose start reads as UTF-8", "<meta charset=shift_jis>\xc3\xa9\n\x93\xfa\n",
        QStringLiteral("<meta charset=shift_jis>ﾃｩ\r\n日\r\n"), true, "windows-31j", false, 64);
    declined("UTF-16 mark", "\xff\xfe"
                            "a\0");
    declined("NUL without a mark", QByteArray("a\r\n\0", 4));
    declined("Shift_JIS without a meta", "\x93\xfa\x96\x7b\r\n");
    declined("bytes the meta's encoding does not read", "<meta charset=euc-jp>\xff\xff");
}

void TestEditorTextReader::reads() {
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, head);
    QFETCH(bool, declined);
    QFETCH(QString, text);
    QFETCH(bool, lfPage);
    QFETCH(QByteArray, codePage);
    QFETCH(bool, bom);
    // Blocks of 1 cut at every byte after the head; 4096 gives the rest of these short files in
    // one block.
    for (const qsizetype block : {1, 2, 3, 5, 4096}) {
        const std::optional<EditorText> read = readInBlocks(bytes, head, block);
        const QByteArray where = "blocks of " + QByteArray::number(block);
        QVERIFY2(read.has_value() != declined, where);
        if (declined)
            continue;
        // Percent-encoding makes CR, LF and NUL visible in the failure message.
        QVERIFY2(read->text == text, where + ": " + read->text.toUtf8().toPercentEncoding());
        QVERIFY2(read->breaks == crLfs(text), where);
        QVERIFY2((read->lineEnds == LineEnds::Lf) == lfPage, where);
        QCOMPARE(read->encoding.codePage, codePage);
        QCOMPARE(read->encoding.bom, bom);
    }
}

// No application object is needed here. The .moc include is, because the Q_OBJECT class is
// declared in a .cpp file.
QTEST_APPLESS_MAIN(TestEditorTextReader)
#include "tst_editortextreader.moc"
