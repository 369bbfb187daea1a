// Where the program's files live, settings brought within what a screen can hold, the
// favourites merged with another copy's, and the rescue of unsaved text.
#include "app/Mybas.h"
#include "app/StoredSettings.h"
#include "document/Recovery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Opening for writing creates a file but not its folder, so the path is made first. A failing
// QVERIFY returns from this helper alone: the test is marked as failed, yet its caller runs on.
// The file is closed, and so flushed, when f goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened gives "(absent)" rather than empty bytes, so a comparison tells a
// missing file from an empty one.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(absent)");
}

QStringList list(const QString& stored) {
    return ParseFavorites(stored);
}

} // namespace

// Qt Test runs the slots in declared order and calls a slot once for each row that its _data
// partner fills in. Tests that touch the disk work under a QTemporaryDir of their own, removed
// when the test ends, so none depends on what another left behind.
class TestStoredSettings : public QObject {
    Q_OBJECT
private slots:
    void locate_data();
    void locate();
    void prepareCopiesStarterOnce();
    void clampPlacement_data();
    void clampPlacement();
    void clampFontSize_data();
    void clampFontSize();
    void merge_data();
    void merge();
    void stateFolder_data();
    void stateFolder();
    void recoveryIsNamedOnceAndNeverOverPage();
};

// All paths in a row are relative to the temporary root, and locate() puts that root in front of
// them. Expected folders end in a slash, because the callers append file names to them directly.
void TestStoredSettings::locate_data() {
    QTest::addColumn<QString>("layout"); // folders to create under a temporary root
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("marluneHome");
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("help");
    QTest::addColumn<bool>("installed");
    QTest::newRow("build folder") << "build"
                                  << "build"
                                  << ""
                                  << ""
                                  << "build/"
                                  << "build/" << false;
    // A share folder beside bin is not enough. Without marlune inside it the program counts as
    // portable, and both folders are the program's own.
    QTest::newRow("bin without share/marlune") << "usr/bin,usr/share"
                                               << "usr/bin"
                                               << ""
                                               << ""
                                               << "usr/bin/"
                                               << "usr/bin/" << false;
    QTest::newRow("installed, default config") << "usr/bin,usr/share/marlune"
                                               << "usr/bin"
                                               << ""
                                               << ""
                                               << "home/.config/marlune/"
                                               << "usr/share/marlune/" << true;
    QTest::newRow("installed under ~/.local, XDG_CONFIG_HOME")
        << "home/.local/bin,home/.local/share/marlune"
        << "home/.local/bin"
        << ""
        << "cfg"
        << "cfg/marlune/"
        << "home/.local/share/marlune/" << true;
    QTest::newRow("a relative XDG_CONFIG_HOME is ignored") << "usr/bin,usr/share/marlune"
                                                           << "usr/bin"
                                                           << ""
                                                           << "relative"
                                                           << "home/.config/marlune/"
                                                           << "usr/share/marlune/" << true;
    // MARLUNE_HOME wins over the installed layout and over the config folder, although both are
    // present. It also turns installed off, so no starter files are offered.
    QTest::newRow("MARLUNE_HOME overrides an installed copy") << "usr/bin,usr/share/marlune"
                                                              << "usr/bin"
                                                              << "mine"
                                                              << "cfg"
                                                              << "mine/"
                                                              << "mine/" << false;
    // The sibling folder must be named marlune exactly. A name that merely begins that way leaves
    // the program portable.
    QTest::newRow("a folder named bin elsewhere") << "work/bin,work/share/marlune-not"
                                                  << "work/bin"
                                                  << ""
                                                  << ""
                                                  << "work/bin/"
                                                  << "work/bin/" << false;
}

