// Reading Japanese text in the encoding it came in, and writing it back the same way.
#include "platform/TextEncoding.h"

#include <QtTest>

using platform::TextEncoding;

class TestTextEncoding : public QObject {
    Q_OBJECT
private slots:
    void detects_data();
    void detects();
    void roundTripsByteForByte_data();
    void roundTripsByteForByte();
    void refusesWhatNothingReads();
    void metaCharset_data();
    void metaCharset();
    void unrepresentableCharacter();
    void realPages_data();
    void realPages();
    void controlCodesStayInAnAsciiPage();
    void errorOffsetCountsTheByteOrderMark_data();
    void errorOffsetCountsTheByteOrderMark();
    void formsTheFileUsedTravelWithTheEncoding();
};

void TestTextEncoding::detects_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QString>("text");
    QTest::newRow("utf-8 on UTF-8")
        << QByteArray(
               "\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81"
               "\xae\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82",
               39)
        << QByteArray("UTF-8") << QByteArray("UTF-8") << false
        << QString::fromUtf8(
               "\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81"
               "\xae\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82");
    QTest::newRow("utf-8 bom on UTF-8")
        << QByteArray("\xef\xbb\xbf\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe6\x97\xa5\xe6\x9c\xac\xe8"
                      "\xaa\x9e\xe3\x81\xae\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8\xe3\x81\xa7\xe3\x81"
                      "\x99\xe3\x80\x82",
                      42)
        << QByteArray("UTF-8") << QByteArray("UTF-8") << true
        << QString::fromUtf8(
               "\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81"
               "\xae\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82");
    QTest::newRow("shift_jis on UTF-8")
        << QByteArray("\x82\xb1\x82\xea\x82\xcd\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x79\x81\x5b\x83"
                      "\x57\x82\xc5\x82\xb7\x81\x42",
                      26)
        << QByteArray("UTF-8") << QByteArray("windows-31j") << false
        << QString::fromUtf8(
               "\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81"
               "\xae\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82");
    QTest::newRow("euc-jp on UTF-8")
        << QByteArray("\xa4\xb3\xa4\xec\xa4\xcf\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xa5\xda\xa1\xbc\xa5"
                      "\xb8\xa4\xc7\xa4\xb9\xa1\xa3",
                      26)
        << QByteArray("UTF-8") << QByteArray("EUC-JP") << false
        << QString::fromUtf8(
               "\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81"
               "\xae\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82");
    QTest::newRow("euc-jp meta on UTF-8")
        << QByteArray("\x3c\x6d\x65\x74\x61\x20\x63\x68\x61\x72\x73\x65\x74\x3d\x22\x45\x55\x43\x2d"
                      "\x4a\x50\x22\x3e\xa4\xb3\xa4\xec\xa4\xcf\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xa5"
                      "\xda\xa1\xbc\xa5\xb8\xa4\xc7\xa4\xb9\xa1\xa3",
                      49)
        << QByteArray("UTF-8") << QByteArray("EUC-JP") << false
        << QString::fromUtf8("\x3c\x6d\x65\x74\x61\x20\x63\x68\x61\x72\x73\x65\x74\x3d\x22\x45\x55"
                             "\x43\x2d\x4a\x50\x22\x3e\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe6\x97"
                             "\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x9a\xe3\x83\xbc\xe3"
                             "\x82\xb8\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82");
    QTest::newRow("shift_jis http-equiv on UTF-8")
        << QByteArray(
               "\x3c\x6d\x65\x74\x61\x20\x68\x74\x74\x70\x2d\x65\x71\x75\x69\x76\x3d\x22\x43\x6f"
               "\x6e\x74\x65\x6e\x74\x2d\x54\x79\x70\x65\x22\x20\x63\x6f\x6e\x74\x65\x6e\x74\x3d"
               "\x22\x74\x65\x78\x74\x2f\x68\x74\x6d\x6c\x3b\x20\x63\x68\x61\x72\x73\x65\x74\x3d"
               "\x53\x68\x69\x66\x74\x5f\x4a\x49\x53\x22\x3e\x82\xb1\x82\xea\x82\xcd\x93\xfa\x96"
               "\x7b\x8c\xea\x82\xcc\x83\x79\x81\x5b\x83\x57\x82\xc5\x82\xb7\x81\x42",
               97)
        << QByteArray("UTF-8") << QByteArray("windows-31j") << false
        << QString::fromUtf8(
               "\x3c\x6d\x65\x74\x61\x20\x68\x74\x74\x70\x2d\x65\x71\x75\x69\x76\x3d\x22\x43\x6f"
               "\x6e\x74\x65\x6e\x74\x2d\x54\x79\x70\x65\x22\x20\x63\x6f\x6e\x74\x65\x6e\x74\x3d"
               "\x22\x74\x65\x78\x74\x2f\x68\x74\x6d\x6c\x3b\x20\x63\x68\x61\x72\x73\x65\x74\x3d"
               "\x53\x68\x69\x66\x74\x5f\x4a\x49\x53\x22\x3e\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf"
               "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x9a\xe3\x83\xbc\xe3\x82"
               "\xb8\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82");
    QTest::newRow("ascii only on UTF-8")
        << QByteArray("\x3c\x70\x3e\x68\x65\x6c\x6c\x6f\x3c\x2f\x70\x3e\x0d\x0a", 14)
        << QByteArray("UTF-8") << QByteArray("UTF-8") << false
        << QString::fromUtf8("\x3c\x70\x3e\x68\x65\x6c\x6c\x6f\x3c\x2f\x70\x3e\x0d\x0a");
    QTest::newRow("ascii with sjis meta on UTF-8")
        << QByteArray("\x3c\x6d\x65\x74\x61\x20\x63\x68\x61\x72\x73\x65\x74\x3d\x22\x73\x68\x69\x66"
                      "\x74\x5f\x6a\x69\x73\x22\x3e\x3c\x70\x3e\x68\x69\x3c\x2f\x70\x3e",
                      35)
        << QByteArray("UTF-8") << QByteArray("windows-31j") << false
        << QString::fromUtf8(
               "\x3c\x6d\x65\x74\x61\x20\x63\x68\x61\x72\x73\x65\x74\x3d\x22\x73\x68\x69\x66\x74"
               "\x5f\x6a\x69\x73\x22\x3e\x3c\x70\x3e\x68\x69\x3c\x2f\x70\x3e");
    QTest::newRow("half-width kana sjis on UTF-8")
        << QByteArray("\xcc\xa7\xb2\xd9", 4) << QByteArray("UTF-8") << QByteArray("windows-31j")
        << false << QString::fromUtf8("\xef\xbe\x8c\xef\xbd\xa7\xef\xbd\xb2\xef\xbe\x99");
    QTest::newRow("short sjis on UTF-8")
        << QByteArray("\x82\xa0", 2) << QByteArray("UTF-8") << QByteArray("windows-31j") << false
        << QString::fromUtf8("\xe3\x81\x82");
    QTest::newRow("short euc, kana decide on UTF-8")
        << QByteArray("\xa4\xa2\xa4\xa4", 4) << QByteArray("UTF-8") << QByteArray("EUC-JP") << false
        << QString::fromUtf8("\xe3\x81\x82\xe3\x81\x84");
    QTest::newRow("kana decide between sjis and euc on UTF-8")
        << QByteArray("\xa4\xd2\xa4\xe9\xa4\xac\xa4\xca\xa4\xc8\xa5\xab\xa5\xbf\xa5\xab\xa5\xca",
                      18)
        << QByteArray("UTF-8") << QByteArray("EUC-JP") << false
        << QString::fromUtf8("\xe3\x81\xb2\xe3\x82\x89\xe3\x81\x8c\xe3\x81\xaa\xe3\x81\xa8\xe3\x82"
                             "\xab\xe3\x82\xbf\xe3\x82\xab\xe3\x83\x8a");
    QTest::newRow("meta lies, utf-8 wins on UTF-8")
        << QByteArray("\x3c\x6d\x65\x74\x61\x20\x63\x68\x61\x72\x73\x65\x74\x3d\x22\x73\x68\x69\x66"
                      "\x74\x5f\x6a\x69\x73\x22\x3e\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe6\x97\xa5"
                      "\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8\xe3"
                      "\x81\xa7\xe3\x81\x99\xe3\x80\x82",
                      65)
        << QByteArray("UTF-8") << QByteArray("UTF-8") << false
        << QString::fromUtf8("\x3c\x6d\x65\x74\x61\x20\x63\x68\x61\x72\x73\x65\x74\x3d\x22\x73\x68"
                             "\x69\x66\x74\x5f\x6a\x69\x73\x22\x3e\xe3\x81\x93\xe3\x82\x8c\xe3\x81"
                             "\xaf\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x9a\xe3"
                             "\x83\xbc\xe3\x82\xb8\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82");
    QTest::newRow("empty on UTF-8") << QByteArray("", 0) << QByteArray("UTF-8")
                                    << QByteArray("UTF-8") << false << QString::fromUtf8("");
    QTest::newRow("utf-8 on Shift_JIS")
        << QByteArray(
               "\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81"
               "\xae\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82",
               39)
        << QByteArray("windows-31j") << QByteArray("UTF-8") << false
        << QString::fromUtf8(
               "\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81"
               "\xae\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82");
    QTest::newRow("utf-8 bom on Shift_JIS")
        << QByteArray("\xef\xbb\xbf\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe6\x97\xa5\xe6\x9c\xac\xe8"
                      "\xaa\x9e\xe3\x81\xae\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8\xe3\x81\xa7\xe3\x81"
                      "\x99\xe3\x80\x82",
                      42)
        << QByteArray("windows-31j") << QByteArray("UTF-8") << true
        << QString::fromUtf8(
               "\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81"
               "\xae\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82");
    QTest::newRow("shift_jis on Shift_JIS")
        << QByteArray("\x82\xb1\x82\xea\x82\xcd\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x79\x81\x5b\x83"
                      "\x57\x82\xc5\x82\xb7\x81\x42",
                      26)
        << QByteArray("windows-31j") << QByteArray("windows-31j") << false
        << QString::fromUtf8(
               "\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81"
               "\xae\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82");
    QTest::newRow("euc-jp on Shift_JIS")
        << QByteArray("\xa4\xb3\xa4\xec\xa4\xcf\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xa5\xda\xa1\xbc\xa5"
                      "\xb8\xa4\xc7\xa4\xb9\xa1\xa3",
                      26)
        << QByteArray("windows-31j") << QByteArray("EUC-JP") << false
        << QString::fromUtf8(
               "\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81"
               "\xae\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82");
    QTest::newRow("euc-jp meta on Shift_JIS")
        << QByteArray("\x3c\x6d\x65\x74\x61\x20\x63\x68\x61\x72\x73\x65\x74\x3d\x22\x45\x55\x43\x2d"
                      "\x4a\x50\x22\x3e\xa4\xb3\xa4\xec\xa4\xcf\xc6\xfc\xcb\xdc\xb8\xec\xa4\xce\xa5"
                      "\xda\xa1\xbc\xa5\xb8\xa4\xc7\xa4\xb9\xa1\xa3",
                      49)
        << QByteArray("windows-31j") << QByteArray("EUC-JP") << false
        << QString::fromUtf8("\x3c\x6d\x65\x74\x61\x20\x63\x68\x61\x72\x73\x65\x74\x3d\x22\x45\x55"
                             "\x43\x2d\x4a\x50\x22\x3e\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe6\x97"
                             "\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x9a\xe3\x83\xbc\xe3"
                             "\x82\xb8\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82");
    QTest::newRow("shift_jis http-equiv on Shift_JIS")
        << QByteArray(
               "\x3c\x6d\x65\x74\x61\x20\x68\x74\x74\x70\x2d\x65\x71\x75\x69\x76\x3d\x22\x43\x6f"
               "\x6e\x74\x65\x6e\x74\x2d\x54\x79\x70\x65\x22\x20\x63\x6f\x6e\x74\x65\x6e\x74\x3d"
               "\x22\x74\x65\x78\x74\x2f\x68\x74\x6d\x6c\x3b\x20\x63\x68\x61\x72\x73\x65\x74\x3d"
               "\x53\x68\x69\x66\x74\x5f\x4a\x49\x53\x22\x3e\x82\xb1\x82\xea\x82\xcd\x93\xfa\x96"
               "\x7b\x8c\xea\x82\xcc\x83\x79\x81\x5b\x83\x57\x82\xc5\x82\xb7\x81\x42",
               97)
        << QByteArray("windows-31j") << QByteArray("windows-31j") << false
        << QString::fromUtf8(
               "\x3c\x6d\x65\x74\x61\x20\x68\x74\x74\x70\x2d\x65\x71\x75\x69\x76\x3d\x22\x43\x6f"
               "\x6e\x74\x65\x6e\x74\x2d\x54\x79\x70\x65\x22\x20\x63\x6f\x6e\x74\x65\x6e\x74\x3d"
               "\x22\x74\x65\x78\x74\x2f\x68\x74\x6d\x6c\x3b\x20\x63\x68\x61\x72\x73\x65\x74\x3d"
               "\x53\x68\x69\x66\x74\x5f\x4a\x49\x53\x22\x3e\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf"
               "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x9a\xe3\x83\xbc\xe3\x82"
               "\xb8\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82");
    QTest::newRow("ascii only on Shift_JIS")
        << QByteArray("\x3c\x70\x3e\x68\x65\x6c\x6c\x6f\x3c\x2f\x70\x3e\x0d\x0a", 14)
        << QByteArray("windows-31j") << QByteArray("windows-31j") << false
        << QString::fromUtf8("\x3c\x70\x3e\x68\x65\x6c\x6c\x6f\x3c\x2f\x70\x3e\x0d\x0a");
    QTest::newRow("ascii with sjis meta on Shift_JIS")
        << QByteArray("\x3c\x6d\x65\x74\x61\x20\x63\x68\x61\x72\x73\x65\x74\x3d\x22\x73\x68\x69\x66"
                      "\x74\x5f\x6a\x69\x73\x22\x3e\x3c\x70\x3e\x68\x69\x3c\x2f\x70\x3e",
                      35)
        << QByteArray("windows-31j") << QByteArray("windows-31j") << false
        << QString::fromUtf8(
               "\x3c\x6d\x65\x74\x61\x20\x63\x68\x61\x72\x73\x65\x74\x3d\x22\x73\x68\x69\x66\x74"
               "\x5f\x6a\x69\x73\x22\x3e\x3c\x70\x3e\x68\x69\x3c\x2f\x70\x3e");
    QTest::newRow("half-width kana sjis on Shift_JIS")
        << QByteArray("\xcc\xa7\xb2\xd9", 4) << QByteArray("windows-31j")
        << QByteArray("windows-31j") << false
        << QString::fromUtf8("\xef\xbe\x8c\xef\xbd\xa7\xef\xbd\xb2\xef\xbe\x99");
    QTest::newRow("short sjis on Shift_JIS")
        << QByteArray("\x82\xa0", 2) << QByteArray("windows-31j") << QByteArray("windows-31j")
        << false << QString::fromUtf8("\xe3\x81\x82");
    QTest::newRow("meta lies, utf-8 wins on Shift_JIS")
        << QByteArray("\x3c\x6d\x65\x74\x61\x20\x63\x68\x61\x72\x73\x65\x74\x3d\x22\x73\x68\x69\x66"
                      "\x74\x5f\x6a\x69\x73\x22\x3e\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe6\x97\xa5"
                      "\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x9a\xe3\x83\xbc\xe3\x82\xb8\xe3"
                      "\x81\xa7\xe3\x81\x99\xe3\x80\x82",
                      65)
        << QByteArray("windows-31j") << QByteArray("UTF-8") << false
        << QString::fromUtf8("\x3c\x6d\x65\x74\x61\x20\x63\x68\x61\x72\x73\x65\x74\x3d\x22\x73\x68"
                             "\x69\x66\x74\x5f\x6a\x69\x73\x22\x3e\xe3\x81\x93\xe3\x82\x8c\xe3\x81"
                             "\xaf\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x9a\xe3"
                             "\x83\xbc\xe3\x82\xb8\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82");
    QTest::newRow("eucJP-ms IBM row with meta on Shift_JIS")
        << QByteArray("<meta charset=\"EUC-JP\">\x8f\xf4\xfb\xa4\xa2") << QByteArray("windows-31j")
        << QByteArray("EUC-JP") << false << QStringLiteral("<meta charset=\"EUC-JP\">髙あ");
    QTest::newRow("eucJP-ms IBM row, no meta, on Shift_JIS")
        << QByteArray("\x8f\xf4\xfb\xa4\xa2") << QByteArray("windows-31j") << QByteArray("EUC-JP")
        << false << QStringLiteral("髙あ");
    QTest::newRow("meta utf-8, ascii only, on Shift_JIS")
        << QByteArray("<meta charset=utf-8>") << QByteArray("windows-31j") << QByteArray("UTF-8")
        << false << QStringLiteral("<meta charset=utf-8>");
    QTest::newRow("empty on Shift_JIS")
        << QByteArray("", 0) << QByteArray("windows-31j") << QByteArray("windows-31j") << false
        << QString::fromUtf8("");
}

