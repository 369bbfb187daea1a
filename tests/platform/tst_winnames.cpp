/*
 * Checks how file names are shortened to 8.3 aliases, matched against wildcards and looked up on
 * disk without regard to case. initTestCase builds one temporary tree, and the lookup tests read
 * it without changing it, so their order does not matter. The alias and wildcard tables work on
 * strings alone; the lookup and listing tables then rely on the same rules applied to real files.
 * Two tests change the process's current folder and put it back, and the last one compares
 * listMatching with a result worked out from wildcardMatch and shortAlias in a folder of its own.
 */
#include "platform/WinNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace platform;

class TestWinNames : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void shortAlias_data();
    void shortAlias();

    void wildcardMatch_data();
    void wildcardMatch();

    void entryName_data();
    void entryName();
    void entryNameRelativeToCurrentFolder();

    void attributes_data();
    void attributes();

    void resolveName_data();
    void resolveName();

    void listMatching_data();
    void listMatching();
    void listMatchingKeepsFolderOrder();
    void listMatchingRelativeToCurrentFolder();
    void extensionPatternAgreesWithWholeAlias();

private:
    QString at(const QString& relative) const { return dir_.path() + u'/' + relative; }
    // A failed QVERIFY2 in these helpers returns from the helper, not from its caller. The failure
    // is still recorded against initTestCase, and Qt Test then skips the test functions.
    void makeFile(const QString& relative) const;
    void makeFolder(const QString& relative) const;
    void makeLink(const QString& target, const QString& relative) const;

    // Removes the tree when the test object is destroyed, so it outlives all the test functions.
    QTemporaryDir dir_;
};

// Opening for writing creates an empty file, and the QFile closes it on return. The parent folder
// must already exist.
void TestWinNames::makeFile(const QString& relative) const {
    QFile file(at(relative));
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(relative));
}

void TestWinNames::makeFolder(const QString& relative) const {
    QVERIFY2(QDir().mkpath(at(relative)), qPrintable(relative));
}

// The target is stored as given, without at(), so a relative target is looked up from the folder
// that holds the link: "Readme.TXT" in names/ means names/Readme.TXT.
void TestWinNames::makeLink(const QString& target, const QString& relative) const {
    QVERIFY2(QFile::link(target, at(relative)), qPrintable(relative));
}

// One folder for every test:
//   names/  files and folders that names are looked up among
//   list/   files, folders and oddities that listMatching filters
void TestWinNames::initTestCase() {
    QVERIFY(dir_.isValid());

    makeFolder("names/Program Files");
    makeFile("names/Program Files/Note.txt");
    makeFile("names/index.html");
    makeFile("names/Readme.TXT");
    makeFile("names/.hidden");
    makeFolder("names/.git");
    // This pair, like the three spellings of "same.txt" below, needs a file system that tells case
    // apart; elsewhere creating "Notes" would fail.
    makeFolder("names/notes"); // a folder whose name differs only in case from a file
    makeFile("names/Notes");
    makeFile("names/Data.ini");
    makeFile("names/HTML_Tag.txt");
    makeFile("names/sAME.txt"); // three names equal without case
    makeFile("names/same.txt");
    makeFile("names/Same.txt");
    makeLink("Program Files", "names/dirlink");
    makeLink("Readme.TXT", "names/filelink");
    // Nothing creates absent.txt, so the link has no target. entryName and attributes must treat
    // it as missing, while resolveName still finds it by its own name.
    makeLink("absent.txt", "names/deadlink");
    makeFile("names/日本語のページ.html");

    makeFolder("list");
    makeFile("list/page.htm");
    makeFile("list/page.html");
    makeFile("list/PAGE2.HTM");
    makeFile("list/page.htm.txt");
    makeFile("list/README");
    makeFile("list/.hidden.htm");
    // A folder, a link to it, a dead link and a pipe all end in ".htm", so a listing of "*.htm"
    // that looked at names alone would include them.
    makeFolder("list/dir.htm");
    makeFolder("list/Program Files");
    makeLink("page.htm", "list/link.htm");
    makeLink("dir.htm", "list/dirlink.htm");
    makeLink("absent.htm", "list/dead.htm");
    QCOMPARE(mkfifo(QFile::encodeName(at("list/pipe.htm")).constData(), 0600), 0);
}

