// The desktop's associations through GIO, for real: a private XDG tree makes a small recording
// script the program for HTML pages.
#include "platform/Shell.h"
#include "support/PrivateEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The tree, made before the first GIO call: GIO reads the XDG variables once and caches.
struct XdgTree {
    testsupport::PrivateEnvironment environment; // HOME, the other XDG folders, no session bus
    QTemporaryDir root;
    QString bin;      // in PATH: holds the browser script
    QString pages;    // the documents
    QString record;   // the browser script writes its arguments here
    QString release;  // ... waits until this exists
    QString finished; // ... and then makes this
    QString viewer;   // a program outside PATH, named by its full path in its .desktop file
    QString wrong;    // the program for scripts and desktop entries writes its arguments here

    XdgTree() {
        const QDir r(root.path());
        for (const char* dir : {"bin", "tools", "pages", "data/applications", "config", "sys"})
            r.mkpath(QString::fromLatin1(dir));
        bin = r.filePath("bin");
        pages = r.filePath("pages");
        record = r.filePath("record.txt");
        release = r.filePath("release");
        finished = r.filePath("finished");
        viewer = r.filePath("tools/viewer");
        wrong = r.filePath("wrong.txt");

        // Records its arguments, then waits (two minutes at most) for its release.
        write(bin + "/netbrowser",
              QStringLiteral(R"(#!/bin/sh
printf '%s\n' "$@" > '%1.part' && mv '%1.part' '%1'
i=0
while [ ! -e '%2' ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done
touch '%3'
)")
                  .arg(record, release, finished),
              true);
        write(viewer, "#!/bin/sh\nexit 0\n", true);
        // The program for the types that a name like "page.htm.sh" suggests.
        write(bin + "/runner",
              QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                  .arg(wrong),
              true);
        const QString apps = r.filePath("data/applications/");
        write(apps + "netbrowser.desktop", "[Desktop Entry]\nType=Application\nName=Net browser\n"
                                           "Exec=netbrowser %f\nMimeType=text/html;\n");
        write(apps + "viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" +
                                           viewer + " %f\nMimeType=text/plain;\n");
        write(apps + "runner.desktop",
              "[Desktop Entry]\nType=Application\nName=Runner\nExec=runner %f\n"
              "MimeType=application/x-shellscript;application/x-desktop;\n");
        write(r.filePath("config/mimeapps.list"),
              "[Default Applications]\ntext/html=netbrowser.desktop\n"
              "text/plain=viewer.desktop\napplication/x-shellscript=runner.desktop\n"
              "application/x-desktop=runner.desktop\n");
        // The system's MIME database, but none of the system's programs.
        QFile::link("/usr/share/mime", r.filePath("sys/mime"));

        environment.set("XDG_DATA_HOME", r.filePath("data").toUtf8());
        environment.set("XDG_CONFIG_HOME", r.filePath("config").toUtf8());
        environment.set("XDG_DATA_DIRS", r.filePath("sys").toUtf8());
        environment.set("XDG_CONFIG_DIRS", r.filePath("config").toUtf8());
        environment.set("PATH", (bin + ':' + qEnvironmentVariable("PATH")).toUtf8());
    }

    static void write(const QString& path, const QString& text, bool executable = false) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        f.write(text.toUtf8());
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
};

XdgTree* tree = nullptr;

// How long a started program may take to show that it ran: long enough for a busy machine.
constexpr int kWait = 60000;

} // namespace

class TestShellGio : public QObject {
    Q_OBJECT
private slots:
    void findExecutableFor_data();
    void findExecutableFor();
    void openRunsTheProgramWithoutWaiting_data();
    void openRunsTheProgramWithoutWaiting();
    void openWithoutAssociationFails();
    void openAsIgnoresTheName_data();
    void openAsIgnoresTheName();
};

