// Where the program's files live, settings brought within what a screen can hold, the
// favourites merged with another copy's, and the rescue of unsaved text.
#include "app/Mybas.h"
#include "app/StoredSettings.h"
#include "document/JournalKeeper.h"
#include "document/Recovery.h"
#include "platform/JournalFile.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Missing parent folders are made first, so a test can name a deep path in a folder that does not
// exist yet. The file is opened without the Text flag, so "\r\n" reaches the disk as given. A
// failing QVERIFY returns from this helper alone: the failure is recorded, but the calling test
// goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened yields the text "(absent)" and not an empty array, so a comparison
// tells a missing file from an empty one and the failure message shows which it was.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(absent)");
}

// Lets the merge rows be written in the stored form, a string with a comma after each path, while
// mergeFavorites works on lists.
QStringList list(const QString& stored) {
    return ParseFavorites(stored);
}

} // namespace

// Tests where the program keeps its files and how it protects what is in them. A slot ending in
// _data fills a table, and the slot of the same name runs once for each row, fetching the columns
// by name and type. The tests that touch the disk build their own temporary root and pass its
// paths in, so the user's real folders are not used. The slots are independent and may be run
// alone.
class TestStoredSettings : public QObject {
    Q_OBJECT
private slots:
    void locate_data();
    void locate();
    void prepareCopiesStarterOnce();
    void prepareFillsMarluneHomeOnce();
    void clampPlacement_data();
    void clampPlacement();
    void clampFontSize_data();
    void clampFontSize();
    void merge_data();
    void merge();
    void stateFolder_data();
    void stateFolder();
    void rescueIsPrivateAndFallsBack_data();
    void rescueIsPrivateAndFallsBack();
    void recoveryIsNamedOnceAndNeverOverPage();
};

// Paths in the rows are relative to the temporary root, which locate() puts in front of them. An
// expected folder ends in a slash because the code under test hands it out ready for a file name
// to be appended.
void TestStoredSettings::locate_data() {
    QTest::addColumn<QString>("layout"); // folders to create under a temporary root
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("marluneHome");
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("help");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QStringList>("starters");
    const QStringList none;
    const QStringList installedList{"usr/share/marlune/HTML_Tag.txt"};
    QTest::newRow("build folder") << "build"
                                  << "build"
                                  << ""
                                  << ""
                                  << "build/"
                                  << "build/" << false << none;
    // The share folder is there but has no marlune folder in it, so a program in a bin folder
    // still counts as portable and keeps its settings beside itself.
    QTest::newRow("bin without share/marlune") << "usr/bin,usr/share"
                                               << "usr/bin"
                                               << ""
                                               << ""
                                               << "usr/bin/"
                                               << "usr/bin/" << false << none;
    // Being installed takes two things: the program sits in a folder named bin, and
    // ../share/marlune exists. Settings then go to the user's config folder while the help is read
    // where it was installed, so the tag list is the one starter file to copy.
    QTest::newRow("installed, default config") << "usr/bin,usr/share/marlune"
                                               << "usr/bin"
                                               << ""
                                               << ""
                                               << "home/.config/marlune/"
                                               << "usr/share/marlune/" << true << installedList;
    // The prefix does not matter, just the bin and share/marlune pair below it. With an absolute
    // config folder given, "cfg/marlune/" replaces "home/.config/marlune/".
    QTest::newRow("installed under ~/.local, XDG_CONFIG_HOME")
        << "home/.local/bin,home/.local/share/marlune"
        << "home/.local/bin"
        << ""
        << "cfg"
        << "cfg/marlune/"
        << "home/.local/share/marlune/" << true
        << QStringList{"home/.local/share/marlune/HTML_Tag.txt"};
    QTest::newRow("a relative XDG_CONFIG_HOME is ignored")
        << "usr/bin,usr/share/marlune"
        << "usr/bin"
        << ""
        << "relative"
        << "home/.config/marlune/"
        << "usr/share/marlune/" << true << installedList;
    // MARLUNE_HOME wins over the config folder too: "cfg" is set here and has no effect. Settings
    // and help both move to "mine/", so installed is false although share/marlune exists, and the
    // readme joins the tag list as a starter because the help is now looked for in the new folder.
    QTest::newRow("MARLUNE_HOME overrides an installed copy")
        << "usr/bin,usr/share/marlune"
        << "usr/bin"
        << "mine"
        << "cfg"
        << "mine/"
        << "mine/" << false
        << QStringList{"usr/share/marlune/HTML_Tag.txt", "usr/share/marlune/Readme.txt"};
    // The starters come from the program's own folder here, as there is no share/marlune to take
    // them from.
    QTest::newRow("MARLUNE_HOME for a portable copy")
        << "build"
        << "build"
        << "mine"
        << ""
        << "mine/"
        << "mine/" << false << QStringList{"build/HTML_Tag.txt", "build/Readme.txt"};
    // The folder name has to match in full: "marlune-not" begins with marlune and still does not
    // make this an installed copy.
    QTest::newRow("a folder named bin elsewhere") << "work/bin,work/share/marlune-not"
                                                  << "work/bin"
                                                  << ""
                                                  << ""
                                                  << "work/bin/"
                                                  << "work/bin/" << false << none;
}