void TestTextEncoding::detects() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, system);
    QFETCH(QByteArray, codePage);
    QFETCH(bool, bom);
    QFETCH(QString, text);
    const platform::DetectedText d = platform::decodeDetected(bytes, system);
    QVERIFY(d.ok);
    QCOMPARE(d.encoding.codePage, codePage);
    QCOMPARE(d.encoding.bom, bom);
    QCOMPARE(d.text, text);
}

void TestTextEncoding::roundTripsByteForByte_data() {
    detects_data();
}

void TestTextEncoding::roundTripsByteForByte() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, system);
    const platform::DetectedText d = platform::decodeDetected(bytes, system);
    QVERIFY(d.ok);
    const platform::Encoded e = platform::encodeAs(d.text, d.encoding);
    QVERIFY(e.ok);
    QCOMPARE(e.bytes, bytes);
}

void TestTextEncoding::refusesWhatNothingReads() {
    // 0x80 alone is invalid in UTF-8, Shift_JIS and EUC-JP alike.
    const platform::DetectedText d = platform::decodeDetected(QByteArray("ab\x80\xff", 4), "UTF-8");
    QVERIFY(!d.ok);
    QCOMPARE(d.errorOffset, 2);
}

void TestTextEncoding::metaCharset_data() {
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QByteArray>("codePage");
    QTest::newRow("charset") << QByteArray("<META CHARSET=shift_jis>") << QByteArray("windows-31j");
    QTest::newRow("quoted, spaces")
        << QByteArray("<meta charset = 'euc-jp' />") << QByteArray("EUC-JP");
    QTest::newRow("http-equiv")
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html;charset=x-sjis\">")
        << QByteArray("windows-31j");
    QTest::newRow("other charset") << QByteArray("<meta charset=\"iso-8859-1\">") << QByteArray();
    QTest::newRow("none") << QByteArray("<p>charset=shift_jis</p>") << QByteArray();
    QTest::newRow("beyond 4 KB") << QByteArray(5000, ' ') + "<meta charset=euc-jp>" << QByteArray();
}

