// A save killed before each of its file calls in turn, as a crash, kill -9 or a power cut may
// end it: afterwards the page is whole, old or new, or the next start gives its text back; and
// once that start has been answered and the page saved, nothing is left beside the page or in
// the state folder. The program is a child of the test, run once to count the save's calls and
// once for each call, with a small library preloaded that kills it just before that call.
#include "document/JournalKeeper.h"
#include "editbox/EditBox.h"
#include "support/MainWindowFixture.h"

#include <cstdio>
#include <dlfcn.h>
#include <functional>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using platform::mb::AnswerYes;

namespace {

const QByteArray kOld = QByteArray("<p>old line</p>\r\n").repeated(200);

// The edits a user makes before the save: "longer" puts a heading in front and a line at the
// end; "shorter" deletes most of the lines and types one without a line end, which the save
// adds.
void makeEdits(const QString& kind,
               const std::function<void(int at, int removed, const QString& inserted)>& edit,
               int length) {
    if (kind == u"shorter") {
        edit(170, length - 340, QString());
        edit(340, 0, QStringLiteral("<p>typed</p>"));
    } else {
        const QString heading = QStringLiteral("<h1>新しい見出し</h1>\r\n");
        edit(0, 0, heading);
        edit(length + int(heading.size()), 0, QStringLiteral("<p>typed</p>\r\n"));
    }
}

QString newText(const QString& kind) {
    QString text = QString::fromLatin1(kOld);
    makeEdits(
        kind,
        [&](int at, int removed, const QString& inserted) { text.replace(at, removed, inserted); },
        int(text.size()));
    return text;
}

// The child: opens the page, makes the edits, has the journal written, and saves with the
// preloaded library killing it before the save's call number `at` (0: none) on a path under
// `folder`. Prints how many calls the save made.
int saveChild(const QString& page, const QString& folder, long at, const QString& kind) {
    using Arm = void (*)(const char*, long);
    using Disarm = long (*)();
    const auto arm = reinterpret_cast<Arm>(::dlsym(RTLD_DEFAULT, "killshim_arm"));
    const auto disarm = reinterpret_cast<Disarm>(::dlsym(RTLD_DEFAULT, "killshim_disarm"));
    if (!arm || !disarm)
        return 3;
    ScriptedMessageBox messages;
    MemoryClipboard clipboard;
    ScriptedFileDialog dialogs;
    RecordingShell shell;
    Form1 w(Services{messages, clipboard, dialogs, shell}, page);
    w.Form_Load();
    makeEdits(
        kind,
        [&](int pos, int removed, const QString& inserted) {
            w.Text1->setSelStart(pos);
            w.Text1->setSelLength(removed);
            w.Text1->setSelText(inserted);
        },
        w.Text1->characterCount());
    if (!w.journal().writeNow())
        return 4;
    arm(QFile::encodeName(folder).constData(), at);
    w.m_save_Click();
    w.journal().waitForWrites();
    const long calls = disarm();
    std::printf("%ld\n", calls);
    std::fflush(stdout);
    if (!messages.asked.isEmpty() || w.Status != u" ")
        return 5;
    ::_exit(0); // nothing more to write: the page is saved
}

QStringList entries(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Runs the child on the fixture's page; its exit status, or -1 when it was killed.
int runChild(const MainWindowFixture& f, long at, const QString& kind, QByteArray& out) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KILLSHIM_PATH));
    // A sanitizer's runtime would otherwise insist on coming first.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":verify_asan_link_order=0"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--save-child"), f.path("site/page.html"), f.home.path(),
                 QString::number(at), kind});
    if (!child.waitForFinished(120000))
        return -2;
    out = child.readAllStandardOutput();
    if (child.exitStatus() == QProcess::CrashExit)
        return -1;
    return child.exitCode();
}

void prepare(const MainWindowFixture& f, bool inPlace) {
    QVERIFY(QDir(f.home.path()).mkdir(QStringLiteral("site")));
    f.writeFile("site/page.html", kOld);
    // A second name sends the save in place.
    if (inPlace)
        QVERIFY(::link(QFile::encodeName(f.path("site/page.html")).constData(),
                       QFile::encodeName(f.path("site/link.html")).constData()) == 0);
}

} // namespace