// A name that fits has at most 8 bytes before the dot and 3 after it, counted as in Shift_JIS.
// Other names get up to 6 bytes of base, "~1" and an extension of up to 3 bytes.
void TestWinNames::shortAlias_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("alias");

    // Already 8.3: only upper-cased.
    QTest::newRow("8.3 upper") << "INDEX.HTM"
                               << "INDEX.HTM";
    QTest::newRow("8.3 lower") << "readme.txt"
                               << "README.TXT";
    QTest::newRow("8 chars no ext") << "Makefile"
                                    << "MAKEFILE";
    QTest::newRow("short ext") << "a.b"
                               << "A.B";
    QTest::newRow("8.3 symbols") << "$x-(1)!.~_"
                                 << "$X-(1)!.~_";
    QTest::newRow("japanese 8 bytes") << "日本語.txt"
                                      << "日本語.TXT";
    // Four half-width characters of one byte and two kanji of two bytes make 8, which just fits.
    QTest::newRow("half-width 8 bytes") << "ﾌｧｲﾙ一覧.htm"
                                        << "ﾌｧｲﾙ一覧.HTM";

    // Long names.
    QTest::newRow("long ext") << "index.html"
                              << "INDEX~1.HTM";
    // The base would fit, but the cut extension alone makes the name long, so "~1" is still added.
    QTest::newRow("long ext 2") << "file.jpeg"
                                << "FILE~1.JPE";
    // The space is dropped before the cut: "ProgramFiles" gives PROGRA.
    QTest::newRow("space") << "Program Files"
                           << "PROGRA~1";
    QTest::newRow("space short base") << "my page.htm"
                                      << "MYPAGE~1.HTM";
    QTest::newRow("space only fault") << "a b.txt"
                                      << "AB~1.TXT";
    // The last dot starts the extension; the earlier ones are dropped from the base, leaving ABC.
    QTest::newRow("several dots") << "a.b.c.txt"
                                  << "ABC~1.TXT";
    QTest::newRow("two dots") << "page.htm.txt"
                              << "PAGEHT~1.TXT";
    // With the leading dot gone, no extension remains and PROFILE is cut to six.
    QTest::newRow("leading dot") << ".profile"
                                 << "PROFIL~1";
    QTest::newRow("9 chars") << "README-ME"
                             << "README~1";
    QTest::newRow("trailing dot") << "abc."
                                  << "ABC~1";
    // Characters such as + , ; = [ ] become underscores, in the extension too. The base turns into
    // A_B_C_D_E_F_G and is cut after six.
    QTest::newRow("replaced chars") << "a+b,c;d=e[f]g.t+t"
                                    << "A_B_C_~1.T_T";
    QTest::newRow("brackets") << "[x].htm"
                              << "_X_~1.HTM";
    // A quote or a colon disappears instead of becoming an underscore.
    QTest::newRow("dropped chars") << "a\"b:c.htm"
                                   << "ABC~1.HTM";
    QTest::newRow("ext spaces") << "long name.h t m l"
                                << "LONGNA~1.HTM";

    // Shift_JIS width: double-width characters take 2 bytes, never split.
    QTest::newRow("japanese long") << "日本語のページ.html"
                                   << "日本語~1.HTM";
    QTest::newRow("japanese 7 chars 14 bytes") << "日本語のページ.htm"
                                               << "日本語~1.HTM";
    // The extension has room for 3 bytes: テ takes 2, and キ would bring it to 4.
    QTest::newRow("japanese ext") << "資料.テキスト"
                                  << "資料~1.テ";
    QTest::newRow("half-width cut") << "ﾌｧｲﾙ一覧表.html"
                                    << "ﾌｧｲﾙ一~1.HTM";
    // Three half-width characters and one kanji make 5 bytes. The next kanji would reach 7, over
    // the limit of 6, so the base stays one byte short.
    QTest::newRow("no split") << "ﾌｧｲ一覧.html"
                              << "ﾌｧｲ一~1.HTM";
    QTest::newRow("half-width 7") << "ｱｲｳｴｵｶｷ.txt"
                                  << "ｱｲｳｴｵｶｷ.TXT";
    QTest::newRow("half-width 9") << "ｱｲｳｴｵｶｷｸｹ.txt"
                                  << "ｱｲｳｴｵｶ~1.TXT";
    // The first character is a surrogate pair, two QChars, but counts as one double-width
    // character: with the next two it fills the 6 bytes.
    QTest::newRow("non-BMP") << "𠮷野家の牛丼.txt"
                             << "𠮷野家~1.TXT";
}

void TestWinNames::shortAlias() {
    QFETCH(QString, name);
    QFETCH(QString, alias);
    QCOMPARE(platform::shortAlias(name), alias);
}