void TestTextEncoding::metaCharset() {
    QFETCH(QByteArray, html);
    QFETCH(QByteArray, codePage);
    QCOMPARE(platform::metaCharset(html), codePage);
}

void TestTextEncoding::unrepresentableCharacter() {
    const QString text = QStringLiteral("日本語 한국어");
    const platform::Encoded e = platform::encodeAs(text, TextEncoding{"windows-31j", false});
    QVERIFY(!e.ok);
    QCOMPARE(e.errorIndex, 4);
    QVERIFY(platform::encodeAs(text, TextEncoding{"UTF-8", true}).ok);
}

void TestTextEncoding::realPages_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QString>("text");

    struct Content {
        const char* name;
        QString text;
    };
    const Content contents[] = {
        {"kana", QStringLiteral("これは日本語のページです。")},
        {"kanji only", QStringLiteral("大学")},
        {"half-width kana", QStringLiteral("ｺﾝﾋﾟｭｰﾀ")},
        {"ascii only", QStringLiteral("Hello")},
    };
    struct Page {
        const char* name;
        QByteArray codePage;
        const char* charset;
    };
    const Page pages[] = {{"UTF-8", "UTF-8", "UTF-8"},
                          {"Shift_JIS", "windows-31j", "Shift_JIS"},
                          {"EUC-JP", "EUC-JP", "EUC-JP"}};
    for (const QByteArray& system : {QByteArray("UTF-8"), QByteArray("windows-31j")}) {
        for (const Page& page : pages) {
            for (const bool withMeta : {false, true}) {
                for (const Content& content : contents) {
                    const QString meta =
                        withMeta ? QStringLiteral("<meta charset=\"%1\">").arg(page.charset)
                                 : QString();
                    const QString html = QStringLiteral("<html><head>") + meta +
                                         QStringLiteral("<title>") + content.text +
                                         QStringLiteral("</title></head></html>\r\n");
                    const platform::Encoded bytes = platform::encode(html, page.codePage);
                    QVERIFY(bytes.ok);
                    const bool ascii = QStringView(content.text).front().unicode() < 0x80;
                    QByteArray expected = page.codePage;
                    if (ascii && !withMeta)
                        expected = system; // nothing tells: the system's
                    // EUC-JP half-width kana are two-byte codes that read as level-1 kanji in
                    // Shift_JIS; only a meta tells them apart.
                    if (page.codePage == "EUC-JP" && !withMeta &&
                        content.name == QByteArrayView("half-width kana"))
                        expected = "windows-31j";
                    QTest::addRow("%s page, %s, %s, %s system", page.name,
                                  withMeta ? "meta" : "no meta", content.name, system.constData())
                        << bytes.bytes << system << expected
                        << (expected == page.codePage ? html : QString());
                }
            }
        }
    }
}

