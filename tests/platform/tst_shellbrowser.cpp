// Which program shows the preview: the desktop's web browser, found through GIO for real in a
// private XDG tree per case, and never this program, though it claims HTML pages. GIO reads its
// settings once a process, so each case asks a fresh copy of this test program.
#include "platform/Shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

// Stops the whole program on failure, since a tree with a file missing would give answers that
// mean nothing. The owner's execute bit is added for the scripts that are started by name.
void write(const QString& path, const QString& text, bool executable = false) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(text.toUtf8());
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner);
}

// A desktop tree: programs in bin/, their entries, and the defaults given.
struct Desktop {
    // Removed with all its files when the Desktop is destroyed, so a test keeps the Desktop until
    // it has read the record.
    QTemporaryDir root;
    QString bin;
    // Holds the arguments of the last recorder started, one on each line; it does not exist until
    // one has run.
    QString record;

    explicit Desktop(const QString& defaults) {
        const QDir r(root.path());
        for (const char* dir : {"bin", "data/applications", "config", "sys"})
            r.mkpath(QString::fromLatin1(dir));
        bin = r.filePath("bin");
        record = r.filePath("record.txt");
        // The arguments go to a ".part" file that is then renamed, so a test waiting for the
        // record to exist cannot read it half written.
        const QString recorder =
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                .arg(record);
        // The three scripts write to the same record. The flatpak one lets the command in
        // flatpakcommand.desktop be found in PATH on a machine without Flatpak.
        for (const char* name : {"webbrowser", "netbrowser", "flatpak"})
            write(bin + '/' + QString::fromLatin1(name), recorder, true);
        const QString apps = r.filePath("data/applications/");
        // %u takes an address or a file, and the entry claims both http and HTML;
        // netbrowser.desktop below claims HTML only.
        write(apps + "webbrowser.desktop",
              "[Desktop Entry]\nType=Application\nName=Web\nExec=webbrowser %u\n"
              "MimeType=x-scheme-handler/http;text/html;\n");
        write(apps + "netbrowser.desktop",
              "[Desktop Entry]\nType=Application\nName=Net\nExec=netbrowser %u\n"
              "MimeType=text/html;\n");
        // %f takes local files only, though the entry claims http: the case of a default browser
        // that cannot be handed an address.
        write(apps + "filesonly.desktop",
              "[Desktop Entry]\nType=Application\nName=Files\nExec=netbrowser %f\n"
              "MimeType=x-scheme-handler/http;text/html;\n");
        // Browsers packaged so that they cannot read the program's private files.
        write(apps + "snapkey.desktop",
              "[Desktop Entry]\nType=Application\nName=Snap\nExec=webbrowser %u\n"
              "X-SnapInstanceName=firefox\nMimeType=x-scheme-handler/http;\n");
        // The command is the ordinary webbrowser script, so the X-Flatpak key is the only sign of
        // the packaging, as X-SnapInstanceName is in the entry above.
        write(apps + "flatpakkey.desktop",
              "[Desktop Entry]\nType=Application\nName=Flatpak\nExec=webbrowser %u\n"
              "X-Flatpak=org.example.Browser\nMimeType=x-scheme-handler/http;\n");
        // The reverse case: no key, and the signs are in the command. It begins with env and a
        // variable, so its first word alone does not show the Snap.
        write(apps + "snapcommand.desktop",
              "[Desktop Entry]\nType=Application\nName=Snap\nExec=env "
              "BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/firefox_firefox.desktop "
              "/snap/bin/firefox %u\nMimeType=x-scheme-handler/http;\n");
        // Here the sign is the flatpak command itself; the browser's name is only an argument to
        // it.
        write(apps + "flatpakcommand.desktop",
              "[Desktop Entry]\nType=Application\nName=Flatpak\nExec=flatpak run "
              "--branch=stable org.example.Browser @@u %u @@\nMimeType=x-scheme-handler/http;\n");
        // This program, installed, and a copy of it under another entry.
        write(apps + "org.marlune.Marlune.desktop",
              "[Desktop Entry]\nType=Application\nName=Marlune\nExec=netbrowser %f\n"
              "MimeType=text/html;x-scheme-handler/http;\n");
        // The entry's name says nothing of this program. Only its Exec, the full path of the
        // running test program, gives it away.
        write(apps + "self.desktop", "[Desktop Entry]\nType=Application\nName=Self\nExec=" +
                                         QCoreApplication::applicationFilePath() +
                                         " %f\nMimeType=text/html;\n");
        // The defaults are whole lines, each with its own line break; an empty string leaves the
        // section without entries.
        write(r.filePath("config/mimeapps.list"), "[Default Applications]\n" + defaults);
        // Only the system's MIME database is linked in, not its applications folder, so no browser
        // installed on the machine can turn up in an answer.
        QFile::link("/usr/share/mime", r.filePath("sys/mime"));
    }

