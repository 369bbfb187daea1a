/*
 * Checks reading and rewriting of INI-style settings, first on bytes in memory and then on files.
 * The in-memory tests hand content and a code page to profileLookup and profileUpdate and compare
 * the value or the exact resulting bytes. The file tests pass only a path, so the encoding has to
 * come from the file itself or from the system, and they check what is on disk after each accepted
 * or refused write. They share nothing but the constants and two helpers, since each file test
 * makes its own temporary folder.
 */
#include "encoding/CodePage.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform;

namespace {

const QByteArray utf8 = QByteArrayLiteral("UTF-8");
const QByteArray sjis = QByteArrayLiteral("windows-31j");

// "[設定]", "表示=1" (its second byte is "\"), "フォント=ＭＳ ゴシック" in Shift_JIS.
const QByteArray sjisSection = QByteArrayLiteral("[\x90\xdd\x92\xe8]");
// The doubled backslash is one byte, 0x5C, the second half of the first character. Code that
// handles the line byte by byte could take it for a real backslash.
const QByteArray sjisDisplay = QByteArrayLiteral("\x95\\\x8e\xa6=1");
// The literal is split before "b" because a hex escape takes every hex digit that follows: "\x83b"
// would be read as one number too large for a char.
const QByteArray sjisFont = QByteArrayLiteral("\x83t\x83H\x83\x93\x83g=\x82l\x82r \x83S\x83V\x83"
                                              "b\x83N");

// The marker keeps a file that cannot be opened apart from an empty one, so a comparison with
// expected bytes fails clearly instead of matching an empty array.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// Opening with WriteOnly cuts an existing file to nothing first. The QFile closes when the
// function returns, so the bytes have left its buffer before a test reads the path again. A short
// or failed write gives false, as write() then returns another count or -1.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// QtTest runs the private slots as tests and pairs a slot with its rows by name: lookup takes its
// rows from lookup_data. Renaming one of a pair without the other leaves the QFETCH calls without
// data.
class TestProfile : public QObject {
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void lookupLongValue();
    void otherKeysKeepTheirValuesWhenAWriteChangesTheEncoding();
    void update_data();
    void update();
    void updateRefuses_data();
    void updateRefuses();
    void updateThenLookup();

    void fileFromScratchHoldsKeysInWriteOrder();
    void fileNameMatchedWithoutCase();
    void fileMissingReadsEmpty();
    void fileWriteRefusedLeavesFile_data();
    void fileWriteRefusedLeavesFile();
    void fileUnreadableIsNotReplaced();
    void hostileFileIsNeitherReadNorReplaced_data();
    void hostileFileIsNeitherReadNorReplaced();
    void settingsWrittenInOnePass();
    void refusedSettingLeavesFileAlone();
    void keyThatAppearsInTheNewReadingIsChecked();
    void fileKeepsItsEncoding_data();
    void fileKeepsItsEncoding();
    void utf16FileIsLeftAlone();
    void damagedLineNeverWinsAfterAWrite_data();
    void damagedLineNeverWinsAfterAWrite();
};

void TestProfile::lookup_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    // Separate from the value because an absent key and an empty one differ: "missing key" expects
    // no result, while "empty value" expects a result that holds an empty string.
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");

    const QByteArray basic = "[Data]\r\ntop=1200\r\nleft=600\r\n[check]\r\nblack=1\r\n";
    QTest::newRow("plain") << basic << utf8 << "Data"
                           << "left" << true << "600";
    QTest::newRow("second section") << basic << utf8 << "check"
                                    << "black" << true << "1";
    QTest::newRow("section without case") << basic << utf8 << "DATA"
                                          << "top" << true << "1200";
    QTest::newRow("key without case") << basic << utf8 << "data"
                                      << "TOP" << true << "1200";
    QTest::newRow("key of another section") << basic << utf8 << "check"
                                            << "top" << false << "";
    QTest::newRow("missing key") << basic << utf8 << "Data"
                                 << "width" << false << "";
    QTest::newRow("missing section") << basic << utf8 << "Other"
                                     << "top" << false << "";
    QTest::newRow("empty content") << QByteArray() << utf8 << "Data"
                                   << "top" << false << "";