void TestTextEncoding::realPages() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, system);
    QFETCH(QByteArray, codePage);
    QFETCH(QString, text);
    const platform::DetectedText d = platform::decodeDetected(bytes, system);
    QVERIFY(d.ok);
    QCOMPARE(d.encoding.codePage, codePage);
    if (!text.isEmpty())
        QCOMPARE(d.text, text);
    const platform::Encoded again = platform::encodeAs(d.text, d.encoding);
    QVERIFY(again.ok);
    QCOMPARE(again.bytes, bytes);
}

void TestTextEncoding::controlCodesStayInAnAsciiPage() {
    // Some Shift_JIS tables swap 1A, 1C and 7F; typed Japanese must not move them either.
    const QByteArray bytes("<meta charset=\"Shift_JIS\">\x1a\x1c\x7f", 29);
    const platform::DetectedText d = platform::decodeDetected(bytes, "UTF-8");
    QVERIFY(d.ok);
    QCOMPARE(d.encoding.codePage, QByteArray("windows-31j"));
    QCOMPARE(d.text.right(3), QString::fromLatin1("\x1a\x1c\x7f"));
    const platform::Encoded e = platform::encodeAs(d.text + QStringLiteral("あ"), d.encoding);
    QVERIFY(e.ok);
    QCOMPARE(e.bytes, bytes + "\x82\xa0");
}