    // Runs this program with the tree as the desktop's settings; what it printed.
    QString ask(const QStringList& arguments) const {
        const QDir r(root.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set for the child alone; this process keeps its own environment, so one case cannot
        // affect the next.
        env.insert("HOME", root.path());
        env.insert("XDG_DATA_HOME", r.filePath("data"));
        env.insert("XDG_CONFIG_HOME", r.filePath("config"));
        env.insert("XDG_DATA_DIRS", r.filePath("sys"));
        env.insert("XDG_CONFIG_DIRS", r.filePath("config"));
        // With no desktop named, no mimeapps.list meant for a particular desktop takes part.
        env.insert("XDG_CURRENT_DESKTOP", "");
        // The scripts come before installed programs of the same name, while the rest of PATH
        // still supplies mv and env.
        env.insert("PATH", bin + ':' + env.value("PATH"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), arguments);
        // The text returned on a timeout equals no expected answer, so the comparison fails and
        // shows the reason.
        if (!p.waitForFinished(60000))
            return QStringLiteral("(did not finish)");
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

} // namespace

// Each test builds a Desktop, has ask() start this program again inside it, and compares the line
// main() prints there.
class TestShellBrowser : public QObject {
    Q_OBJECT
private slots:
    void browserIsTheWebBrowserNeverThisProgram_data();
    void browserIsTheWebBrowserNeverThisProgram();
    void addressAndFileGoToTheBrowser();
    void confinedBrowserIsKnownByItsEntry_data();
    void confinedBrowserIsKnownByItsEntry();
};

// The rows fix the order: the default for http, then the one for HTML, passing over this program
// in both. With http set to org.marlune.Marlune.desktop and HTML to netbrowser.desktop, the answer
// is bin/netbrowser.
void TestShellBrowser::browserIsTheWebBrowserNeverThisProgram_data() {
    QTest::addColumn<QString>("defaults"); // lines of mimeapps.list
    QTest::addColumn<QString>("program");  // under bin/; "" for none
    QTest::newRow("the program for http, though this one has HTML")
        << "x-scheme-handler/http=webbrowser.desktop\ntext/html=org.marlune.Marlune.desktop\n"
        << "webbrowser";
    QTest::newRow("no program for http: the one for HTML") << "text/html=netbrowser.desktop\n"
                                                           << "netbrowser";
    QTest::newRow("this program for http: the one for HTML")
        << "x-scheme-handler/http=org.marlune.Marlune.desktop\ntext/html=netbrowser.desktop\n"
        << "netbrowser";
    QTest::newRow("only this program, by its entry") << "text/html=org.marlune.Marlune.desktop\n"
                                                     << "";
    QTest::newRow("only this program, by its executable") << "text/html=self.desktop\n"
                                                          << "";
    // Entries in the tree claim http and HTML in their MimeType lines, but without a default
    // listed none of them is expected.
    QTest::newRow("nothing") << ""
                             << "";
}

void TestShellBrowser::browserIsTheWebBrowserNeverThisProgram() {
    QFETCH(QString, defaults);
    QFETCH(QString, program);
    const Desktop desktop(defaults);
    // A full path is expected. For no browser the child prints an empty line, so the line break is
    // added in either case.
    const QString expected = program.isEmpty() ? QString() : desktop.bin + '/' + program;
    QCOMPARE(desktop.ask({"--browser"}), expected + '\n');
}

void TestShellBrowser::addressAndFileGoToTheBrowser() {
    const Desktop desktop("x-scheme-handler/http=webbrowser.desktop\n");
    const QString address = QStringLiteral("http://127.0.0.1:4242/home/u/index.html?marlune-key=1");
    QCOMPARE(desktop.ask({"--open", address}), QStringLiteral("true\n"));
    // The child's "true" says that the browser was started, not that it has run, so the record is
    // waited for.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(desktop.record), 30000);
    QFile record(desktop.record);
    QVERIFY(record.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(record.readAll()), address + '\n');
    record.close();
    // Otherwise the next wait would end at once on the record of the address.
    QFile::remove(desktop.record);

    const QString page = desktop.root.filePath("新しい ページ.html");
    write(page, "<p>x</p>");
    QCOMPARE(desktop.ask({"--open", page}), QStringLiteral("true\n"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(desktop.record), 30000);
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QString got = QString::fromUtf8(record.readAll()).trimmed();
    // The browser may be given the page as a path or as a file URL. Decoding the URL brings back
    // the blank and the Japanese letters for the comparison.
    QVERIFY2(got == page || QUrl(got).toLocalFile() == page, qPrintable(got));
    QCOMPARE(desktop.ask({"--open", page + ".missing"}), QStringLiteral("false\n"));

    // A browser that takes only files is given no address (the preview then gives it the file).
    const Desktop files("x-scheme-handler/http=filesonly.desktop\n");
    QCOMPARE(files.ask({"--open", address}), QStringLiteral("false\n"));
    QVERIFY(!QFile::exists(files.record));
    const QString other = files.root.filePath("index.html");
    write(other, "<p>x</p>");
    QCOMPARE(files.ask({"--open", other}), QStringLiteral("true\n"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(files.record), 30000);
}

void TestShellBrowser::confinedBrowserIsKnownByItsEntry_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("confined");
    QTest::newRow("a browser of the system") << "webbrowser.desktop" << false;
    QTest::newRow("a Snap, by its key") << "snapkey.desktop" << true;
    QTest::newRow("a Flatpak, by its key") << "flatpakkey.desktop" << true;
    QTest::newRow("a Snap, by its command") << "snapcommand.desktop" << true;
    QTest::newRow("a Flatpak, by its command") << "flatpakcommand.desktop" << true;
    QTest::newRow("none") << "" << false;
}

void TestShellBrowser::confinedBrowserIsKnownByItsEntry() {
    QFETCH(QString, entry);
    QFETCH(bool, confined);
    // The entry is made the default for http only; with none given there is no browser, and the
    // expected answer is false.
    const Desktop desktop(entry.isEmpty() ? QString() : "x-scheme-handler/http=" + entry + '\n');
    QCOMPARE(desktop.ask({"--confined"}), confined ? QStringLiteral("true\n") : "false\n");
}

// Plays both parts: with one of the three options it answers a single question and leaves before
// any test runs, as ask() needs; otherwise it runs the tests.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // value(1) gives an empty string when there is no argument, so a plain run falls through to
    // the tests.
    if (args.value(1) == u"--browser") {
        std::printf("%s\n", qPrintable(platform::DesktopShell().browserExecutable()));
        return 0;
    }
    if (args.value(1) == u"--confined") {
        std::printf("%s\n", platform::DesktopShell().browserIsConfined() ? "true" : "false");
        return 0;
    }
    if (args.value(1) == u"--open") {
        std::printf("%s\n",
                    platform::DesktopShell().openInBrowser(args.value(2)) ? "true" : "false");
        return 0;
    }
    TestShellBrowser test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shellbrowser.moc"