void TestStoredSettings::locate() {
    QFETCH(QString, layout);
    QFETCH(QString, program);
    QFETCH(QString, marluneHome);
    QFETCH(QString, configHome);
    QFETCH(QString, settings);
    QFETCH(QString, help);
    QFETCH(bool, installed);
    QFETCH(QStringList, starters);
    QTemporaryDir root;
    // The folders must exist before locateAppFolders runs, since what is on the disk decides
    // between a portable and an installed copy.
    for (const QString& folder : layout.split(u','))
        QVERIFY(QDir(root.path()).mkpath(folder));
    const QString r = root.path() + u'/';
    // An empty value stands for a variable that is not set, and "relative" has to stay relative.
    // With the root in front of them both would become absolute paths and the rows would test
    // something else.
    const auto under = [&](const QString& p) {
        return p.isEmpty() || p == u"relative" ? p : r + p;
    };
    const AppFolders f = locateAppFolders(r + program, under(marluneHome), under(configHome),
                                          r + QStringLiteral("home"));
    QCOMPARE(f.settings, r + settings);
    QCOMPARE(f.help, r + help);
    QCOMPARE(f.installed, installed);
    // QFETCH gave this run its own copy of the list, so the root can be put in front in place
    // without changing the table.
    for (QString& s : starters)
        s.prepend(r);
    QCOMPARE(f.starters, starters);
}

void TestStoredSettings::prepareCopiesStarterOnce() {
    QTemporaryDir root;
    const QString r = root.path() + u'/';
    QDir(r).mkpath(QStringLiteral("usr/bin"));
    writeFile(r + "usr/share/marlune/HTML_Tag.txt", "<p>\r\n<br>\r\n");
    // The source is made read-only, as an installed file may be. A plain file copy takes the
    // permissions along, so the check for a writable copy below fails unless prepareAppFolder sets
    // them itself.
    QFile::setPermissions(r + "usr/share/marlune/HTML_Tag.txt", QFile::ReadOwner);
    const AppFolders f = locateAppFolders(r + "usr/bin", {}, {}, r + "home");

    // An empty string means success; otherwise the result is the message to show.
    QCOMPARE(prepareAppFolder(f), QString());
    QCOMPARE(readFile(f.settings + "HTML_Tag.txt"), QByteArray("<p>\r\n<br>\r\n"));
    QVERIFY(QFileInfo(f.settings + "HTML_Tag.txt").isWritable()); // the user's own list now

    // The user's list, whatever its letter case, is never replaced.
    QFile::remove(f.settings + "HTML_Tag.txt");
    // The copy made above was removed first, so the folder now holds just the lower-case name. On
    // a file system that tells letter case apart, a plain check for HTML_Tag.txt would miss it and
    // add a second list beside the user's.
    writeFile(f.settings + "html_tag.txt", "<mine>\r\n");
    QCOMPARE(prepareAppFolder(f), QString());
    QCOMPARE(readFile(f.settings + "html_tag.txt"), QByteArray("<mine>\r\n"));
    QVERIFY(!QFileInfo::exists(f.settings + "HTML_Tag.txt"));

    // A portable copy is left as it is.
    const AppFolders portable = locateAppFolders(r + "usr", {}, {}, r + "home");
    // The program folder is "usr" here, not "usr/bin", so it counts as portable: its settings
    // folder is the program folder and there are no starters to copy.
    QCOMPARE(prepareAppFolder(portable), QString());
    QVERIFY(!QFileInfo::exists(r + "usr/HTML_Tag.txt"));

    // A settings folder that cannot be made is reported.
    writeFile(r + "blocked", "a file where the folder should be");
    // The config folder is an ordinary file, so "blocked/marlune/" cannot be made below it. This
    // fails for root as well, which a folder with its permissions taken away would not.
    const AppFolders blocked = locateAppFolders(r + "usr/bin", {}, r + "blocked", r + "home");
    QVERIFY(!prepareAppFolder(blocked).isEmpty());
}