    // Blanks are dropped around the header, the name inside the brackets, the key and the value,
    // and the text after "]" is ignored. Blanks inside the value stay, so the result is "v a l".
    QTest::newRow("spaces around names")
        << QByteArray(" \t[ Data ] ; note\n \tkey \t= \t v a l \t\n") << utf8 << "data"
        << "KEY" << true << "v a l";
    QTest::newRow("caller's names trimmed") << QByteArray("[Data]\nkey=1\n") << utf8 << " Data\t"
                                            << " key " << true << "1";
    // Trimming comes before the quotes are removed. The blanks outside the quotes go, and those
    // inside survive as " padded ".
    QTest::newRow("double quotes removed") << QByteArray("[s]\nk= \" padded \" \n") << utf8 << "s"
                                           << "k" << true << " padded ";
    QTest::newRow("single quotes removed") << QByteArray("[s]\nk='x'\n") << utf8 << "s"
                                           << "k" << true << "x";
    // Only the outer pair goes: of the two quotes on each side of x, one on each side is left in
    // the value.
    QTest::newRow("one pair only") << QByteArray("[s]\nk=\"\"x\"\"\n") << utf8 << "s"
                                   << "k" << true << "\"x\"";
    QTest::newRow("mixed quotes kept") << QByteArray("[s]\nk=\"x'\n") << utf8 << "s"
                                       << "k" << true << "\"x'";
    // One quote is both the first and the last character of this value. Without a check that there
    // are two characters, it would count as a pair.
    QTest::newRow("lone quote kept") << QByteArray("[s]\nk=\"\n") << utf8 << "s"
                                     << "k" << true << "\"";
    QTest::newRow("empty quotes") << QByteArray("[s]\nk=\"\"\n") << utf8 << "s"
                                  << "k" << true << "";
    QTest::newRow("empty value") << QByteArray("[s]\nk=\nj=2\n") << utf8 << "s"
                                 << "k" << true << "";
    QTest::newRow("equals in value") << QByteArray("[s]\nk=a=b\n") << utf8 << "s"
                                     << "k" << true << "a=b";
    // The line holds "=" but is a header, so it has to be tested for brackets before it is split
    // into key and value.
    QTest::newRow("equals in section name") << QByteArray("[a=b]\nk=1\n") << utf8 << "a=b"
                                            << "k" << true << "1";

    QTest::newRow("first of two sections")
        << QByteArray("[s]\nk=1\n[t]\nk=2\n[S]\nk=3\nj=4\n") << utf8 << "s"
        << "k" << true << "1";
    // [S] matches "s" without case and does hold j, but the search ends with the first matching
    // section. Sections of the same name are not merged.
    QTest::newRow("second of two sections not looked at")
        << QByteArray("[s]\nk=1\n[t]\n[S]\nj=4\n") << utf8 << "s"
        << "j" << false << "";
    QTest::newRow("first of two keys") << QByteArray("[s]\nk=1\nK=2\n") << utf8 << "s"
                                       << "k" << true << "1";
    QTest::newRow("keys before any section") << QByteArray("k=0\n[s]\nj=1\n") << utf8 << "s"
                                             << "k" << false << "";
    QTest::newRow("comment is not a key") << QByteArray("[s]\n;k=1\n  ;k=2\nk=3\n") << utf8 << "s"
                                          << "k" << true << "3";
    QTest::newRow("line without equals is not a key") << QByteArray("[s]\nk\nk=3\n") << utf8 << "s"
                                                      << "k" << true << "3";
    // "[t" lacks its closing bracket, so [s] stays open and k=3 still belongs to it.
    QTest::newRow("bracket without close is not a section")
        << QByteArray("[s]\n[t\nk=3\n") << utf8 << "s"
        << "k" << true << "3";

    QTest::newRow("LF") << QByteArray("[s]\nk=1\nj=2\n") << utf8 << "s"
                        << "j" << true << "2";
    QTest::newRow("CR") << QByteArray("[s]\rk=1\rj=2\r") << utf8 << "s"
                        << "j" << true << "2";
    QTest::newRow("CR LF") << QByteArray("[s]\r\nk=1\r\nj=2") << utf8 << "s"
                           << "j" << true << "2";
    // CR LF counts as one line end, while a CR or LF alone is one as well. The text between k=1
    // and j=2 therefore only adds blank lines, which do not close the section.
    QTest::newRow("mixed line ends") << QByteArray("[s]\rk=1\r\n\n\rj=2\n") << utf8 << "s"
                                     << "j" << true << "2";
    // The mark has to be skipped before lines are read, or the first line would not start with "["
    // and the section would be missed.
    QTest::newRow("UTF-8 byte order mark") << QByteArray("\xEF\xBB\xBF[s]\nk=1\n") << utf8 << "s"
                                           << "k" << true << "1";