void TestWinNames::wildcardMatch_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");

    QTest::newRow("star any") << "*"
                              << "page.html" << true;
    QTest::newRow("star empty") << "*"
                                << "" << true;
    // "*.*" also takes names without a dot, although elsewhere a dot in a pattern stands for
    // itself.
    QTest::newRow("star dot star no dot") << "*.*"
                                          << "README" << true;
    QTest::newRow("star dot star dot") << "*.*"
                                       << "a.b" << true;
    QTest::newRow("ext") << "*.htm"
                         << "page.htm" << true;
    // The pattern must cover the whole name. A listing of "*.htm" still finds page.html, because
    // it tries the alias PAGE~1.HTM too.
    QTest::newRow("ext longer") << "*.htm"
                                << "page.html" << false;
    QTest::newRow("ext case") << "*.HTM"
                              << "Page.htm" << true;
    QTest::newRow("ext not dot") << "*.htm"
                                 << "pagehtm" << false;
    QTest::newRow("star at end") << "abc*"
                                 << "abc" << true;
    QTest::newRow("star at start") << "*c"
                                   << "abc" << true;
    QTest::newRow("double star") << "a**"
                                 << "a" << true;
    QTest::newRow("inner stars") << "a*b*c"
                                 << "aXbYc" << true;
    QTest::newRow("inner stars no end") << "a*b*c"
                                        << "aXbY" << false;
    // The star first takes nothing, 'a' matches, then 'b' meets the second 'a'. The matcher has to
    // go back and let the star take one character.
    QTest::newRow("backtrack") << "*ab"
                               << "aab" << true;
    QTest::newRow("backtrack repeated") << "*a*b"
                                        << "xaxxaxb" << true;
    QTest::newRow("no prefix") << "abc"
                               << "abcd" << false;
    QTest::newRow("empty pattern") << ""
                                   << "a" << false;
    QTest::newRow("question one") << "?"
                                  << "a" << true;
    QTest::newRow("question none") << "?"
                                   << "" << false;
    QTest::newRow("question two") << "??"
                                  << "a" << false;
    QTest::newRow("question mid") << "p?ge.htm"
                                  << "PAGE.HTM" << true;
    // One question mark takes a whole character, here both halves of a surrogate pair.
    QTest::newRow("question non-BMP") << "?.txt"
                                      << "𠮷.txt" << true;
    QTest::newRow("japanese") << "日本*"
                              << "日本語.txt" << true;
    // Case is ignored beyond ASCII as well, for accented and, in the next row, full-width letters.
    QTest::newRow("accented case") << "ÄBC"
                                   << "äbc" << true;
    QTest::newRow("full-width case") << "*.ＨＴＭ"
                                     << "a.ｈｔｍ" << true;
    // A recursive matcher takes exponential time here and never finishes.
    QTest::newRow("no blow-up") << "*a*a*a*a*a*a*a*a*a*a*b" << QString(80, u'a') << false;
}

void TestWinNames::wildcardMatch() {
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(platform::wildcardMatch(pattern, name), matches);
}

// An empty expected name means that no entry was found. includeFolders says whether a folder may
// be the answer.
void TestWinNames::entryName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("includeFolders");
    QTest::addColumn<QString>("expected");

    QTest::newRow("exact") << "Readme.TXT" << false << "Readme.TXT";
    QTest::newRow("other case") << "readme.txt" << false << "Readme.TXT";
    QTest::newRow("alias") << "INDEX~1.HTM" << false << "index.html";
    QTest::newRow("alias other case") << "index~1.htm" << false << "index.html";
    QTest::newRow("japanese alias") << "日本語~1.htm" << false << "日本語のページ.html";
    QTest::newRow("folder alias") << "PROGRA~1" << true << "Program Files";
    QTest::newRow("folder other case") << "program files" << true << "Program Files";
    QTest::newRow("file with folders") << "readme.txt" << true << "Readme.TXT";
    QTest::newRow("folder without folders") << "PROGRA~1" << false << "";
    // The exact name belongs to a folder, which is not wanted here, so the search goes on to the
    // file that differs in case.
    QTest::newRow("exact folder skipped for file") << "notes" << false << "Notes";
    QTest::newRow("exact folder with folders") << "notes" << true << "notes";
    // The answer is the entry's name alone, without the folder in front of it.
    QTest::newRow("inside folder") << "Program Files/NOTE.TXT" << false << "Note.txt";
    // Just the last component is looked up loosely. The folder part must exist as written, and no
    // folder is called PROGRA~1.
    QTest::newRow("folder as given") << "PROGRA~1/Note.txt" << false << "";
    QTest::newRow("exact preferred") << "same.txt" << false << "same.txt";
    // Without an exact match the first in code order wins: "Same.txt" sorts before "sAME.txt" and
    // "same.txt", as capitals come first.
    QTest::newRow("first sorted") << "SAME.TXT" << false << "Same.txt";
    QTest::newRow("link to file") << "FILELINK" << false << "filelink";
    QTest::newRow("link to folder") << "dirlink" << false << "";
    QTest::newRow("link to folder with folders") << "DIRLINK" << true << "dirlink";
    QTest::newRow("dangling link") << "deadlink" << true << "";
    QTest::newRow("hidden file") << ".hidden" << false << "";
    QTest::newRow("hidden folder") << ".git" << true << "";
    QTest::newRow("missing") << "missing.txt" << false << "";
    QTest::newRow("missing folder") << "missing/Readme.TXT" << false << "";
    QTest::newRow("empty name") << "Program Files/" << true << "";
    // Wildcards are not expanded, so a pattern never turns into some file that fits it.
    QTest::newRow("star") << "*.txt" << false << "";
    QTest::newRow("question") << "Readme.TX?" << false << "";
}