void TestShellGio::findExecutableFor_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("program"); // relative to the tree; "" for none
    QTest::newRow("html, program found in PATH") << "text/html"
                                                 << "bin/netbrowser";
    QTest::newRow("program named by full path") << "text/plain"
                                                << "tools/viewer";
    QTest::newRow("no association") << "image/png"
                                    << "";
    QTest::newRow("no such type") << "no/such-type"
                                  << "";
}

void TestShellGio::findExecutableFor() {
    QFETCH(QString, type);
    QFETCH(QString, program);
    platform::DesktopShell shell;
    const QString expected = program.isEmpty() ? QString() : tree->root.filePath(program);
    QCOMPARE(shell.findExecutableFor(type), expected);
}

void TestShellGio::openRunsTheProgramWithoutWaiting_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "index.html";
    QTest::newRow("blank and Japanese") << "新しい ページ.htm";
}

void TestShellGio::openRunsTheProgramWithoutWaiting() {
    QFETCH(QString, name);
    QFile::remove(tree->record);
    QFile::remove(tree->release);
    QFile::remove(tree->finished);
    const QString page = tree->pages + '/' + name;
    XdgTree::write(page, "<html><body>x</body></html>\n");
    platform::DesktopShell shell;

    QVERIFY(shell.openFile(page));
    // The script is still waiting for its release: the call did not wait for it.
    QVERIFY(!QFile::exists(tree->finished));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tree->record), kWait);
    QFile record(tree->record);
    QVERIFY(record.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(record.readAll()), page + '\n');

    XdgTree::write(tree->release, QString());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tree->finished), kWait);
}

void TestShellGio::openWithoutAssociationFails() {
    const QString file = tree->pages + "/picture.png";
    QFile png(file);
    QVERIFY(png.open(QIODevice::WriteOnly));
    png.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    png.close();
    platform::DesktopShell shell;
    QVERIFY(!shell.openFile(file));
    QVERIFY(!shell.openFile(tree->pages + "/missing.html"));
}

void TestShellGio::openAsIgnoresTheName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("runnerByName"); // whether its name alone would pick the runner
    QTest::newRow("html") << "index.html"
                          << "<html></html>\n"
                          << false;
    QTest::newRow("htm in capitals") << "INDEX.HTM"
                                     << "<html></html>\n"
                                     << false;
    QTest::newRow("text by its name") << "page.htm.txt"
                                      << "<html></html>\n"
                                      << false;
    QTest::newRow("shell script by its name") << "page.htm.sh"
                                              << "#!/bin/sh\ntouch executed\n"
                                              << true;
    QTest::newRow("desktop entry by its name")
        << "x.htm.desktop"
        << "[Desktop Entry]\nType=Application\nName=x\nExec=touch executed\n"
        << true;
}

// A page is given to the program for its content type, whatever type its name suggests.
void TestShellGio::openAsIgnoresTheName() {
    QFETCH(QString, name);
    QFETCH(QString, content);
    QFETCH(bool, runnerByName);
    QFile::remove(tree->record);
    QFile::remove(tree->finished);
    QFile::remove(tree->wrong);
    XdgTree::write(tree->release, QString()); // the browser ends at once
    const QString page = tree->pages + '/' + name;
    XdgTree::write(page, content, true);
    platform::DesktopShell shell;

    QVERIFY(shell.openFileAs(page, QStringLiteral("text/html")));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tree->finished), kWait);
    QFile record(tree->record);
    QVERIFY(record.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(record.readAll()), page + '\n');
    QVERIFY(!QFile::exists(tree->wrong));
    QVERIFY(!shell.openFileAs(tree->pages + "/missing.html", QStringLiteral("text/html")));

    // Opened by its name, the same file would have gone to the runner.
    if (runnerByName) {
        QVERIFY(shell.openFile(page));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tree->wrong), kWait);
        QFile wrong(tree->wrong);
        QVERIFY(wrong.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(wrong.readAll()), page + '\n');
    }
}

int main(int argc, char** argv) {
    const std::unique_ptr<XdgTree> made = std::make_unique<XdgTree>();
    tree = made.get();
    QCoreApplication app(argc, argv);
    TestShellGio test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shellgio.moc"