// MARLUNE_HOME, empty or not there yet, gets the copy's own tag list and help; a folder that
// has them, in any letter case, keeps its own.
void TestStoredSettings::prepareFillsMarluneHomeOnce() {
    QTemporaryDir root;
    const QString r = root.path() + u'/';
    QDir(r).mkpath(QStringLiteral("usr/bin"));
    writeFile(r + "usr/share/marlune/HTML_Tag.txt", "<p>\r\n");
    writeFile(r + "usr/share/marlune/Readme.txt", "help\r\n");
    QFile::setPermissions(r + "usr/share/marlune/Readme.txt", QFile::ReadOwner);

    QDir(r).mkpath(QStringLiteral("empty"));
    // One folder exists and is empty, the other lacks three levels, so the whole path has to be
    // made. Both must end with the two starter files, and the readme must be writable although its
    // source is read-only.
    for (const QString home : {"empty", "not/there/yet"}) {
        const AppFolders f = locateAppFolders(r + "usr/bin", r + home, {}, r + "home");
        QCOMPARE(prepareAppFolder(f), QString());
        QCOMPARE(readFile(f.settings + "HTML_Tag.txt"), QByteArray("<p>\r\n"));
        QCOMPARE(readFile(f.help + "Readme.txt"), QByteArray("help\r\n"));
        QVERIFY(QFileInfo(f.help + "Readme.txt").isWritable());
    }

    writeFile(r + "mine/html_tag.txt", "<mine>\r\n");
    writeFile(r + "mine/README.TXT", "my notes\r\n");
    const AppFolders mine = locateAppFolders(r + "usr/bin", r + "mine", {}, r + "home");
    QCOMPARE(prepareAppFolder(mine), QString());
    // The full listing proves that no second file was added under the usual spelling. Sorting by
    // name puts capitals before small letters, hence README.TXT first.
    QCOMPARE(QDir(r + "mine").entryList(QDir::Files, QDir::Name),
             (QStringList{"README.TXT", "html_tag.txt"}));
    QCOMPARE(readFile(r + "mine/html_tag.txt"), QByteArray("<mine>\r\n"));
    QCOMPARE(readFile(r + "mine/README.TXT"), QByteArray("my notes\r\n"));

    // A portable copy's own files go there too; named as its own folder, nothing is copied.
    writeFile(r + "build/HTML_Tag.txt", "<built>\r\n");
    writeFile(r + "build/Readme.txt", "built help\r\n");
    const AppFolders portable = locateAppFolders(r + "build", r + "other", {}, r + "home");
    QCOMPARE(prepareAppFolder(portable), QString());
    QCOMPARE(readFile(r + "other/HTML_Tag.txt"), QByteArray("<built>\r\n"));
    QCOMPARE(readFile(r + "other/Readme.txt"), QByteArray("built help\r\n"));
    // Source and target are the same files here. The tag list must come through with its text
    // intact, neither emptied nor reported as an error.
    const AppFolders itself = locateAppFolders(r + "build", r + "build", {}, r + "home");
    QCOMPARE(prepareAppFolder(itself), QString());
    QCOMPARE(readFile(r + "build/HTML_Tag.txt"), QByteArray("<built>\r\n"));
}