void TestWinNames::entryName() {
    QFETCH(QString, path);
    QFETCH(bool, includeFolders);
    QFETCH(QString, expected);
    QCOMPARE(platform::entryName(at("names/" + path), includeFolders), expected);
}

void TestWinNames::entryNameRelativeToCurrentFolder() {
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(at("names")));
    const QString plain = platform::entryName("README.txt", false);
    const QString nested = platform::entryName("Program Files/note.TXT", false);
    // The current folder belongs to the whole process and is restored before the comparisons,
    // since a failing QCOMPARE returns at once and would leave later tests in names/.
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(plain, QStringLiteral("Readme.TXT"));
    QCOMPARE(nested, QStringLiteral("Note.txt"));
}

void TestWinNames::attributes_data() {
    QTest::addColumn<QString>("path");
    // An empty optional stands for a missing entry, which keeps it apart from 0, the value of an
    // ordinary file.
    QTest::addColumn<std::optional<int>>("expected");

    QTest::newRow("file") << "Readme.TXT" << std::optional<int>(0);
    QTest::newRow("folder") << "Program Files" << std::optional<int>(16);
    QTest::newRow("folder slash") << "Program Files/" << std::optional<int>(16);
    QTest::newRow("hidden file") << ".hidden" << std::optional<int>(2);
    // The values add up: 16 for the folder and 2 for the leading dot give 18.
    QTest::newRow("hidden folder") << ".git" << std::optional<int>(18);
    QTest::newRow("hidden folder slash") << ".git/" << std::optional<int>(18);
    // A link is described by what it points to, so a dead one has no attributes at all.
    QTest::newRow("link to folder") << "dirlink" << std::optional<int>(16);
    QTest::newRow("link to file") << "filelink" << std::optional<int>(0);
    QTest::newRow("dangling link") << "deadlink" << std::optional<int>();
    QTest::newRow("missing") << "missing.txt" << std::optional<int>();
}

void TestWinNames::attributes() {
    QFETCH(QString, path);
    QFETCH(std::optional<int>, expected);
    QCOMPARE(platform::attributes(at("names/" + path)), expected);
}

// Unlike entryName, the result is a full path, and a name that is not found comes back as given,
// which suits files yet to be created. Folders, hidden entries and dead links are found too.
void TestWinNames::resolveName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("exact") << "Data.ini"
                           << "Data.ini";
    QTest::newRow("other case") << "data.ini"
                                << "Data.ini";
    QTest::newRow("other case 2") << "html_tag.txt"
                                  << "HTML_Tag.txt";
    QTest::newRow("absent") << "new.txt"
                            << "new.txt";
    QTest::newRow("exact among several") << "sAME.txt"
                                         << "sAME.txt";
    QTest::newRow("first sorted") << "SAME.TXT"
                                  << "Same.txt";
    QTest::newRow("folder") << "program files"
                            << "Program Files";
    QTest::newRow("hidden") << ".HIDDEN"
                            << ".hidden";
    QTest::newRow("dangling link") << "deadlink"
                                   << "deadlink";
    // The folder part is never corrected. No folder has this exact spelling, so the path stays
    // unchanged even though Note.txt exists in "Program Files".
    QTest::newRow("only last component") << "PROGRAM FILES/Note.txt"
                                         << "PROGRAM FILES/Note.txt";
    QTest::newRow("inside folder") << "Program Files/NOTE.TXT"
                                   << "Program Files/Note.txt";
    QTest::newRow("missing folder") << "missing/data.ini"
                                    << "missing/data.ini";
    // Aliases are not looked up here, whereas entryName turns the same name into index.html.
    QTest::newRow("no alias") << "INDEX~1.HTM"
                              << "INDEX~1.HTM";
}