void TestTextEncoding::errorOffsetCountsTheByteOrderMark_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("offset");
    QTest::newRow("UTF-8") << QByteArray("\xef\xbb\xbf"
                                         "ab\xff")
                           << qsizetype(5);
    QTest::newRow("UTF-16LE, lone surrogate") << QByteArray("\xff\xfe"
                                                            "a\0\x00\xdc",
                                                            6)
                                              << qsizetype(4);
}

void TestTextEncoding::errorOffsetCountsTheByteOrderMark() {
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, offset);
    const platform::DetectedText d = platform::decodeDetected(bytes, "UTF-8");
    QVERIFY(!d.ok);
    QCOMPARE(d.errorOffset, offset);
}

void TestTextEncoding::formsTheFileUsedTravelWithTheEncoding() {
    // 髙﨑德 as NEC-selected IBM extensions, as many Windows tools write them.
    const QByteArray bytes("<meta charset=\"Shift_JIS\">\xee\xe0\xed\x95\xed\x9e", 32);
    const platform::DetectedText d = platform::decodeDetected(bytes, "UTF-8");
    QVERIFY(d.ok);
    QCOMPARE(d.text.right(3), QStringLiteral("髙﨑德"));
    QCOMPARE(platform::encodeAs(d.text, d.encoding).bytes, bytes);
    const TextEncoding copy = d.encoding;
    QCOMPARE(platform::encodeAs(QStringLiteral("德髙"), copy).bytes,
             QByteArray("\xed\x9e\xee\xe0"));
}

QTEST_APPLESS_MAIN(TestTextEncoding)
#include "tst_textencoding.moc"