// The four numbers of a Placement are top, left, width and height in twips. The area spans 0 to
// 19200 across and 600 to 15360 down. Size is limited first and position second, so that a window
// cut to the area's size can still be placed inside it.
void TestStoredSettings::clampPlacement_data() {
    QTest::addColumn<Placement>("stored");
    QTest::addColumn<Placement>("expected");
    // The area: a screen of 1280 x 1024 pixels less a 40-pixel panel at the top, in twips.
    QTest::newRow("fits") << Placement{1500, 3000, 9000, 7500} << Placement{1500, 3000, 9000, 7500};
    QTest::newRow("largest int width")
        << Placement{600, 0, 2147483647, 6000} << Placement{600, 0, 19200, 6000};
    QTest::newRow("huge both") << Placement{600, 0, 251658200, 251658200}
                               << Placement{600, 0, 19200, 14760};
    // The left edge moves to 19200 - 8000 = 11200, which puts the right edge exactly on the area's
    // edge; the size is kept.
    QTest::newRow("off to the right")
        << Placement{600, 30000, 8000, 6000} << Placement{600, 11200, 8000, 6000};
    // The area ends at 600 + 14760 = 15360, so the lowest top for a height of 6000 is 9360.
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
    // One pixel is 15 twips here: the 40-pixel panel gives the top of 600, and the 984 rows left
    // give 14760.
    const QRectF area(0, 600, 1280 * 15, (1024 - 40) * 15);
    // The leading :: is needed. The test slot has the same name and would hide the function under
    // test. The other tests named after their function do the same.
    const Placement got = ::clampPlacement(stored, area);
    QVERIFY2(got == expected, qPrintable(QStringLiteral("%1 %2 %3 %4")
                                             .arg(got.top)
                                             .arg(got.left)
                                             .arg(got.width)
                                             .arg(got.height)));
    QVERIFY(::clampPlacement(stored, QRectF()) == stored); // no screen: nothing to keep it on
}

// Sizes from 1 to 400 pass unchanged and larger ones become 400. Zero and below do not become 1
// but the default of 11, since such a number is no size at all.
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
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest int cannot
    // be spelled as one negated int literal.
    QTest::newRow("smallest int") << int(-2147483647 - 1) << 11;
}

void TestStoredSettings::clampFontSize() {
    QFETCH(int, stored);
    QFETCH(int, expected);
    QCOMPARE(::clampFontSize(stored), expected);
}

// A three-way merge: what this copy changed between atStart and now is applied to inFile, which
// another copy may have written meanwhile. An empty entry, as in ",/b,", is a slot whose favourite
// was removed; such slots do not reach the result.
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
    QTest::newRow("this removed, other added") << "/a,/b,"
                                               << ",/b,"
                                               << "/a,/b,/c,"
                                               << "/b,/c,";
    // /a is unchanged in this copy and gone from the file. It must not come back, since this copy
    // did not add it.
    QTest::newRow("other removed, this kept") << "/a,/b,"
                                              << "/a,/b,"
                                              << "/b,"
                                              << "/b,";
    QTest::newRow("both added the same") << ","
                                         << "/x,"
                                         << "/x,"
                                         << "/x,";
    // Additions are counted per path. This copy went from none to two of /x and the file has one,
    // so one more is added and the result holds two, not three.
    QTest::newRow("added twice") << ","
                                 << "/x,/x,"
                                 << "/x,"
                                 << "/x,/x,";
    // Once this copy holds none of a path it had at the start, all of its entries go, even the
    // third /a that the file has gained.
    QTest::newRow("removed every copy of it") << "/a,/b,/a,"
                                              << ",/b,,"
                                              << "/a,/a,/b,/a,"
                                              << "/b,";
    QTest::newRow("file gone") << "/a,"
                               << "/a,/n,"
                               << ","
                               << "/n,";
    // The start and the present both hold one /a, so the detour through an empty slot counts as no
    // change, and the file's removal of /a stands.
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