void TestWinNames::resolveName() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(platform::resolveName(at("names/" + path)), at("names/" + expected));
}

void TestWinNames::listMatching_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");

    // Both lists are in code order, capitals first, to agree with the sorted result in
    // listMatching().
    const QStringList htm{"PAGE2.HTM", "link.htm", "page.htm", "page.html"};
    const QStringList all{"PAGE2.HTM", "README",       "link.htm",
                          "page.htm",  "page.htm.txt", "page.html"};
    QTest::newRow("htm finds html") << "*.htm" << htm;
    QTest::newRow("upper pattern") << "*.HTM" << htm;
    // An alias extension has at most three characters, so "*.html" can match by the long name
    // alone.
    QTest::newRow("html") << "*.html" << QStringList{"page.html"};
    QTest::newRow("star") << "*" << all;
    QTest::newRow("star dot star") << "*.*" << all;
    QTest::newRow("prefix") << "page.*" << QStringList{"page.htm", "page.htm.txt", "page.html"};
    QTest::newRow("alias pattern") << "PAGE~1.HTM" << QStringList{"page.html"};
    // page.htm.txt has the alias PAGEHT~1.TXT. It is also why "*.htm" leaves this file out:
    // neither its name nor its alias ends in ".htm".
    QTest::newRow("alias of two dots") << "pageht~1.*" << QStringList{"page.htm.txt"};
    QTest::newRow("question") << "p?ge.htm" << QStringList{"page.htm"};
    QTest::newRow("no match") << "nomatch*" << QStringList{};
    QTest::newRow("empty pattern") << "" << QStringList{};
}

void TestWinNames::listMatching() {
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);
    QStringList names = platform::listMatching(at("list/" + pattern));
    // The listing comes in the folder's own order, which depends on the file system, so it is
    // sorted before comparing.
    names.sort();
    QCOMPARE(names, expected);
}

void TestWinNames::listMatchingKeepsFolderOrder() {
    // QDir without sorting returns the folder's own order; the listing keeps it.
    const QStringList unsorted = QDir(at("list")).entryList(QDir::Files, QDir::Unsorted);
    // The two lists can agree because "*" leaves out nothing and QDir::Files also skips folders,
    // hidden files, dead links and pipes. The tree must not change between the two reads.
    QCOMPARE(platform::listMatching(at("list/*")), unsorted);
    QCOMPARE(platform::listMatching(at("missing/*")), QStringList{});
}

void TestWinNames::listMatchingRelativeToCurrentFolder() {
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(at("list")));
    QStringList names = platform::listMatching("*.html");
    // Restored before the comparison, so that a failure cannot leave later tests in list/.
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(names, QStringList{"page.html"});
}

// "*.ext" is matched from the alias's extension alone; it must list exactly what matching the
// whole alias lists.
void TestWinNames::extensionPatternAgreesWithWholeAlias() {
    // A folder of its own, because these names would upset the fixed lists expected from list/.
    QTemporaryDir dir;
    // The names reach their alias extension in different ways: "b.h t m l" loses its spaces and
    // gives HTM, "g.h+m" gives H_M, and the full-width extension of the twelfth is cut to its
    // first letter, as two already need 4 bytes.
    const QStringList names{"a.HTML",    "b.h t m l",   "日本.htm", "c.htm.txt", "noext",
                            "d.b c.htm", "e+.html",     "f.ht",     "g.h+m",     "h.htmlx",
                            "i.Htm",     "ｶﾅ.ｈｔｍｌ", "j..htm"};
    for (const QString& name : names)
        QVERIFY(QFile(dir.filePath(name)).open(QIODevice::WriteOnly));
    // "*.h_m" finds "g.h+m" through its alias G~1.H_M alone. "*.HT" must find "f.ht" but none of
    // the longer extensions, as an alias extension is compared whole.
    for (const QString& pattern : {QStringLiteral("*.htm"), QStringLiteral("*.h_m"),
                                   QStringLiteral("*.HT"), QStringLiteral("*.ｈｔｍ")}) {
        // Worked out the slow way, with the full alias of each name, so that a shortcut inside
        // listMatching is held against the plain rule.
        QStringList expected;
        for (const QString& name : names)
            if (platform::wildcardMatch(pattern, name) ||
                platform::wildcardMatch(pattern, platform::shortAlias(name)))
                expected << name;
        QStringList listed = platform::listMatching(dir.filePath(pattern));
        listed.sort();
        expected.sort();
        QCOMPARE(listed, expected);
    }
}

// Provides a QCoreApplication without any window system, so the tests run without a display.
QTEST_GUILESS_MAIN(TestWinNames)
#include "tst_winnames.moc"