    // The byte 0xFF cannot occur in UTF-8, so the whole line is passed over although its key is
    // plain ASCII. The next k supplies "ok".
    QTest::newRow("undecodable line matches nothing")
        << QByteArray("[s]\nk=\xff\nk=ok\n") << utf8 << "s"
        << "k" << true << "ok";
    // The broken header neither opens a section nor closes the one before it, so k=1 is found
    // under [t].
    QTest::newRow("undecodable header opens no section")
        << QByteArray("[t]\n[s\xff]\nk=1\n") << utf8 << "t"
        << "k" << true << "1";
    QTest::newRow("Shift_JIS names")
        << sjisSection + "\r\n" + sjisDisplay + "\r\n" + sjisFont + "\r\n"
        << sjis << QString::fromUtf8("設定") << QString::fromUtf8("フォント") << true
        << QString::fromUtf8("ＭＳ ゴシック");
    QTest::newRow("Shift_JIS trail byte backslash")
        << sjisSection + "\r\n" + sjisDisplay + "\r\n"
        << sjis << QString::fromUtf8("設定") << QString::fromUtf8("表示") << true << "1";
    // The bytes are not valid UTF-8, so header and key are both undecodable. The outcome is an
    // absent key, not a value of garbled text.
    QTest::newRow("Shift_JIS read as UTF-8 matches nothing")
        << sjisSection + "\r\n" + sjisDisplay + "\r\n"
        << utf8 << QString::fromUtf8("設定") << QString::fromUtf8("表示") << false << "";
}

// The value is compared only when one is expected; in rows with found set to false, the value
// column is just a filler. Comparing has_value() first also keeps the dereference below from
// touching an empty optional.
void TestProfile::lookup() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, codePage);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, found);
    QFETCH(QString, value);

    const std::optional<QString> result = profileLookup(content, codePage, section, key);
    QCOMPARE(result.has_value(), found);
    if (found)
        QCOMPARE(*result, value);
}

void TestProfile::lookupLongValue() {
    // The whole value comes back, however long; cutting it is the caller's business.
    const QByteArray value(1 << 20, 'v');
    const QByteArray content = "[Data]\r\nusefile=\"" + value + "\"\r\nnext=1\r\n";
    const std::optional<QString> result = profileLookup(content, utf8, "Data", "usefile");
    QVERIFY(result);
    QCOMPARE(result->size(), value.size());
    // Finding the key after the long line shows that reading goes on at the right place once that
    // line has been passed.
    QCOMPARE(profileLookup(content, utf8, "Data", "next").value_or("<absent>"), "1");
}