// The expected list is in the order in which the folders are tried. The runtime folder has no
// default and drops out when unset or relative. The last resort is the home folder itself, with no
// marlune folder below it.
void TestStoredSettings::stateFolder_data() {
    QTest::addColumn<QString>("stateHome");
    QTest::addColumn<QString>("runtimeDir");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("default") << ""
                             << "" << QStringList{"/h/.local/state/marlune/", "/h/"};
    QTest::newRow("XDG_STATE_HOME, XDG_RUNTIME_DIR")
        << "/s"
        << "/run/user/1" << QStringList{"/s/marlune/", "/run/user/1/marlune/", "/h/"};
    QTest::newRow("relative ones are ignored")
        << "s"
        << "r" << QStringList{"/h/.local/state/marlune/", "/h/"};
}

// The rescue goes to the state folder whatever MARLUNE_HOME says: that names the settings.
void TestStoredSettings::stateFolder() {
    QFETCH(QString, stateHome);
    QFETCH(QString, runtimeDir);
    QFETCH(QStringList, expected);
    QCOMPARE(rescueFoldersFor(stateHome, runtimeDir, QStringLiteral("/h")), expected);
}

void TestStoredSettings::rescueIsPrivateAndFallsBack_data() {
    QTest::addColumn<QString>("state");   // what $XDG_STATE_HOME/marlune is
    QTest::addColumn<QString>("runtime"); // what $XDG_RUNTIME_DIR/marlune is
    QTest::addColumn<int>("taker"); // the folder that takes the text: 0 state, 1 runtime, 2 home
    QTest::newRow("state folder") << "absent"
                                  << "absent" << 0;
    QTest::newRow("state folder open to all, made private") << "open"
                                                            << "absent" << 0;
    QTest::newRow("state folder is a file") << "file"
                                            << "absent" << 1;
    QTest::newRow("state folder is a dangling link") << "dangling"
                                                     << "absent" << 1;
    QTest::newRow("state folder is another user's") << "others"
                                                    << "absent" << 1;
    QTest::newRow("neither takes it") << "file"
                                      << "file" << 2;
}

