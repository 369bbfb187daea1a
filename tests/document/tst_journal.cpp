// The journal of unsaved text: its file, and its keeper's writes and removals.
#include "document/JournalKeeper.h"
#include "platform/JournalFile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

// Checks unsaved-text journals at two levels: the functions that turn a Journal into bytes and
// back, and the JournalKeeper that decides when and where one is written. File tests build
// journals by hand; keeper tests pass a callback returning a Snapshot, then look at the disk
// through currentPath(). Delayed writes are awaited through the written signal, while writeNow()
// needs no wait. Tests that touch the disk use their own QTemporaryDir, so none depends on
// another. A failed stat gives mode 0, so a missing path can't pass for 0600 or 0700.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The start tick is what marks the journal as left behind: a running process may happen to have
// the same id, but not this start.
platform::Journal leftBy(qint64 process, const QString& page, const QByteArray& body) {
    platform::Journal j;
    j.pagePath = page;
    j.processId = process;
    j.processStart = 1; // no running process started at tick 1
    j.body = body;
    return j;
}

} // namespace

// Qt Test runs the private slots as tests; fileRoundTrips_data() feeds its rows to
// fileRoundTrips(), which runs once for each.
class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void fileRoundTrips_data();
    void fileRoundTrips();
    void damagedFileIsNoJournal();
    void orphansOfOnePage();
    void keeperWritesAfterChangeAndForgets();
    void keeperFollowsRename();
    void failedWriteIsSaidOnce();
    void writeNowIsAtOnce();
    void writeNowFallsBack();
};

void TestJournal::fileRoundTrips_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("plain") << QStringLiteral("/home/u/site/index.html")
                           << QByteArray("<p>a</p>\r\n");
    QTest::newRow("no file") << QString() << QByteArray("");
    // The path holds a line break, "=" and "%20", which would break or alter a plain key=value
    // header line. The body begins with blank lines and has a line like a header, so parsing must
    // stop at the first blank line and take the rest as it is.
    QTest::newRow("odd name") << QStringLiteral("/tmp/a b%20\n=c/ペ[*].html")
                              << QByteArray("\n\nheader=like\n\n");
}

void TestJournal::fileRoundTrips() {
    QFETCH(QString, page);
    QFETCH(QByteArray, body);
    platform::Journal j = leftBy(4242, page, body);
    j.codePage = "Shift_JIS";
    j.bom = true;
    j.lfLineEnds = true;
    j.content = platform::Journal::Content::Bytes;
    const std::optional<platform::Journal> back = platform::parseJournal(platform::journalBytes(j));
    QVERIFY(back);
    // QCOMPARE takes a null and an empty QString as equal, so the "no file" row accepts either.
    QCOMPARE(back->pagePath, page);
    QCOMPARE(back->processId, 4242);
    QCOMPARE(back->processStart, quint64(1));
    QCOMPARE(back->codePage, QByteArray("Shift_JIS"));
    QVERIFY(back->bom);
    QVERIFY(back->lfLineEnds);
    QVERIFY(back->content == platform::Journal::Content::Bytes);
    QCOMPARE(back->body, body);
}

void TestJournal::damagedFileIsNoJournal() {
    QVERIFY(!platform::parseJournal("not a journal\n\ntext"));
    QVERIFY(!platform::parseJournal("Marlune journal 1\npage=/a")); // cut before the text
    // This header is complete and ends in a blank line; the unknown content value alone gets it
    // refused.
    QVERIFY(!platform::parseJournal("Marlune journal 1\ncontent=video\n\nx"));
}

void TestJournal::orphansOfOnePage() {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    // Read as a wildcard pattern, a[1]*.html would match a1.html but not itself, so the name must
    // be taken literally.
    const QString page = dir.filePath(QStringLiteral("a[1]*.html"));
    const QString other = dir.filePath(QStringLiteral("b.html"));
    QVERIFY(
        platform::writeJournal(platform::journalPath(folder, page, 100), leftBy(100, page, "old")));
    // Without the wait both files could get the same time, and the newest-first order checked
    // below would not be certain.
    QTest::qWait(20); // a later modification time
    QVERIFY(
        platform::writeJournal(platform::journalPath(folder, page, 101), leftBy(101, page, "new")));
    QVERIFY(
        platform::writeJournal(platform::journalPath(folder, other, 102), leftBy(102, other, "b")));
    QVERIFY(platform::writeJournal(platform::journalPath(folder, QString(), 103, 2),
                                   leftBy(103, QString(), "unnamed")));
    // This journal carries the test's own process id and start, so its writer is still running and
    // it must not count as an orphan.
    platform::Journal running = leftBy(0, page, "running");
    const platform::ProcessIdentity me = platform::currentProcess();
    running.processId = me.id;
    running.processStart = me.start;
    QVERIFY(platform::writeJournal(platform::journalPath(folder, page, me.id), running));

    const QList<platform::Journal> found = platform::orphanJournals(folder, page);
    // Five journals were written, but only 100 and 101 are for this page and from ended processes.
    // QCOMPARE returns on failure, so the indexes below are reached only with two entries.
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0].body, QByteArray("new"));
    QCOMPARE(found[1].body, QByteArray("old"));
    // An empty page path asks for the journals of unnamed pages, not for those of every page.
    const QList<platform::Journal> unnamed = platform::orphanJournals(folder, QString());
    QCOMPARE(unnamed.size(), 1);
    QCOMPARE(unnamed[0].body, QByteArray("unnamed"));
}