void TestProfile::update_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("expected");

    // The matching line is rebuilt from key and value, so " x = 1 " loses its blanks and becomes
    // "x=9". All other bytes stay, including the line of two blanks and the x in [B].
    QTest::newRow("replace keeps every other line")
        << QByteArray("; top\r\n\r\n[A]\r\n x = 1 \r\n;c\r\ny=2\r\n  \r\n[B]\r\nx=3\r\n") << "A"
        << "x"
        << "9" << QByteArray("; top\r\n\r\n[A]\r\nx=9\r\n;c\r\ny=2\r\n  \r\n[B]\r\nx=3\r\n");
    // The new line takes the key as the caller spells it, while the header found without case
    // keeps its own spelling, "[Data]".
    QTest::newRow("replace writes the caller's spelling")
        << QByteArray("[Data]\nFontName=a\n") << "data"
        << "fontname"
        << "b" << QByteArray("[Data]\nfontname=b\n");
    // The file has three kinds of line end here. The replaced line keeps its lone CR, and the last
    // line still has none.
    QTest::newRow("replace keeps that line's end") << QByteArray("[A]\nx=1\r\ny=2\rz=3") << "A"
                                                   << "y"
                                                   << "8" << QByteArray("[A]\nx=1\r\ny=8\rz=3");
    QTest::newRow("replace last line without end") << QByteArray("[A]\r\nx=1") << "A"
                                                   << "x"
                                                   << "2" << QByteArray("[A]\r\nx=2");
    // The first x is replaced because it is the one profileLookup returns. Changing the second
    // would leave the new value out of reach.
    QTest::newRow("replace first of two keys") << QByteArray("[A]\nx=1\nx=2\n") << "A"
                                               << "X"
                                               << "3" << QByteArray("[A]\nX=3\nx=2\n");
    QTest::newRow("replace keeps undecodable lines") << QByteArray("[A]\nbad=\xff\nx=1\n") << "A"
                                                     << "x"
                                                     << "2" << QByteArray("[A]\nbad=\xff\nx=2\n");
    QTest::newRow("replace with an empty value") << QByteArray("[A]\nx=1\n") << "A"
                                                 << "x"
                                                 << "" << QByteArray("[A]\nx=\n");

    // A new key goes after the last line of its section that is not blank, so the two blank lines
    // still stand between [A] and [B].
    QTest::newRow("new key after the section's last line")
        << QByteArray("[A]\r\nx=1\r\n\r\n\r\n[B]\r\nz=1\r\n") << "A"
        << "y"
        << "2" << QByteArray("[A]\r\nx=1\r\ny=2\r\n\r\n\r\n[B]\r\nz=1\r\n");
    QTest::newRow("new key in an empty section") << QByteArray("[A]\r\n[B]\r\n") << "a"
                                                 << "k"
                                                 << "v" << QByteArray("[A]\r\nk=v\r\n[B]\r\n");
    QTest::newRow("new key after a comment") << QByteArray("[A]\nx=1\n;note\n\n[B]\n") << "A"
                                             << "y"
                                             << "2" << QByteArray("[A]\nx=1\n;note\ny=2\n\n[B]\n");
    // A line that cannot be decoded still counts as content when the end of the section is sought,
    // just as a comment does. The new key goes below it and its bytes are not changed.
    QTest::newRow("new key after an undecodable line")
        << QByteArray("[A]\n\xff\n\n[B]\n") << "A"
        << "y"
        << "2" << QByteArray("[A]\n\xff\ny=2\n\n[B]\n");
    // The old last line has to be ended first, or the result would be "x=1y=2". The added line
    // then gets an end of its own.
    QTest::newRow("new key when the file has no final line end")
        << QByteArray("[A]\nx=1") << "A"
        << "y"
        << "2" << QByteArray("[A]\nx=1\ny=2\n");
    // The key goes into the first [A] even though the later [a] already has a y, because a lookup
    // never gets as far as the second section.
    QTest::newRow("new key in the first of two equal sections")
        << QByteArray("[A]\nx=1\n[B]\n[a]\ny=1\n") << "A"
        << "y"
        << "2" << QByteArray("[A]\nx=1\ny=2\n[B]\n[a]\ny=1\n");
    // The x above the header belongs to no section, so it is not the key asked for. It stays as it
    // is and a new line is added under [A].
    QTest::newRow("key before any section does not count") << QByteArray("x=1\n[A]\n") << "A"
                                                           << "x"
                                                           << "2" << QByteArray("x=1\n[A]\nx=2\n");

    QTest::newRow("new section at the end") << QByteArray("[A]\nx=1\n\n") << "B"
                                            << "k"
                                            << "v" << QByteArray("[A]\nx=1\n\n[B]\nk=v\n");
    QTest::newRow("new section when the file has no final line end")
        << QByteArray("[A]\r\nx=1") << "B"
        << "k"
        << "v" << QByteArray("[A]\r\nx=1\r\n[B]\r\nk=v\r\n");
    // There is no line end to copy in an empty file, so CR LF is used. The same holds for rows
    // whose content is a single line without an end.
    QTest::newRow("new section in an empty file") << QByteArray() << "Data"
                                                  << "top"
                                                  << "0" << QByteArray("[Data]\r\ntop=0\r\n");
    // Two things happen to the old text's end: x=1 gets the CR LF it lacked, and then the new
    // section follows with its own lines.
    QTest::newRow("new section after keys of no section")
        << QByteArray("x=1") << "A"
        << "x"
        << "2" << QByteArray("x=1\r\n[A]\r\nx=2\r\n");
    QTest::newRow("CR file keeps CR") << QByteArray("[A]\rx=1\r") << "B"
                                      << "y"
                                      << "2" << QByteArray("[A]\rx=1\r[B]\ry=2\r");
    // An added line copies the first line end in the file, here LF, and not that of the line just
    // above it, which is CR LF.
    QTest::newRow("first line end is taken") << QByteArray("[A]\nx=1\r\n") << "A"
                                             << "y"
                                             << "2" << QByteArray("[A]\nx=1\r\ny=2\n");
    QTest::newRow("header without line end") << QByteArray("[A]") << "A"
                                             << "y"
                                             << "2" << QByteArray("[A]\r\ny=2\r\n");
}

// A refusal comes back as an empty optional, so the result is checked before it is dereferenced.
// The full bytes are compared, which also catches a change to a line the update had no reason to
// touch.
void TestProfile::update() {
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, expected);

    const std::optional<QByteArray> result = profileUpdate(content, utf8, section, key, value);
    QVERIFY(result);
    QCOMPARE(*result, expected);
}

void TestProfile::updateRefuses_data() {
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // A line break in any of the three parts would split the written line. The value "a\nb" would
    // leave "k=a" and a stray line "b".
    QTest::newRow("LF in value") << utf8 << "A"
                                 << "k"
                                 << "a\nb";
    QTest::newRow("CR in value") << utf8 << "A"
                                 << "k"
                                 << "a\rb";
    QTest::newRow("LF in key") << utf8 << "A"
                               << "k\n"
                               << "v";
    QTest::newRow("CR in section") << utf8 << "A\r"
                                   << "k"
                                   << "v";
    QTest::newRow("bracket in section") << utf8 << "A]"
                                        << "k"
                                        << "v";
    // Written out, this would be "k=j=v", which reads back as key k with the value "j=v", not as
    // the key the caller named.
    QTest::newRow("equals in key") << utf8 << "A"
                                   << "k=j"
                                   << "v";
    // The blank in front matters: names are trimmed, so the check has to look at the trimmed key,
    // which starts with ";".
    QTest::newRow("key read as a comment") << utf8 << "A"
                                           << " ;k"
                                           << "v";
    // The line would be "[k]=v". Text after the closing bracket of a header is ignored, so it
    // would open a section k instead of setting a key.
    QTest::newRow("key read as a section") << utf8 << "A"
                                           << "[k]"
                                           << "v";
    // The character has no Shift_JIS form. The update must fail here, not write a substitute that
    // would read back as another value.
    QTest::newRow("value outside Shift_JIS") << sjis << "A"
                                             << "k" << QString::fromUtf8("é");
    QTest::newRow("key outside Shift_JIS") << sjis << "A" << QString::fromUtf8("😀") << "v";
    QTest::newRow("section outside Shift_JIS") << sjis << QString::fromUtf8("é") << "k"
                                               << "v";
}