// The rescued text is the user's alone (0600 in a 0700 folder), reaches the first folder that
// takes it, and stderr says where it went.
void TestStoredSettings::rescueIsPrivateAndFallsBack() {
    QFETCH(QString, state);
    QFETCH(QString, runtime);
    QFETCH(int, taker);
    // Giving a folder away with chown needs root, so this row is skipped for an ordinary user.
    if (state == u"others" && ::geteuid() != 0)
        QSKIP("needs a folder of another user");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString home = root.filePath("home");
    QVERIFY(QDir().mkpath(root.filePath("s")) && QDir().mkpath(root.filePath("r")) &&
            QDir().mkpath(home));
    // Set outright because mkpath depends on the umask, and the last check compares this mode
    // exactly.
    QVERIFY(::chmod(QFile::encodeName(home).constData(), 0755) == 0);
    const QString oldHome = qEnvironmentVariable("HOME");
    qputenv("HOME", QFile::encodeName(home));
    // A failing QVERIFY returns early from the test; the guard puts HOME back on that path too, so
    // later tests do not inherit a folder that is gone.
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", QFile::encodeName(oldHome)); });
    const auto make = [](const QString& folder, const QString& kind) {
        // Qt's permission flags use one hex digit for each of owner, user, group and other, so
        // 0x7777 is read, write and enter for everybody, mode 0777 on the disk.
        if (kind == u"open")
            return QDir().mkdir(folder) &&
                   QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
        if (kind == u"file") {
            writeFile(folder, "x");
            return QFileInfo(folder).isFile();
        }
        if (kind == u"dangling")
            return QFile::link(folder + "-nowhere", folder);
        if (kind == u"others")
            return QDir().mkdir(folder) &&
                   ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0;
        // For "absent" nothing is made, so the rescue has to create the folder itself.
        return true;
    };
    QVERIFY(make(root.filePath("s/marlune"), state));
    QVERIFY(make(root.filePath("r/marlune"), runtime));
    const QStringList folders = rescueFoldersFor(root.filePath("s"), root.filePath("r"), home);
    QCOMPARE(folders.size(), 3);

    // stderr to a file while the rescue writes.
    const QString log = root.filePath("stderr");
    const int saved = ::dup(2);
    // File descriptor 2 is redirected below the level of any stream, so the message is caught
    // whichever way it is written. The saved duplicate is needed to get the real stderr back.
    const int logFd = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(saved >= 0 && logFd >= 0);
    ::dup2(logFd, 2);
    ::close(logFd);
    // The keeper asks for the page and its text through the two callbacks when it writes. The
    // first folder is its own; the others are handed to writeNow as fallbacks, in order.
    JournalKeeper keeper(
        folders[0],
        [] {
            return JournalKeeper::Page{
                QStringLiteral("/site/page.html"), "UTF-8", false, false, {}};
        },
        [] { return QStringLiteral("text\r\n"); });
    const platform::IoResult result = keeper.writeNow(folders.mid(1));
    const QString path = keeper.currentPath();
    ::dup2(saved, 2);
    ::close(saved);
    // Checked after stderr has been restored, since a return before that would leave the rest of
    // the run writing to the log file.
    QVERIFY2(result.ok, qPrintable(result.reason));

    QVERIFY2(path.startsWith(folders.at(taker)), qPrintable(path));
    // The rescue file is read back through the journal reader, which separates the page's details
    // from the text, so the body alone is compared.
    const std::optional<platform::Journal> journal = platform::readJournal(path);
    QVERIFY(journal);
    QCOMPARE(journal->body, QByteArray("text\r\n"));
    struct stat status {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
    // The mask 07777 drops the file type bits of st_mode and keeps the permissions with the set-id
    // and sticky bits.
    QCOMPARE(status.st_mode & 07777, mode_t(0600));
    if (taker < 2) {
        QVERIFY(::lstat(QFile::encodeName(folders.at(taker)).constData(), &status) == 0);
        QCOMPARE(status.st_mode & 07777, mode_t(0700));
    }
    if (taker > 0)
        QVERIFY2(QString::fromLocal8Bit(readFile(log)).contains(path), readFile(log).constData());
    // The home folder is not made private: it holds the user's other files.
    if (taker == 2) {
        QVERIFY(::stat(QFile::encodeName(home).constData(), &status) == 0);
        QCOMPARE(status.st_mode & 07777, mode_t(0755));
    }
}

// Text that an earlier version rescued to files of its own is named at the next start, once.
void TestStoredSettings::recoveryIsNamedOnceAndNeverOverPage() {
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/state/marlune/");
    QVERIFY(QDir().mkpath(folder));
    const QString first = folder + QStringLiteral("unsaved-20261101-101010.txt");
    const QString second = folder + QStringLiteral("unsaved-20261101-101010-2.txt");
    writeFile(first, "one\r\n");
    writeFile(second, "two\r\n");
    // The list holds one path to a line, each ended by a line feed. Reading it uses it up, which
    // is why the second call below gets nothing, while the text files themselves remain.
    writeFile(folder + QStringLiteral("recovered.list"), (first + u'\n' + second + u'\n').toUtf8());

    QCOMPARE(takeRecoveredFiles({folder}), QStringList({first, second}));
    QCOMPARE(takeRecoveredFiles({folder}), QStringList()); // told once
    QVERIFY(QFileInfo::exists(first));                     // the text stays
    QVERIFY(recoveredFilesMessage({first}).endsWith(QStringLiteral("\r\n") + first));
}

// No test here needs a window, so the guiless main runs them without a display. The .moc include
// must follow because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestStoredSettings)
#include "tst_storedsettings.moc"