void TestJournal::keeperWritesAfterChangeAndForgets() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("state/marlune/"));
    QString text = QStringLiteral("一\r\n");
    // The callback reads text by reference when the keeper calls it, so a later assignment shows
    // up in the snapshot.
    JournalKeeper keeper(folder, [&] {
        return JournalKeeper::Snapshot{dir.filePath(QStringLiteral("p.html")), "EUC-JP", false,
                                       false, text};
    });
    QSignalSpy written(&keeper, &JournalKeeper::written);
    keeper.noteChange();
    text = QStringLiteral("一二\r\n"); // what is there when the write is due counts
    keeper.noteChange();
    QVERIFY(written.wait(10000));
    const QString path = keeper.currentPath();
    QCOMPARE(modeOf(path), mode_t(0600));
    QCOMPARE(modeOf(folder), mode_t(0700));
    const std::optional<platform::Journal> j = platform::readJournal(path);
    QVERIFY(j);
    QCOMPARE(QString::fromUtf8(j->body), QStringLiteral("一二\r\n"));
    QCOMPARE(j->codePage, QByteArray("EUC-JP"));
    QCOMPARE(j->processId, platform::currentProcess().id);
    QCOMPARE(written.size(), 1); // two changes within the delay, one write

    // The path was saved above because currentPath() is empty after forget(). The removal may
    // still be under way, so waitForWrites() must come before the look at the disk.
    keeper.forget();
    keeper.waitForWrites();
    QVERIFY(!QFile::exists(path));
    QVERIFY(keeper.currentPath().isEmpty());
}

void TestJournal::keeperFollowsRename() {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QString page; // a new page, then saved under a name
    JournalKeeper keeper(folder, [&] {
        return JournalKeeper::Snapshot{page, "UTF-8", false, false, QStringLiteral("x")};
    });
    QSignalSpy written(&keeper, &JournalKeeper::written);
    keeper.noteChange();
    QVERIFY(written.wait(10000));
    const QString unnamed = keeper.currentPath();
    page = dir.filePath(QStringLiteral("named.html"));
    keeper.noteChange();
    // wait() needs a new signal; the one from the first write doesn't satisfy it.
    QVERIFY(written.wait(10000));
    QVERIFY(keeper.currentPath() != unnamed);
    QVERIFY(!QFile::exists(unnamed));
    // named.html itself is never created, so the one file left is the journal under its new name.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
}

void TestJournal::failedWriteIsSaidOnce() {
    QTemporaryDir dir;
    // A plain file in the folder's place makes creating it fail even for a user whom permission
    // bits would not stop.
    QFile blocker(dir.filePath(QStringLiteral("state")));
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    JournalKeeper keeper(dir.filePath(QStringLiteral("state/")), [] {
        return JournalKeeper::Snapshot{QString(), "UTF-8", false, false, QStringLiteral("x")};
    });
    QSignalSpy failed(&keeper, &JournalKeeper::writeFailed);
    QSignalSpy written(&keeper, &JournalKeeper::written);
    keeper.noteChange();
    // written also comes after a failed attempt, so it marks the end of each try. Two tries fail,
    // yet writeFailed is raised once.
    QVERIFY(written.wait(10000));
    keeper.noteChange();
    QVERIFY(written.wait(10000));
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed[0][0].toString().contains(dir.filePath(QStringLiteral("state"))));
}

void TestJournal::writeNowIsAtOnce() {
    QTemporaryDir dir;
    JournalKeeper keeper(dir.path() + u'/', [] {
        return JournalKeeper::Snapshot{QString(), "UTF-8", false, false, QStringLiteral("now")};
    });
    keeper.noteChange();
    // No event loop runs between the change and the read, so the journal must be on disk when
    // writeNow() returns.
    QVERIFY(keeper.writeNow());
    const std::optional<platform::Journal> j = platform::readJournal(keeper.currentPath());
    QVERIFY(j);
    QCOMPARE(j->body, QByteArray("now"));
}

void TestJournal::writeNowFallsBack() {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("state")));
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // the usual folder cannot be made
    blocker.close();
    JournalKeeper keeper(dir.filePath(QStringLiteral("state/")), [] {
        return JournalKeeper::Snapshot{QString(), "UTF-8", false, false, QStringLiteral("kept")};
    });
    const QString runtime = dir.filePath(QStringLiteral("runtime/"));
    const QString home = dir.filePath(QStringLiteral("home/"));
    // The fallback folders are tried after the usual one, in the order given: runtime works, so
    // the journal lands there and not in home.
    QVERIFY(keeper.writeNow({runtime, home}));
    QVERIFY(keeper.currentPath().startsWith(runtime));
    QCOMPARE(modeOf(runtime), mode_t(0700));
    QCOMPARE(modeOf(keeper.currentPath()), mode_t(0600));
    QCOMPARE(platform::orphanJournals(runtime, QString()).size(), 0); // this run's, still running
}

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