void TestProfile::updateRefuses() {
    QFETCH(QByteArray, codePage);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);

    // The section exists, so a refusal cannot come from a missing one.
    const QByteArray content = "[A]\r\nk=1\r\n";
    QVERIFY(!profileUpdate(content, codePage, section, key, value));
}

void TestProfile::updateThenLookup() {
    // Values written come back as written, through a Shift_JIS file.
    const QString font = QString::fromUtf8("ＭＳ ゴシック");
    // 65,536 letters and a comma, 65,537 characters in all, so the round trip also covers a long
    // value that ends in punctuation.
    const QString list = QString(64 * 1024, u'x') + u',';
    std::optional<QByteArray> content = sjisSection + "\r\n" + sjisDisplay + "\r\n";
    // No section of this name exists yet, so the call appends "[data]". The next call says "Data"
    // and must land in that same section.
    content = profileUpdate(*content, sjis, "data", "fontname", font);
    QVERIFY(content);
    content = profileUpdate(*content, sjis, "Data", "usefile", list);
    QVERIFY(content);
    content = profileUpdate(*content, sjis, QString::fromUtf8("設定"), "n", "7");
    QVERIFY(content);
    // The key n joins the first section, above [data], although it is written last. The new header
    // keeps the spelling of the call that made it.
    QVERIFY(content->startsWith(sjisSection + "\r\n" + sjisDisplay + "\r\nn=7\r\n[data]\r\n"));
    QCOMPARE(profileLookup(*content, sjis, "DATA", "FontName").value_or("<absent>"), font);
    QCOMPARE(profileLookup(*content, sjis, "data", "usefile").value_or("<absent>"), list);
    QCOMPARE(profileLookup(*content, sjis, QString::fromUtf8("設定"), QString::fromUtf8("表示"))
                 .value_or("<absent>"),
             QStringLiteral("1"));
}

void TestProfile::fileFromScratchHoldsKeysInWriteOrder() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Data.ini");
    const QString font = QString::fromUtf8("ＭＳ ゴシック");
    const struct {
        const char* section;
        const char* key;
        QString value;
    } writes[] = {
        {"Data", "top", "1200"},    {"Data", "left", "600"},      {"Data", "width", "8000"},
        {"Data", "height", "6000"}, {"data", "fontname", font},   {"data", "fontsize", "10.5"},
        {"Data", "usefile", ","},   {"Data", "windowstate", "0"}, {"check", "black", "1"},
    };
    // A second close writes the same keys again and must leave the same file.
    for (int round = 0; round < 2; ++round)
        for (const auto& w : writes) {
            const IoResult result = writeProfileString(path, w.section, w.key, w.value);
            QVERIFY2(result.ok, qPrintable(result.reason));
        }

    const QString expected =
        QStringLiteral("[Data]\r\ntop=1200\r\nleft=600\r\nwidth=8000\r\nheight=6000\r\n") +
        QStringLiteral("fontname=") + font +
        QStringLiteral("\r\nfontsize=10.5\r\nusefile=,\r\nwindowstate=0\r\n[check]\r\nblack=1\r\n");
    // A new file has no bytes from which to tell an encoding, so the expected text is encoded in
    // the system's code page. The check after it makes sure that this code page can hold the font
    // name at all.
    const encodings::Encoded bytes = encodings::encode(expected, encodings::systemCodePage());
    QVERIFY(bytes.ok);
    QCOMPARE(readFile(path), bytes.bytes);
    // Only Data.ini may be listed after the eighteen writes, so a working file left beside it
    // would show up here unless it were hidden.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Data.ini"});

    QCOMPARE(readProfileString(path, "data", "FONTNAME"), font);
    QCOMPARE(readProfileString(path, "CHECK", "black"), QStringLiteral("1"));
}

// On a file system that tells case apart, "Data.ini" does not exist here. Both calls must find
// data.ini instead, and the listing shows that the write did not put a second file next to it. The
// single LF line ends survive the write too.
void TestProfile::fileNameMatchedWithoutCase() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString lower = dir.filePath("data.ini");
    QVERIFY(writeFile(lower, "[Data]\nwidth=9000\n"));

    QCOMPARE(readProfileString(dir.filePath("Data.ini"), "Data", "width"), QStringLiteral("9000"));
    QVERIFY(writeProfileString(dir.filePath("Data.ini"), "Data", "width", "7000").ok);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"data.ini"});
    QCOMPARE(readFile(lower), QByteArray("[Data]\nwidth=7000\n"));
}