void TestStoredSettings::locate() {
    QFETCH(QString, layout);
    QFETCH(QString, program);
    QFETCH(QString, marluneHome);
    QFETCH(QString, configHome);
    QFETCH(QString, settings);
    QFETCH(QString, help);
    QFETCH(bool, installed);
    QTemporaryDir root;
    for (const QString& folder : layout.split(u','))
        QVERIFY(QDir(root.path()).mkpath(folder));
    const QString r = root.path() + u'/';
    // An empty value means that the variable is unset, and "relative" has to stay relative. With
    // the root in front, either would turn into a usable absolute path and the row would test
    // another case.
    const auto under = [&](const QString& p) {
        return p.isEmpty() || p == u"relative" ? p : r + p;
    };
    // The home folder is passed in rather than read from the environment, and in most rows it does
    // not exist: finding the folders must work from its path alone.
    const AppFolders f = locateAppFolders(r + program, under(marluneHome), under(configHome),
                                          r + QStringLiteral("home"));
    QCOMPARE(f.settings, r + settings);
    QCOMPARE(f.help, r + help);
    QCOMPARE(f.installed, installed);
    QCOMPARE(f.starter.isEmpty(), !installed);
}

// The four stages share one root and build on each other: a first run that copies the starter
// list, a run that finds the user's own, a portable copy, and a settings folder that cannot be
// made.
void TestStoredSettings::prepareCopiesStarterOnce() {
    QTemporaryDir root;
    const QString r = root.path() + u'/';
    QDir(r).mkpath(QStringLiteral("usr/bin"));
    writeFile(r + "usr/share/marlune/HTML_Tag.txt", "<p>\r\n<br>\r\n");
    // The source is read-only, as an installed file often is. A copy that took over these
    // permissions would leave the user with a list that cannot be edited, which the isWritable
    // check below would catch.
    QFile::setPermissions(r + "usr/share/marlune/HTML_Tag.txt", QFile::ReadOwner);
    const AppFolders f = locateAppFolders(r + "usr/bin", {}, {}, r + "home");

    // An empty result means success. The settings folder home/.config/marlune/ does not exist yet,
    // so the call has to create its whole path.
    QCOMPARE(prepareAppFolder(f), QString());
    QCOMPARE(readFile(f.settings + "HTML_Tag.txt"), QByteArray("<p>\r\n<br>\r\n"));
    QVERIFY(QFileInfo(f.settings + "HTML_Tag.txt").isWritable()); // the user's own list now

    // The user's list, whatever its letter case, is never replaced.
    QFile::remove(f.settings + "HTML_Tag.txt");
    // Only the lower-case spelling exists now. On a case-sensitive file system a plain test for
    // HTML_Tag.txt would miss it and put the starter list beside it, leaving the user with two.
    writeFile(f.settings + "html_tag.txt", "<mine>\r\n");
    QCOMPARE(prepareAppFolder(f), QString());
    QCOMPARE(readFile(f.settings + "html_tag.txt"), QByteArray("<mine>\r\n"));
    QVERIFY(!QFileInfo::exists(f.settings + "HTML_Tag.txt"));

    // A portable copy is left as it is.
    const AppFolders portable = locateAppFolders(r + "usr", {}, {}, r + "home");
    // The program folder is usr, not a bin with share/marlune next to it, so there is no starter
    // to copy and doing nothing counts as success.
    QCOMPARE(prepareAppFolder(portable), QString());
    QVERIFY(!QFileInfo::exists(r + "usr/HTML_Tag.txt"));

    // A settings folder that cannot be made is reported.
    writeFile(r + "blocked", "a file where the folder should be");
    // The config folder is the path of a regular file, so blocked/marlune/ cannot be created. This
    // fails for root too, whom folder permissions would not stop.
    const AppFolders blocked = locateAppFolders(r + "usr/bin", {}, r + "blocked", r + "home");
    QVERIFY(!prepareAppFolder(blocked).isEmpty());
}