class TestKilledSave : public QObject {
    Q_OBJECT
private slots:
    void killedBeforeEachCall_data();
    void killedBeforeEachCall();
};

void TestKilledSave::killedBeforeEachCall_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("in place, longer") << "longer" << true;
    QTest::newRow("in place, shorter") << "shorter" << true;
    QTest::newRow("replacing the file") << "longer" << false;
}

void TestKilledSave::killedBeforeEachCall() {
    QFETCH(QString, kind);
    QFETCH(bool, inPlace);
    const QString expected = newText(kind);
    // The page as saved, and as the editor reads it back.
    const QString saved = expected.endsWith(u"\r\n") ? expected : expected + QStringLiteral("\r\n");
    const QStringList site =
        inPlace ? QStringList{"link.html", "page.html"} : QStringList{"page.html"};

    long calls = 0;
    {
        MainWindowFixture f;
        prepare(f, inPlace);
        QByteArray out;
        QCOMPARE(runChild(f, 0, kind, out), 0);
        calls = out.trimmed().toLong();
        QCOMPARE(f.readFile("site/page.html"), saved.toUtf8());
        QCOMPARE(entries(f.path("site")), site);
        QCOMPARE(entries(f.path("state/marlune")), QStringList());
    }
    QVERIFY2(calls > 10, qPrintable(QString::number(calls)));
    qInfo("%ld calls", calls);

    for (long at = 1; at <= calls; ++at) {
        const QByteArray step =
            "killed before call " + QByteArray::number(at) + " of " + QByteArray::number(calls);
        MainWindowFixture f;
        prepare(f, inPlace);
        QByteArray out;
        QVERIFY2(runChild(f, at, kind, out) == -1, step.constData());
        const QByteArray page = f.readFile("site/page.html");
        const bool whole = page == kOld || page == saved.toUtf8();

        // The next start: whatever it offers is taken, and the page saved.
        for (int i = 0; i < 4; ++i)
            f.messages.answers.enqueue(AnswerYes);
        Form1& w = f.start(f.path("site/page.html"));
        const bool offered = !f.messages.asked.isEmpty() &&
                             f.messages.asked[0].text.startsWith(
                                 QStringLiteral("前回保存されなかった変更が残っています。"));
        QVERIFY2(whole || offered, step.constData());
        // A page that holds the new text already has nothing to be asked about.
        if (page == saved.toUtf8())
            QVERIFY2(f.messages.asked.isEmpty(),
                     (step + ": asked: " + f.messages.asked.value(0).text.toUtf8()).constData());
        QVERIFY2(w.Text1->text() == expected || w.Text1->text() == saved,
                 (step + ": the text after the next start differs; asked: " +
                  (f.messages.asked.isEmpty() ? QString() : f.messages.asked[0].text).toUtf8())
                     .constData());
        w.m_save_Click();
        QVERIFY2(f.readFile("site/page.html") == saved.toUtf8(), step.constData());
        if (inPlace)
            QVERIFY2(f.readFile("site/link.html") == saved.toUtf8(), step.constData());
        QVERIFY2(f.close(), step.constData());

        // And nothing left to offer or lying about.
        f.messages.asked.clear();
        f.start(f.path("site/page.html"));
        QVERIFY2(f.messages.asked.isEmpty(),
                 (step + ": asked again: " + f.messages.asked.value(0).text.toUtf8()).constData());
        f.form->journal().waitForWrites();
        QVERIFY2(entries(f.path("site")) == site,
                 (step + ": " + entries(f.path("site")).join(' ').toUtf8()).constData());
        QVERIFY2(entries(f.path("state/marlune")).isEmpty(),
                 (step + ": " + entries(f.path("state/marlune")).join(' ').toUtf8()).constData());
    }
}

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc == 6 && qstrcmp(argv[1], "--save-child") == 0)
        return saveChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                         std::atol(argv[4]), QString::fromLocal8Bit(argv[5]));
    TestKilledSave test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_killedsave.moc"