// Reading must not create the file as a side effect, so the folder is checked to be still empty.
void TestProfile::fileMissingReadsEmpty() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(readProfileString(dir.filePath("Data.ini"), "Data", "top"), QString());
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

void TestProfile::fileWriteRefusedLeavesFile_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("line break in value") << "Data"
                                         << "usefile"
                                         << "a,\r\nb,";
    QTest::newRow("line break in key") << "Data"
                                       << "use\nfile"
                                       << "a,";
    QTest::newRow("line break in section") << "Da\nta"
                                           << "usefile"
                                           << "a,";
}

// A refusal has to carry a reason, and the file must keep its exact bytes. The listing also shows
// whether a failed write left another file behind.
void TestProfile::fileWriteRefusedLeavesFile() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Data.ini");
    const QByteArray before = "[Data]\r\nusefile=,\r\n";
    QVERIFY(writeFile(path, before));

    const IoResult result = writeProfileString(path, section, key, value);
    QVERIFY(!result.ok);
    QVERIFY(!result.reason.isEmpty());
    QCOMPARE(readFile(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Data.ini"});
}

void TestProfile::fileUnreadableIsNotReplaced() {
    // A name that is there but cannot be read as a file is neither read nor replaced.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Data.ini");
    // A folder takes the name of the settings file, so the name exists but cannot be opened as a
    // file. The file put inside shows afterwards that the folder was not emptied or swapped for a
    // new one.
    QVERIFY(QDir(dir.path()).mkdir("Data.ini"));
    QVERIFY(writeFile(path + "/inside", "kept"));

    QCOMPARE(readProfileString(path, "Data", "top"), QString());
    const IoResult result = writeProfileString(path, "Data", "top", "0");
    QVERIFY(!result.ok);
    QVERIFY(!result.reason.isEmpty());
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(readFile(path + "/inside"), QByteArray("kept"));
}

void TestProfile::hostileFileIsNeitherReadNorReplaced_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to an endless device") << "device";
    QTest::newRow("larger than a settings file can be") << "huge";
}

// Data.ini as a link to /dev/zero, or one of many megabytes: read as nothing, quickly, and
// never replaced by a write.
void TestProfile::hostileFileIsNeitherReadNorReplaced() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Data.ini");
    QByteArray huge;
    if (kind == u"device") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else {
        // The two short lines add 15 bytes to kLargestProfile, which puts the file just above the
        // limit. The filler is one long comment, so top=1 would be found if the size were not
        // checked; the empty result below comes from the limit and not from broken content.
        huge = "[Data]\r\ntop=1\r\n" + QByteArray(kLargestProfile, ';');
        QVERIFY(writeFile(path, huge));
    }
    // /dev/zero never reports an end, so a plain read of the whole file would not return. The
    // limit has to hold while reading or be settled before it.
    QCOMPARE(readProfileString(path, "Data", "top"), QString());
    const IoResult result = writeProfileString(path, "Data", "top", "0");
    QVERIFY(!result.ok);
    QVERIFY(!result.reason.isEmpty());
    if (kind == u"device")
        QCOMPARE(QFile::symLinkTarget(path), QStringLiteral("/dev/zero"));
    else
        QVERIFY(readFile(path) == huge);
}

// The settings of a close are one reading and one write of the file.
void TestProfile::settingsWrittenInOnePass() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Data.ini");
    QVERIFY(writeFile(path, "[Data]\r\ntop=1\r\n; mine\r\n[check]\r\nblack=0\r\n"));
    // The settings are applied in list order and each sees the result of those before it. The last
    // one matches the top=20 line just made and replaces it, spelling included, so the file ends
    // up with "TOP=40" in the place of the old top.
    const IoResult result =
        writeProfileStrings(path, {{"Data", "top", "20"},
                                   {"Data", "left", "30"},
                                   {"data", "fontname", QStringLiteral("ＭＳ ゴシック")},
                                   {"check", "black", "1"},
                                   {"Data", "TOP", "40"}});
    QVERIFY2(result.ok, qPrintable(result.reason));
    // left and fontname go below "; mine", since a comment counts as the section's last line. The
    // old content is plain ASCII and gives no hint of an encoding, so the font name is expected in
    // the system's code page.
    QCOMPARE(readFile(path), QByteArray("[Data]\r\nTOP=40\r\n; mine\r\nleft=30\r\n") +
                                 encodings::encode(QStringLiteral("fontname=ＭＳ ゴシック"),
                                                   encodings::systemCodePage())
                                     .bytes +
                                 "\r\n[check]\r\nblack=1\r\n");
    // Values come back in the order asked for, one for each request. A missing key and a missing
    // section both give an empty string, so the list keeps its length.
    QCOMPARE(readProfileStrings(path, {{"data", "top"},
                                       {"Data", "fontname"},
                                       {"check", "black"},
                                       {"Data", "none"},
                                       {"none", "top"}}),
             (QStringList{"40", QStringLiteral("ＭＳ ゴシック"), "1", "", ""}));
}