// A Placement lists top, left, width and height in that order. At 15 twips to the pixel the area
// is 19200 wide and 14760 high, and reaches from 600 down to 15360.
void TestStoredSettings::clampPlacement_data() {
    QTest::addColumn<Placement>("stored");
    QTest::addColumn<Placement>("expected");
    // The area: a screen of 1280 x 1024 pixels less a 40-pixel panel at the top, in twips.
    QTest::newRow("fits") << Placement{1500, 3000, 9000, 7500} << Placement{1500, 3000, 9000, 7500};
    QTest::newRow("largest int width")
        << Placement{600, 0, 2147483647, 6000} << Placement{600, 0, 19200, 6000};
    QTest::newRow("huge both") << Placement{600, 0, 251658200, 251658200}
                               << Placement{600, 0, 19200, 14760};
    // The size fits, so the window is moved and not shrunk: left becomes 19200 - 8000 = 11200.
    QTest::newRow("off to the right")
        << Placement{600, 30000, 8000, 6000} << Placement{600, 11200, 8000, 6000};
    // The lowest top that keeps the whole window visible is 600 + 14760 - 6000 = 9360.
    QTest::newRow("off to the bottom")
        << Placement{50000, 0, 8000, 6000} << Placement{9360, 0, 8000, 6000};
    QTest::newRow("negative position")
        << Placement{-2147483647, -100, 8000, 6000} << Placement{600, 0, 8000, 6000};
    QTest::newRow("under the panel")
        << Placement{0, 0, 8000, 6000} << Placement{600, 0, 8000, 6000};
}

void TestStoredSettings::clampPlacement() {
    QFETCH(Placement, stored);
    QFETCH(Placement, expected);
    const QRectF area(0, 600, 1280 * 15, (1024 - 40) * 15);
    // The leading :: is needed because the slot of the same name hides the free function inside
    // this class.
    const Placement got = ::clampPlacement(stored, area);
    QVERIFY2(got == expected, qPrintable(QStringLiteral("%1 %2 %3 %4")
                                             .arg(got.top)
                                             .arg(got.left)
                                             .arg(got.width)
                                             .arg(got.height)));
    QVERIFY(::clampPlacement(stored, QRectF()) == stored); // no screen: nothing to keep it on
}

// Sizes from 1 to 400 pass and larger ones become 400. Anything below 1 is not raised to 1 but
// replaced by the default, 11.
void TestStoredSettings::clampFontSize_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("ordinary") << 12 << 12;
    QTest::newRow("smallest") << 1 << 1;
    QTest::newRow("largest") << 400 << 400;
    QTest::newRow("above the dialog's range") << 401 << 400;
    QTest::newRow("1e9") << 1000000000 << 400;
    QTest::newRow("largest int") << 2147483647 << 400;
    QTest::newRow("zero is the default") << 0 << 11;
    QTest::newRow("negative") << -3 << 11;
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would have
    // a wider type.
    QTest::newRow("smallest int") << int(-2147483647 - 1) << 11;
}

void TestStoredSettings::clampFontSize() {
    QFETCH(int, stored);
    QFETCH(int, expected);
    QCOMPARE(::clampFontSize(stored), expected);
}

// A three-way merge: the file's list is the base, entries this copy removed since its start are
// taken out, and entries it added are appended. In "both added", /c is new here, so it follows the
// file's /a and /b. A comma ends each entry, and a lone comma is an empty list.
void TestStoredSettings::merge_data() {
    QTest::addColumn<QString>("atStart");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("inFile");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no change keeps the other copy's") << "/a,"
                                                      << "/a,"
                                                      << "/a,/b,"
                                                      << "/a,/b,";
    QTest::newRow("both added") << "/a,"
                                << "/a,/c,"
                                << "/a,/b,"
                                << "/a,/b,/c,";
    // The blank before the first comma is the place /a left behind; it does not count as a
    // favourite. /a also goes from the file, while /c, unknown to this copy, stays.
    QTest::newRow("this removed, other added") << "/a,/b,"
                                               << ",/b,"
                                               << "/a,/b,/c,"
                                               << "/b,/c,";
    // /a was here at the start and still is, so this copy did not add it, and the other copy's
    // removal stands.
    QTest::newRow("other removed, this kept") << "/a,/b,"
                                              << "/a,/b,"
                                              << "/b,"
                                              << "/b,";
    QTest::newRow("both added the same") << ","
                                         << "/x,"
                                         << "/x,"
                                         << "/x,";
    // Copies are counted: two were added here and the file holds one, so one more is appended.
    QTest::newRow("added twice") << ","
                                 << "/x,/x,"
                                 << "/x,"
                                 << "/x,/x,";
    // Once no /a is left here, all of them go from the file, including the third, which this copy
    // never had.
    QTest::newRow("removed every copy of it") << "/a,/b,/a,"
                                              << ",/b,,"
                                              << "/a,/a,/b,/a,"
                                              << "/b,";
    // An empty file list counts as the other copy having removed /a. Only /n, which is new here,
    // is written.
    QTest::newRow("file gone") << "/a,"
                               << "/a,/n,"
                               << ","
                               << "/n,";
    // The lists are compared by content, not by history: /a is present both at the start and now,
    // so it is no addition and stays out.
    QTest::newRow("removed then added again") << "/a,"
                                              << ",/a,"
                                              << "/b,"
                                              << "/b,";
}