// One setting the file cannot take leaves the file as it was, the others unwritten too.
void TestProfile::refusedSettingLeavesFileAlone() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Data.ini");
    const QByteArray before = "[Data]\r\ntop=1\r\n";
    QVERIFY(writeFile(path, before));
    // The first setting could be written by itself. It must still not reach the file, because the
    // line break in the second one refuses the whole list.
    const IoResult result =
        writeProfileStrings(path, {{"Data", "top", "20"}, {"Data", "left", "a\r\nb"}});
    QVERIFY(!result.ok);
    QCOMPARE(readFile(path), before);
}

// A damaged line that a write makes readable in another encoding can hold a key that read as
// nothing before: the write is refused rather than make that key appear. (The file is one the
// fuzz target found: cutting the line of half-width katakana makes it read as EUC-JP, where
// "lile=" followed by two bytes reads as a kanji.)
void TestProfile::keyThatAppearsInTheNewReadingIsChecked() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("Data.ini");
    const QByteArray before = QByteArray::fromHex(
        "5b625d0a613db6b6b6b6b6b6b6b65b5d6253535353535353535353535353535353535353535353d353535353"
        "535353535353535353535353535353535353535353535353535353535353530a24ff746f703d323430300d0a"
        "6c696c653dd7f20a313230300d0a6c310d0a010001006566743d383000000006002a7468");
    QVERIFY(writeFile(path, before));
    // This fixes the starting point: before the write the key reads as empty. If the write went
    // through and the key then had a value, a setting nobody wrote would have appeared.
    QCOMPARE(readProfileString(path, "b", "lile"), QString());
    const IoResult result = writeProfileString(path, "b", "A", "]=");
    QVERIFY(!result.ok);
    QVERIFY(!result.reason.isEmpty());
    QCOMPARE(readFile(path), before);
}

// A settings file kept in Shift_JIS or EUC-JP by an older system reads and is written back in
// its own encoding, whatever the system's code page.
void TestProfile::fileKeepsItsEncoding_data() {
    QTest::addColumn<QByteArray>("codePage");
    QTest::newRow("Shift_JIS") << QByteArray("windows-31j");
    QTest::newRow("EUC-JP") << QByteArray("EUC-JP");
    QTest::newRow("UTF-8") << QByteArray("UTF-8");
}

// At most one of the rows can match the system's code page, so the others pass only if the
// encoding is taken from the file. The font name is the only text outside ASCII in the original
// and so the only clue to it.
void TestProfile::fileKeepsItsEncoding() {
    QFETCH(QByteArray, codePage);
    QTemporaryDir dir;
    const QString path = dir.filePath("Data.ini");
    const QString font = QStringLiteral("ＭＳ ゴシック");
    const QByteArray original =
        "[Data]\r\nfontname=" + encodings::encode(font, codePage).bytes + "\r\n";
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    QCOMPARE(platform::readProfileString(path, "data", "fontname"), font);
    QVERIFY(platform::writeProfileString(path, "Data", "usefile", QStringLiteral("/ページ.html,")));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The old lines are compared as raw bytes, so a conversion of the file would fail even if the
    // text still read the same. The added line has to be in the file's encoding as well.
    QCOMPARE(f.readAll(), original + "usefile=" +
                              encodings::encode(QStringLiteral("/ページ.html,"), codePage).bytes +
                              "\r\n");
}

void TestProfile::utf16FileIsLeftAlone() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Data.ini");
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end: 2 bytes of byte order mark and 5 characters of 2 bytes make 12.
    const QByteArray utf16("\xFF\xFE[\0D\0]\0\r\0\n\0", 12);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(utf16);
    }
    // A line written with one byte per letter would not be readable text in a UTF-16 file, so the
    // write must fail and leave all 12 bytes as they were.
    QVERIFY(!platform::writeProfileString(path, "Data", "top", "0"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), utf16);
}

void TestProfile::damagedLineNeverWinsAfterAWrite_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("value");
    // Bytes that must still be in the file after an accepted write. In the first row they are the
    // second Key line, so there the write has to land on the first one.
    QTest::addColumn<QByteArray>("keptLine");
    QTest::addColumn<bool>("refused");
    // A Shift_JIS line in a UTF-8 file, above the key: whichever encoding the file reads in
    // before and after the write, the value written is the one read back.
    QTest::newRow("Shift_JIS line in UTF-8, above the key")
        << QByteArray("[S]\r\nKey='\x83\x61\r\nKey=\xe6\x97\xa5\xe6\x9c\xac\r\n")
        << QStringLiteral("1234") << QByteArray("Key=\xe6\x97\xa5\xe6\x9c\xac") << false;
    // Read as UTF-8, the Shift_JIS key line is hidden; once the UTF-8 value is replaced, the
    // whole file reads as Shift_JIS and that line would be the key: nothing is written.
    QTest::newRow("hidden key line would win")
        << QByteArray("[S]\r\nKey=\x82\xa0\r\nKey=\xe3\x81\x82\r\n") << QStringLiteral("1234")
        << QByteArray() << true;
    QTest::newRow("UTF-8 file, damaged line, Japanese value")
        << QByteArray("[S]\r\n\xff\xfe\xe3\r\nKey=\xe6\x97\xa5\r\n") << QStringLiteral("東京")
        << QByteArray("\xff\xfe\xe3") << false;
    // The kept bytes include the line ends around 0x82. The font line contains the same byte, so
    // searching for it alone would succeed even if the damaged line were gone.
    QTest::newRow("Shift_JIS file, damaged line, Japanese value")
        << QByteArray("[S]\r\n\x82\r\nKey=\x93\xfa\x96\x7b\x8c\xea\r\nfont=\x82\xa0\r\n")
        << QStringLiteral("東京") << QByteArray("\r\n\x82\r\n") << false;
    // The mark at the start settles the encoding as UTF-8, and the undecodable 0xFF line must not
    // turn that choice.
    QTest::newRow("UTF-8 with a byte-order mark")
        << QByteArray("\xef\xbb\xbf[S]\r\nKey=\xe6\x97\xa5\r\n\xff\r\n") << QStringLiteral("東京")
        << QByteArray("\xff") << false;
}

void TestProfile::damagedLineNeverWinsAfterAWrite() {
    QFETCH(QByteArray, content);
    QFETCH(QString, value);
    QFETCH(QByteArray, keptLine);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QString path = dir.filePath("Data.ini");
    QVERIFY(writeFile(path, content));
    const IoResult written = writeProfileString(path, "S", "Key", value);
    // An IoResult counts as true when the write succeeded, so its negation is compared with the
    // expected refusal.
    QCOMPARE(!written, refused);
    if (!written) {
        QCOMPARE(readFile(path), content); // refused: the file is as it was
        return;
    }
    QCOMPARE(readProfileString(path, "S", "Key"), value);
    QVERIFY(readFile(path).contains(keptLine)); // the damaged line is kept byte for byte
    // A second write reads back too: the encoding stays the one chosen.
    QVERIFY(writeProfileString(path, "S", "Other", QStringLiteral("ページ")));
    // Key is read again after Other was added: new text outside ASCII could tip the choice of
    // encoding and change how the earlier value reads.
    QCOMPARE(readProfileString(path, "S", "Key"), value);
    QCOMPARE(readProfileString(path, "S", "Other"), QStringLiteral("ページ"));
}

// A file with a damaged line is read in the encoding that reads most of its lines. When a write
// replaces the one line that made it Shift_JIS, a line that only Shift_JIS's unassigned bytes
// read must not change its value: it counts as undecodable whatever the choice.
void TestProfile::otherKeysKeepTheirValuesWhenAWriteChangesTheEncoding() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Data.ini");
    QVERIFY(writeFile(path, QByteArray("[b]\na=\xb6[]b\nleft=\xff\xff\xff\n[D\xe9\r\n")));
    // The value is not spelled out, only remembered. What counts is that it reads the same after
    // another key's line has been replaced.
    const QString before = readProfileString(path, "b", "left");
    QVERIFY(writeProfileString(path, "b", "A", QStringLiteral("ab")));
    QCOMPARE(readProfileString(path, "b", "A"), QStringLiteral("ab"));
    QCOMPARE(readProfileString(path, "b", "left"), before);

    // Replacing the only line that made the file Shift_JIS would let it read as EUC-JP, turning
    // the other key's half-width punctuation into hiragana: the write is refused, the file kept.
    const QByteArray sjis("[b]\na=\xb6\nkey=\xa4\xa4\xa4\xa4\n");
    QVERIFY(writeFile(path, sjis));
    const QString value = readProfileString(path, "b", "key");
    QCOMPARE(value, QStringLiteral("､､､､"));
    const IoResult refused = writeProfileString(path, "b", "a", QStringLiteral("ab"));
    QVERIFY(!refused);
    // The wording of the reason is part of the check: it must mention another character encoding,
    // so that a refusal for some different cause does not pass. Changing that message means
    // changing this line too.
    QVERIFY(refused.reason.contains(QStringLiteral("別の文字コード")));
    QCOMPARE(readFile(path), sjis);
}

// Supplies a main without a GUI, so the tests run where there is no display. The include after it
// brings in the code moc makes for a Q_OBJECT class that is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