void TestStoredSettings::merge() {
    QFETCH(QString, atStart);
    QFETCH(QString, now);
    QFETCH(QString, inFile);
    QFETCH(QString, expected);
    QCOMPARE(JoinFavorites(mergeFavorites(list(atStart), list(now), list(inFile))), expected);
}

// MARLUNE_HOME comes first and is used as it is, with no marlune folder added. Next comes an
// absolute XDG_STATE_HOME, then .local/state under the home folder.
void TestStoredSettings::stateFolder_data() {
    QTest::addColumn<QString>("marluneHome");
    QTest::addColumn<QString>("stateHome");
    QTest::addColumn<QString>("expected");
    QTest::newRow("default") << ""
                             << ""
                             << "/h/.local/state/marlune/";
    QTest::newRow("XDG_STATE_HOME") << ""
                                    << "/s"
                                    << "/s/marlune/";
    QTest::newRow("relative is ignored") << ""
                                         << "s"
                                         << "/h/.local/state/marlune/";
    QTest::newRow("MARLUNE_HOME") << "/m"
                                  << "/s"
                                  << "/m/";
}

void TestStoredSettings::stateFolder() {
    QFETCH(QString, marluneHome);
    QFETCH(QString, stateHome);
    QFETCH(QString, expected);
    QCOMPARE(stateFolderFor(marluneHome, stateHome, QStringLiteral("/h")), expected);
}

void TestStoredSettings::recoveryIsNamedOnceAndNeverOverPage() {
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/state/marlune/");
    // ASCII is chosen because it cannot hold the character written second, which forces the
    // fallback to UTF-8.
    const encodings::TextEncoding ascii{QByteArrayLiteral("US-ASCII"), false};
    QString first, second;
    QVERIFY(writeRecoveryFile(folder, QStringLiteral("one\r\n"), ascii, LineEnds::CrLf, first));
    // Text the document's encoding cannot hold is kept in UTF-8 rather than lost.
    QVERIFY(writeRecoveryFile(folder, QStringLiteral("二"), ascii, LineEnds::CrLf, second));
    // Both files are written in quick succession. If they shared a name, the second text would
    // replace the first.
    QVERIFY(first != second);
    QVERIFY(first.startsWith(folder) && second.startsWith(folder));
    QCOMPARE(readFile(first), QByteArray("one\r\n"));
    // The text had no line end, and one is added in the given style. The first text already ended
    // in CR LF and did not get another.
    QCOMPARE(readFile(second), QStringLiteral("二\r\n").toUtf8());

    // The order counts here: the files are reported in the order they were written.
    QCOMPARE(takeRecoveredFiles(folder), QStringList({first, second}));
    QCOMPARE(takeRecoveredFiles(folder), QStringList()); // told once
    QVERIFY(QFileInfo::exists(first));                   // the text stays
    QVERIFY(recoveredFilesMessage({first}).endsWith(QStringLiteral("\r\n") + first));

    // A folder that cannot be made fails, and says so.
    writeFile(root.path() + "/blocked", "x");
    QString none;
    QVERIFY(!writeRecoveryFile(root.path() + "/blocked/marlune/", QStringLiteral("t"), ascii,
                               LineEnds::CrLf, none));
}

// Runs on a QCoreApplication, so no display is needed; a test that creates widgets cannot be added
// here.
QTEST_GUILESS_MAIN(TestStoredSettings)
#include "tst_storedsettings.moc"
