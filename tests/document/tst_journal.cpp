// The journal of unsaved text: its file and its log, its keeper's writes and removals, and what
// the next start offers back of the journals an earlier run left.
#include "document/JournalKeeper.h"
#include "editbox/EditBox.h"
#include "platform/JournalFile.h"
#include "support/MainWindowFixture.h"
#include "support/MessageChecks.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using platform::mb::AnswerNo;
using platform::mb::AnswerYes;
using platform::mb::IconWarning;
using platform::mb::YesNo;

namespace {

// Gives the permission bits alone, without the file type. A failed stat gives 0, which equals
// neither 0600 nor 0700, so a missing file fails the comparison instead of passing it.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Fills in only what says whose journal it is, and its text; the tests set further fields on the
// result. A process is told by its id and its start together, so a low id such as 100 does no harm
// even when a live process happens to have it.
platform::Journal leftBy(qint64 process, const QString& page, const QByteArray& body) {
    platform::Journal j;
    j.pagePath = page;
    j.processId = process;
    j.processStart = 1; // no running process started at tick 1
    j.body = body;
    return j;
}

// The question that offers a journal back, with its notes.
QString question(const QString& shown, const QStringList& notes = {}) {
    // The lines in the order the message box shows them: the question, the page, then one line for
    // each note, joined by CRLF. Tests that split a message on CRLF count on this order.
    QStringList lines{QStringLiteral("前回保存されなかった変更が残っています。復元しますか？"),
                      shown};
    return (lines + notes).join(QStringLiteral("\r\n"));
}

// Compared word for word with what the window asks, so a change of the wording there has to be
// made here too.
const QString kChangedNote =
    QStringLiteral("このファイルは、その後ほかのプログラムによって変更されています。");
const QString kDamagedNote =
    QStringLiteral("この控えは壊れています。読み取れた部分だけを復元します。");

// The journals in the window's state folder.
QStringList journalsIn(const MainWindowFixture& f) {
    // System and Hidden make the list take in FIFOs, devices, broken links and dot names as well,
    // so a leftover of an odd kind is not missed by the tests that expect an exact list.
    return QDir(f.path("state/marlune")).entryList(QDir::Files | QDir::System | QDir::Hidden);
}

// Ends the window's run as a kill would, as far as the journal sees it: the window goes
// without its close, and its journal looks left by a process that has ended.
void endAsKilled(MainWindowFixture& f) {
    // The path is asked for first, because the keeper goes with the window. The wait then makes
    // sure that the file on disk is the finished one before it is read back.
    const QString file = f.form->journal().currentPath();
    f.form->journal().waitForWrites();
    f.form.reset();
    std::optional<platform::Journal> j = platform::readJournal(file);
    QVERIFY(j);
    // The test process itself is still running, so a journal with its identity would count as one
    // in use and would not be offered. Only the process fields are replaced; the text and the log
    // go back as they were read.
    j->processId = 0x7ffffffe;
    j->processStart = 1;
    QVERIFY(platform::writeJournal(file, *j));
}

// The window's journal written now, as its timer would a moment later.
bool journalWritten(Form1& w) {
    return w.journal().writeNow().ok;
}

} // namespace

// Lets a list of edits be a column of a test table, which stores its cells as QVariant.
Q_DECLARE_METATYPE(platform::JournalEdit)

class TestJournal : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order declared here, and calls a slot ending in _data
    // first to fill the table of the test it is named after.
    void fileRoundTrips_data();
    void fileRoundTrips();
    void damagedFileIsNoJournal();
    void orphansOfOnePage();
    void keeperWritesAfterChangeAndForgets();
    void keeperFollowsRename();
    void failedWriteIsSaidOnce();
    void writeNowIsAtOnce();
    void writeNowFallsBack();
    void logReplays_data();
    void logReplays();
    void damageIsFound_data();
    void damageIsFound();
    void journalKeepsUp_data();
    void journalKeepsUp();
    void startGuards_data();
    void startGuards();
    void severalJournalsSayHowMany();
    void unreadablePageOffersItsJournal();
    void journalOfAGoneBaseCannotBeRebuilt();
    void leftoversOfEndedRunsGo();
};

void TestJournal::fileRoundTrips_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("plain") << QStringLiteral("/home/u/site/index.html")
                           << QByteArray("<p>a</p>\r\n");
    QTest::newRow("no file") << QString() << QByteArray("");
    // The path holds what the header itself is built of, a line break and an equals sign, besides
    // a percent sequence and wildcard characters. The body starts with blank lines and a line like
    // a header's, so the reader must stop at the first blank line and take the rest as it is.
    QTest::newRow("odd name") << QStringLiteral("/tmp/a b%20\n=c/ペ[*].html")
                              << QByteArray("\n\nheader=like\n\n");
}

void TestJournal::fileRoundTrips() {
    QFETCH(QString, page);
    QFETCH(QByteArray, body);
    // Goes through memory only, from fields to bytes and back, so a failure here lies in the
    // format and not in the file handling.
    platform::Journal j = leftBy(4242, page, body);
    j.codePage = "Shift_JIS";
    j.bom = true;
    j.lfLineEnds = true;
    j.content = platform::Journal::Content::Bytes;
    const std::optional<platform::Journal> back = platform::parseJournal(platform::journalBytes(j));
    QVERIFY(back);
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
    // These three give no journal at all, unlike a bad length or check in the text, which gives a
    // journal marked as damaged. Here the first line is not a journal's.
    QVERIFY(!platform::parseJournal("not a journal\n\ntext"));
    QVERIFY(!platform::parseJournal("Marlune journal 1\npage=/a")); // cut before the text
    // The header is complete, but its kind of content is unknown, so the text after it is not
    // taken for anything.
    QVERIFY(!platform::parseJournal("Marlune journal 1\ncontent=video\n\nx"));
}

void TestJournal::orphansOfOnePage() {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    // The name is full of wildcard characters. A search that used it as a pattern would miss the
    // page's own journals or find those of others.
    const QString page = dir.filePath(QStringLiteral("a[1]*.html"));
    const QString other = dir.filePath(QStringLiteral("b.html"));
    QVERIFY(
        platform::writeJournal(platform::journalPath(folder, page, 100), leftBy(100, page, "old")));
    QTest::qWait(20); // a later modification time
    QVERIFY(
        platform::writeJournal(platform::journalPath(folder, page, 101), leftBy(101, page, "new")));
    QVERIFY(
        platform::writeJournal(platform::journalPath(folder, other, 102), leftBy(102, other, "b")));
    QVERIFY(platform::writeJournal(platform::journalPath(folder, QString(), 103, 2),
                                   leftBy(103, QString(), "unnamed")));
    // A journal of the test's own process, with its true id and start. It belongs to the same page
    // as the first two and must still be left out, because its process is alive.
    platform::Journal running = leftBy(0, page, "running");
    const platform::ProcessIdentity me = platform::currentProcess();
    running.processId = me.id;
    running.processStart = me.start;
    QVERIFY(platform::writeJournal(platform::journalPath(folder, page, me.id), running));

    const QList<platform::Journal> found = platform::orphanJournals(folder, page);
    // Of the five journals written, the two of this page by ended processes come back, the later
    // one first. The empty path finds only the journal of the page without a name.
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0].body, QByteArray("new"));
    QCOMPARE(found[1].body, QByteArray("old"));
    const QList<platform::Journal> unnamed = platform::orphanJournals(folder, QString());
    QCOMPARE(unnamed.size(), 1);
    QCOMPARE(unnamed[0].body, QByteArray("unnamed"));
}

void TestJournal::keeperWritesAfterChangeAndForgets() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("state/marlune/"));
    QString text = QStringLiteral("一\r\n");
    // The keeper holds no text of its own: it calls the first function for the page's details and
    // the second for the text. Both capture by reference, so they see what the variables hold at
    // the time of the call.
    JournalKeeper keeper(
        folder,
        [&] {
            return JournalKeeper::Page{
                dir.filePath(QStringLiteral("p.html")), "EUC-JP", false, false, {}};
        },
        [&] { return text; });
    QSignalSpy written(&keeper, &JournalKeeper::written);
    keeper.noteChange();
    text = QStringLiteral("一二\r\n"); // what is there when the write is due counts
    keeper.noteChange();
    // The wait runs the event loop, without which the keeper's delay would not run out. The time
    // given is only an upper limit.
    QVERIFY(written.wait(10000));
    const QString path = keeper.currentPath();
    // Unsaved text is for the user's eyes alone: the file is readable by its owner only, and so is
    // the folder, which the keeper had to make itself.
    QCOMPARE(modeOf(path), mode_t(0600));
    QCOMPARE(modeOf(folder), mode_t(0700));
    const std::optional<platform::Journal> j = platform::readJournal(path);
    QVERIFY(j);
    QCOMPARE(QString::fromUtf8(j->body), QStringLiteral("一二\r\n"));
    QCOMPARE(j->codePage, QByteArray("EUC-JP"));
    QCOMPARE(j->processId, platform::currentProcess().id);
    QCOMPARE(written.size(), 1); // two changes within the delay, one write

    // The path was kept above because forgetting empties currentPath. The removal may still be
    // under way when forget returns, so the file is looked for only after the wait.
    keeper.forget();
    keeper.waitForWrites();
    QVERIFY(!QFile::exists(path));
    QVERIFY(keeper.currentPath().isEmpty());
}

void TestJournal::keeperFollowsRename() {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    QString page; // a new page, then saved under a name
    JournalKeeper keeper(
        folder,
        [&] {
            return JournalKeeper::Page{page, "UTF-8", false, false, {}};
        },
        [] { return QStringLiteral("x"); });
    QSignalSpy written(&keeper, &JournalKeeper::written);
    keeper.noteChange();
    QVERIFY(written.wait(10000));
    const QString unnamed = keeper.currentPath();
    // The keeper is not told of the new name. It learns of it from its page function at the next
    // write, which goes to another file and takes the old one away.
    page = dir.filePath(QStringLiteral("named.html"));
    keeper.noteChange();
    QVERIFY(written.wait(10000));
    QVERIFY(keeper.currentPath() != unnamed);
    QVERIFY(!QFile::exists(unnamed));
    // named.html is never created, so the one file in the folder is the journal under its new
    // name.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
}

void TestJournal::failedWriteIsSaidOnce() {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("state")));
    // A plain file in the folder's place makes the write fail for every user, root included, which
    // taking away permissions would not do.
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    JournalKeeper keeper(
        dir.filePath(QStringLiteral("state/")),
        [] {
            return JournalKeeper::Page{QString(), "UTF-8", false, false, {}};
        },
        [] { return QStringLiteral("x"); });
    QSignalSpy failed(&keeper, &JournalKeeper::writeFailed);
    QSignalSpy written(&keeper, &JournalKeeper::written);
    keeper.noteChange();
    // The written signal comes after a failed write too, which lets the test wait for both
    // attempts. The failure itself is told only for the first, as the count below checks.
    QVERIFY(written.wait(10000));
    keeper.noteChange();
    QVERIFY(written.wait(10000));
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed[0][0].toString().contains(dir.filePath(QStringLiteral("state"))));
}

void TestJournal::writeNowIsAtOnce() {
    QTemporaryDir dir;
    JournalKeeper keeper(
        dir.path() + u'/',
        [] {
            return JournalKeeper::Page{QString(), "UTF-8", false, false, {}};
        },
        [] { return QStringLiteral("now"); });
    keeper.noteChange();
    // The change has only started the delay, and the event loop does not run between here and the
    // read, so the file can come from this call alone.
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
    JournalKeeper keeper(
        dir.filePath(QStringLiteral("state/")),
        [] {
            return JournalKeeper::Page{QString(), "UTF-8", false, false, {}};
        },
        [] { return QStringLiteral("kept"); });
    const QString runtime = dir.filePath(QStringLiteral("runtime/"));
    const QString home = dir.filePath(QStringLiteral("home/"));
    // The folders given here stand in for the usual one when that fails, and are tried in order.
    // The first can be made, so the journal lands there, and currentPath names the new place.
    QVERIFY(keeper.writeNow({runtime, home}));
    QVERIFY(keeper.currentPath().startsWith(runtime));
    QCOMPARE(modeOf(runtime), mode_t(0700));
    QCOMPARE(modeOf(keeper.currentPath()), mode_t(0600));
    QCOMPARE(platform::orphanJournals(runtime, QString()).size(), 0); // this run's, still running
}

void TestJournal::logReplays_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QList<platform::JournalEdit>>("log");
    QTest::addColumn<QString>("text");
    // The position, the count removed and the length are in UTF-16 units, while the inserted text
    // is kept as UTF-8. The length is that of the whole text after the edit, which lets a replay
    // notice an edit that does not fit.
    const auto edit = [](qsizetype at, qsizetype removed, const QString& inserted,
                         qsizetype length) {
        return platform::JournalEdit{at, removed, inserted.toUtf8(), length};
    };
    // The base has 5 units, so "ab" at 5 makes 7 and "c" at 7 makes 8.
    QTest::newRow("typing at the end")
        << QStringLiteral("<p>\r\n") << QList{edit(5, 0, "ab", 7), edit(7, 0, "c", 8)}
        << QStringLiteral("<p>\r\nabc");
    // Of 10 units the first edit takes the "e", leaving 9. The second swaps the 4 units "on\r\n"
    // for the 4 of "1\r\n2", so the length stays 9.
    QTest::newRow("backspace and a replaced line")
        << QStringLiteral("one\r\ntwo\r\n")
        << QList{edit(2, 1, QString(), 9), edit(0, 4, QStringLiteral("1\r\n2"), 9)}
        << QStringLiteral("1\r\n2two\r\n");
    // The three characters take 3 units and the emoji with its skin tone 4, which makes 7.
    // Removing 4 at position 3 leaves 3, and the last edit leaves none.
    QTest::newRow("Japanese and an emoji, then all deleted")
        << QString()
        << QList{edit(0, 0, QStringLiteral("日本語👍🏽"), 7), edit(3, 4, QString(), 3),
                 edit(0, 3, QString(), 0)}
        << QString();
    // The inserted text has 49 units and makes 50 with the "x". A reader that looked for the next
    // record by its first word, and not by the length of the inserted text, would take this typing
    // for an edit.
    QTest::newRow("a line that looks like a record")
        << QStringLiteral("x")
        << QList{edit(1, 0, QStringLiteral("\nedit at=0 removed=1 inserted=0 length=0 check=0\n"),
                      50)}
        << QStringLiteral("x\nedit at=0 removed=1 inserted=0 length=0 check=0\n");
}

// The log read back, whether written with its journal or appended after it, makes the same
// text of its base.
void TestJournal::logReplays() {
    QFETCH(QString, base);
    QFETCH(QList<platform::JournalEdit>, log);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.journal"));
    const QString appended = dir.filePath(QStringLiteral("appended.journal"));
    platform::Journal j = leftBy(4242, dir.filePath(QStringLiteral("p.html")), base.toUtf8());
    platform::FileStamp stamp;
    // The page has to exist for a stamp to be read from it; its content plays no part here.
    QFile pageFile(j.pagePath);
    QVERIFY(pageFile.open(QIODevice::WriteOnly));
    pageFile.close();
    QVERIFY(platform::readFileStamp(j.pagePath, stamp));
    j.pageStamp = stamp;
    // Written before the log is set, so this file starts with the base alone and gets its edits
    // from the two appends below.
    QVERIFY(platform::writeJournal(appended, j));
    QVERIFY(platform::appendJournal(appended, platform::logBytes(log.mid(0, 1))));
    // The true adds the mark of a save under way, which is read back as saving. For the row with a
    // single edit, mid(1) is empty and the mark is all that this append brings.
    QVERIFY(platform::appendJournal(appended, platform::logBytes(log.mid(1), true)));
    j.log = log;
    j.saving = true;
    QVERIFY(platform::writeJournal(whole, j));
    for (const QString& file : {whole, appended}) {
        const std::optional<platform::Journal> back = platform::readJournal(file);
        QVERIFY(back);
        QVERIFY(!back->damaged);
        QVERIFY(back->saving);
        QCOMPARE(back->pageStamp, std::optional(stamp));
        QCOMPARE(back->log, log);
        // The body read back is still the base, not the finished text; only the replay brings it
        // up to date.
        QString replayed = QString::fromUtf8(back->body);
        QVERIFY(platform::applyLog(replayed, back->log));
        QCOMPARE(replayed, text);
    }
    // Readable with sed: after the header, the text itself.
    QFile file(whole);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.mid(bytes.indexOf("\n\n") + 2).startsWith(base.toUtf8()));
}

void TestJournal::damageIsFound_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QString>("text"); // as far as it can be read
    platform::Journal j = leftBy(7, QStringLiteral("/p.html"), "JOURNALTEXT");
    // The text has 11 units, so "!" goes in at 11 and makes 12, and "?" at 12 makes 13.
    j.log = {{11, 0, "!", 12}, {12, 0, "?", 13}};
    const QByteArray good = platform::journalBytes(j);
    // Offsets for the rows below: where the text starts after the blank line, and where the second
    // edit's record starts.
    const qsizetype body = good.indexOf("\n\n") + 2;
    const qsizetype secondEdit = good.lastIndexOf("\nedit ");
    QTest::newRow("whole") << good << false << QStringLiteral("JOURNALTEXT!?");
    QByteArray flipped = good;
    // Turns the "U" of JOURNALTEXT into an "X". The length still holds, so both edits fit and are
    // replayed, and only the check gives the change away.
    flipped[body + 2] = 'X';
    QTest::newRow("a byte of the text changed")
        << flipped << true << QStringLiteral("JOXRNALTEXT!?");
    // Keeps 7 of the 11 bytes. The log stood after the text, so it is gone as a whole and nothing
    // is replayed.
    QTest::newRow("text cut 4 bytes short")
        << good.left(body + 7) << true << QStringLiteral("JOURNAL");
    // The second edit lacks its last byte and is dropped entirely, while the first one before it
    // still counts.
    QTest::newRow("last edit cut short")
        << good.chopped(1) << true << QStringLiteral("JOURNALTEXT!");
    QByteArray wrongCheck = good;
    wrongCheck[good.size() - 1] = '+';
    QTest::newRow("an edit fails its check")
        << wrongCheck << true << QStringLiteral("JOURNALTEXT!");
    // The second record gives way to a line that is no complete record. Reading stops there and
    // keeps the first edit.
    QTest::newRow("an edit that does not follow")
        << good.left(secondEdit) + "\nsave" << true << QStringLiteral("JOURNALTEXT!");
    // This header gives no length and no check, so there is nothing that could fail: all that
    // follows the blank line is the text.
    QTest::newRow("an earlier version's")
        << QByteArray("Marlune journal 1\npage=/p.html\nprocess=7 1\ncontent=text\n\nOLD TEXT")
        << false << QStringLiteral("OLD TEXT");
}

// A length or check that does not hold marks the journal damaged; what can be read stays.
void TestJournal::damageIsFound() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, damaged);
    QFETCH(QString, text);
    const std::optional<platform::Journal> j = platform::parseJournal(bytes);
    QVERIFY(j);
    QCOMPARE(j->damaged, damaged);
    QString replayed = QString::fromUtf8(j->body);
    // What is left of a damaged journal must still fit together: the edits that were kept have to
    // apply to the text that was kept.
    QVERIFY(platform::applyLog(replayed, j->log));
    QCOMPARE(replayed, text);
    // A log whose edit does not fit its text is no text.
    QString shorter = QStringLiteral("J");
    if (!j->log.isEmpty())
        QVERIFY(!platform::applyLog(shorter, j->log));
}

void TestJournal::journalKeepsUp_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("small"); // the journal holds the edits alone, not the page
    QTest::addColumn<QStringList>("notes");
    QTest::newRow("typing into a page") << "type" << true << QStringList();
    QTest::newRow("typing into a new page") << "new" << true << QStringList();
    QTest::newRow("the page changed on disk meanwhile")
        << "changed" << false << QStringList{kChangedNote};
    QTest::newRow("a paste larger than the page") << "paste" << false << QStringList();
    QTest::newRow("written for the preview, then typed") << "preview" << true << QStringList();
}

// Typing into a page writes what was typed, not the page; the text is written whole when the
// log would have nothing to start from. Either way the next start gives the text back.
void TestJournal::journalKeepsUp() {
    QFETCH(QString, how);
    QFETCH(bool, small);
    QFETCH(QStringList, notes);
    MainWindowFixture f;
    const QByteArray page = QByteArray("<p>日本語の行です</p>\r\n").repeated(20000); // 500 KB
    f.writeFile("page.html", page);
    Form1& w = f.start(how == "new" ? QString() : f.path("page.html"));
    w.Text1->setSelStart(10);
    QTest::keyClicks(w.Text1, "abc");
    QTest::keyClick(w.Text1, Qt::Key_Backspace);
    // Puts a first journal on disk before the cases part ways, so each of them changes the ground
    // under a journal that already exists.
    QVERIFY(journalWritten(w));
    if (how == "changed") {
        // In place, as a shell's ">" writes: the journal holds the whole text at once.
        QSignalSpy written(&w.journal(), &JournalKeeper::written);
        f.writeFile("page.html", "theirs\r\n");
        QVERIFY(written.wait(20000));
        QVERIFY(QFileInfo(w.journal().currentPath()).size() > page.size());
    } else if (how == "paste") {
        // The paste alone is 600000 characters, so the journal is large whichever way it is kept.
        // The key typed after it checks that later edits still find their place.
        w.Text1->setSelText(QString(600000, u'x'));
        QVERIFY(journalWritten(w));
        QTest::keyClick(w.Text1, Qt::Key_Z);
        QVERIFY(journalWritten(w));
    } else if (how == "preview") {
        // This write changes the page's file beneath the journal. It is the window's own, so the
        // journal must stay small and the next start must not say that another program changed the
        // page.
        QVERIFY(w.writeAndReport(w.TextFileName));
        QTest::keyClick(w.Text1, Qt::Key_Z);
        QVERIFY(journalWritten(w));
    }
    QTest::keyClicks(w.Text1, "d");
    QVERIFY(journalWritten(w));
    // Taken before the window goes, since both the text and the journal's path come from it.
    const QString text = w.Text1->text();
    const QString shown = how == "new" ? QStringLiteral("New File") : f.path("page.html");
    // The page is 20000 lines long, so a file under 4096 bytes cannot hold it. The size alone
    // tells whether the journal has the edits or the whole text.
    QVERIFY2((QFileInfo(w.journal().currentPath()).size() < 4096) == small,
             qPrintable(QString::number(QFileInfo(w.journal().currentPath()).size())));
    endAsKilled(f);

    // Queued before the start, because the question comes up while the window is starting and
    // takes its answer from here.
    f.messages.answers.enqueue(AnswerYes);
    f.messages.asked.clear(); // the run before may have asked to read the changed page again
    Form1& again = f.start(how == "new" ? QString() : f.path("page.html"));
    QCOMPARE(f.messages.asked.size(), 1);
    VERIFY_MESSAGE(f.messages.asked[0], question(shown, notes), QStringLiteral("確認"),
                   IconWarning | YesNo);
    QCOMPARE(again.Text1->text(), text);
    QCOMPARE(again.Status, QStringLiteral("*"));
    // Taken over by this run, and given up by the answer to the close's question.
    again.journal().waitForWrites();
    // The restored text is unsaved again, so this run needs a journal of its own. There is one
    // file and not two, as the ended run's does not stay beside it.
    QCOMPARE(journalsIn(f).size(), 1);
    // No to saving gives the changes up, and with them the journal, so the folder ends empty.
    f.messages.answers.enqueue(AnswerNo);
    QVERIFY(f.close());
    again.journal().waitForWrites();
    QCOMPARE(journalsIn(f), QStringList());
}

void TestJournal::startGuards_data() {
    QTest::addColumn<QString>("guard");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("text"); // given back by Yes
    QTest::newRow("a link to a device") << "link" << false << QString() << QString();
    QTest::newRow("a device") << "device" << false << QString() << QString();
    QTest::newRow("another user's") << "owner" << false << QString() << QString();
    QTest::newRow("larger than a journal can be") << "size" << false << QString() << QString();
    QTest::newRow("cut short") << "truncated" << true << kDamagedNote << "JOURNAL";
    QTest::newRow("a byte changed") << "checksum" << true << kDamagedNote << "JOURNALTEXX";
    QTest::newRow("the page changed since") << "changed" << true << kChangedNote << "JOURNALTEXT";
    QTest::newRow("the page removed since")
        << "deleted" << true << QStringLiteral("このファイルは、その後削除されています。")
        << "JOURNALTEXT";
    QTest::newRow("sound") << "sound" << true << QString() << "JOURNALTEXT";
}

// Only a regular file of the user's own, of a journal's size, opened without following a link,
// is read as a journal; one that fails its lengths or checks is offered with a word that it is
// damaged, and one of a page that changed since says so, and its save asks first.
void TestJournal::startGuards() {
    QFETCH(QString, guard);
    QFETCH(bool, offered);
    QFETCH(QString, note);
    QFETCH(QString, text);
    MainWindowFixture f;
    f.writeFile("page.html", "on disk\r\n");
    const QString page = f.path("page.html");
    platform::Journal left = leftBy(0x7ffffffe, page, "JOURNALTEXT");
    // Taken while the page is as the journal knew it. The cases that change or remove the page do
    // so later, and that difference is what the start has to notice.
    platform::FileStamp stamp;
    QVERIFY(platform::readFileStamp(page, stamp));
    left.pageStamp = stamp;
    const QString folder = f.path("state/marlune/");
    const QString file = platform::journalPath(folder, page, left.processId);
    const QByteArray name = QFile::encodeName(file);
    // Each case starts from a sound journal and spoils one thing, so a refusal or a note can come
    // only from that thing.
    QVERIFY(platform::writeJournal(file, left));
    if (guard == "link") {
        QVERIFY(::unlink(name.constData()) == 0);
        // Reading /dev/zero never comes to an end, so a start that followed the link would not
        // just read nonsense but go on without limit.
        QVERIFY(::symlink("/dev/zero", name.constData()) == 0);
    } else if (guard == "device") {
        QVERIFY(::unlink(name.constData()) == 0);
        // Making a device needs privileges that a normal run lacks. A FIFO does as well: it is no
        // regular file, and a plain open for reading would hang until someone writes to it.
        if (::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 5)) != 0) // /dev/zero's
            QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    } else if (guard == "owner") {
        // Only root can give a file away, so the case is skipped for other users.
        if (::geteuid() != 0)
            QSKIP("needs a file of another user");
        QVERIFY(::chown(name.constData(), 65534, 65534) == 0);
    } else if (guard == "size") {
        // Growing the file by truncate leaves a hole and takes hardly any disk space. The sound
        // journal still stands at its start, so one byte over the limit is the only reason to
        // refuse it.
        QVERIFY(::truncate(name.constData(), platform::kLargestJournal + 1) == 0);
    } else if (guard == "truncated") {
        // The journal has no log, so the file ends with its text: 4 bytes less turn JOURNALTEXT
        // into JOURNAL.
        QVERIFY(::truncate(name.constData(), QFileInfo(file).size() - 4) == 0);
    } else if (guard == "checksum") {
        QFile changed(file);
        // ReadWrite keeps the content, where WriteOnly would empty the file. The last byte is the
        // final "T", which becomes "X", and the file is flushed when it closes at the end of the
        // branch.
        QVERIFY(changed.open(QIODevice::ReadWrite));
        QVERIFY(changed.seek(changed.size() - 1));
        changed.write("X");
    } else if (guard == "changed") {
        f.writeFile("page.html", "theirs\r\n");
    } else if (guard == "deleted") {
        QVERIFY(QFile::remove(page));
    }

    // One Yes for the offer and one for the question before overwriting. Where a question does not
    // come up, its answer just stays in the queue.
    f.messages.answers.enqueue(AnswerYes);
    f.messages.answers.enqueue(AnswerYes);
    Form1& w = f.start(page);
    if (!offered) {
        QCOMPARE(f.messages.asked.size(), 0);
        QCOMPARE(w.Status, QStringLiteral(" "));
        return;
    }
    QCOMPARE(f.messages.asked.size(), 1);
    VERIFY_MESSAGE(f.messages.asked[0],
                   question(page, note.isEmpty() ? QStringList() : QStringList{note}),
                   QStringLiteral("確認"), IconWarning | YesNo);
    QCOMPARE(w.Text1->text(), text);
    QCOMPARE(w.Status, QStringLiteral("*"));
    // The window's activation does not ask again about the change just told of.
    QEvent activation(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&w, &activation);
    QCoreApplication::processEvents();
    QCOMPARE(f.messages.asked.size(), 1);
    // A save over the other program's text asks first.
    const bool changed = guard == "changed" || guard == "deleted";
    w.m_save_Click();
    QCOMPARE(f.messages.asked.size(), changed ? 2 : 1);
    if (changed)
        QCOMPARE(
            f.messages.asked[1].text,
            QStringLiteral("ファイルは他のプログラムによって変更されています。上書きしますか？"));
    // The journal's text has no line end at its close, and the save adds one.
    QCOMPARE(f.readFile("page.html"), text.toUtf8() + "\r\n");
}

// Two runs killed on one page: each journal is offered, newest first, saying how many there
// are; Yes on one keeps the other for the next time the page opens.
void TestJournal::severalJournalsSayHowMany() {
    MainWindowFixture f;
    f.writeFile("page.html", "on disk\r\n");
    const QString page = f.path("page.html");
    const QString folder = f.path("state/marlune/");
    QVERIFY(platform::writeJournal(platform::journalPath(folder, page, 100),
                                   leftBy(100, page, "older")));
    QTest::qWait(20); // a later modification time
    QVERIFY(platform::writeJournal(platform::journalPath(folder, page, 101),
                                   leftBy(101, page, "newer")));
    // Checks the whole line, with the total fixed at 2 and only the place filled in. The time is
    // matched by its form, since it depends on when the test runs.
    const auto counted = [](int n) {
        return QRegularExpression(
            QStringLiteral("^控えは 2 件あり、これは新しい順で %1 件目 "
                           "\\(\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d の記録\\) です。"
                           "はいで復元すると、残りは次に開いたときに表示します。$")
                .arg(n));
    };

    // No to the newest brings up the next one, and Yes to that ends the asking.
    f.messages.answers.enqueue(AnswerNo);
    f.messages.answers.enqueue(AnswerYes);
    Form1& w = f.start(page);
    QCOMPARE(f.messages.asked.size(), 2);
    // The question, the page and the count. These journals carry no stamp of the page, so no line
    // says that it changed.
    QCOMPARE(f.messages.asked[0].text.split(QStringLiteral("\r\n")).size(), 3);
    QVERIFY(
        counted(1).match(f.messages.asked[0].text.split(QStringLiteral("\r\n")).last()).hasMatch());
    QVERIFY(
        counted(2).match(f.messages.asked[1].text.split(QStringLiteral("\r\n")).last()).hasMatch());
    QCOMPARE(w.Text1->text(), QStringLiteral("older"));

    // A second fixture has a folder of its own, so the answers given above have no effect on it.
    MainWindowFixture g; // Yes on the newest keeps the other
    g.writeFile("page.html", "on disk\r\n");
    const QString other = g.path("page.html");
    const QString otherFolder = g.path("state/marlune/");
    QVERIFY(platform::writeJournal(platform::journalPath(otherFolder, other, 100),
                                   leftBy(100, other, "older")));
    QTest::qWait(20);
    QVERIFY(platform::writeJournal(platform::journalPath(otherFolder, other, 101),
                                   leftBy(101, other, "newer")));
    g.messages.answers.enqueue(AnswerYes);
    Form1& again = g.start(other);
    QCOMPARE(g.messages.asked.size(), 1);
    QCOMPARE(again.Text1->text(), QStringLiteral("newer"));
    again.journal().waitForWrites();
    // The restored journal now belongs to this run, which is alive, so the search finds only the
    // one that was not chosen.
    const QList<platform::Journal> stay = platform::orphanJournals(otherFolder, other);
    QCOMPARE(stay.size(), 1);
    QCOMPARE(stay[0].body, QByteArray("older"));
}

// A page that cannot be read, as an in-place save cut short leaves it, with a journal of its
// text: the journal is offered, saying why, and Yes opens the page with that text.
void TestJournal::unreadablePageOffersItsJournal() {
    MainWindowFixture f;
    QByteArray torn = QByteArray("<p>old</p>\r\n").repeated(100);
    // The 1200 bytes of readable lines are followed by 200 NUL bytes, and these make the whole
    // page unreadable as text.
    torn += QByteArray(200, '\0'); // what a reservation grew it by
    f.writeFile("page.html", torn);
    const QString page = f.path("page.html");
    QVERIFY(platform::writeJournal(platform::journalPath(f.path("state/marlune/"), page, 100),
                                   leftBy(100, page, "<p>new</p>\r\n")));
    f.messages.answers.enqueue(AnswerYes);
    Form1& w = f.start(page);
    QCOMPARE(f.messages.asked.size(), 1);
    const QStringList lines = f.messages.asked[0].text.split(QStringLiteral("\r\n"));
    // The first two lines are those of any offer. The third gives the reason, of which only the
    // start and the mention of a byte position are checked.
    QCOMPARE(lines.mid(0, 2), question(page).split(QStringLiteral("\r\n")));
    QVERIFY2(lines.value(2).startsWith(QStringLiteral("このファイルは読めません: ")) &&
                 lines.value(2).contains(QStringLiteral("バイト目")),
             qPrintable(lines.value(2)));
    QCOMPARE(w.TextFileName, page);
    QCOMPARE(w.Text1->text(), QStringLiteral("<p>new</p>\r\n"));
    QCOMPARE(w.windowTitle(), QStringLiteral(" Marlune  *  page.html"));
    // The Yes has already settled that the journal's text replaces the torn file, so saving asks
    // nothing more.
    w.m_save_Click();
    QCOMPARE(f.messages.asked.size(), 1);
    QCOMPARE(f.readFile("page.html"), QByteArray("<p>new</p>\r\n"));
}

// A journal whose log starts from the page's file as it was, when that file has changed since
// and no copy of it was kept: nothing can be rebuilt, and the user decides whether it goes.
void TestJournal::journalOfAGoneBaseCannotBeRebuilt() {
    MainWindowFixture f;
    f.writeFile("page.html", "theirs\r\n");
    const QString page = f.path("page.html");
    platform::Journal left = leftBy(100, page, QByteArray());
    // The journal holds no text, only the size and hash of the file its log starts from: "mine\n"
    // has 5 bytes, and "typed" at 0 makes 10. The page on disk has 8 bytes and another hash, so
    // the edits have nothing to stand on, though the journal itself is sound.
    left.base = platform::Journal::Base::File;
    left.baseSize = 5;
    left.baseHash = platform::contentHash("mine\n");
    left.log = {{0, 0, "typed", 10}};
    const QString file = platform::journalPath(f.path("state/marlune/"), page, 100);
    QVERIFY(platform::writeJournal(file, left));
    // Both paths are put in by one call of arg, so a percent sign in the first cannot be taken for
    // the place of the second.
    const QString text =
        QStringLiteral("前回保存されなかった変更が残っていますが、元にしたファイルの内容がその後"
                       "変わったため、復元できません。\r\n%1\r\n控えのファイル: %2\r\n"
                       "この控えを削除しますか？")
            .arg(page, file);
    // The order matters: No must leave the file in place, or the second start would have nothing
    // to ask about. Either way the page opens as it is on disk, with no unsaved mark.
    for (const int answer : {AnswerNo, AnswerYes}) {
        f.messages.asked.clear();
        f.messages.answers.enqueue(answer);
        Form1& w = f.start(page);
        QCOMPARE(f.messages.asked.size(), 1);
        VERIFY_MESSAGE(f.messages.asked[0], text, QStringLiteral("確認"), IconWarning | YesNo);
        QCOMPARE(w.Text1->text(), QStringLiteral("theirs\r\n"));
        QCOMPARE(w.Status, QStringLiteral(" "));
        QCOMPARE(QFile::exists(file), answer == AnswerNo);
    }
}

// A start removes what the writes of runs that have ended left half done, and nothing of a run
// still at work.
void TestJournal::leftoversOfEndedRunsGo() {
    MainWindowFixture f;
    const QString folder = f.path("state/marlune/");
    QVERIFY(QDir().mkpath(folder));
    const qint64 me = platform::currentProcess().id;
    // The number before the ending, or before "-old", is the process id. 2147483646 is beyond any
    // id Linux gives out, so these writers count as ended.
    const QStringList ended{QStringLiteral("page.html-1a2b3c4d-2147483646-old.journal.new"),
                            QStringLiteral("page.html-1a2b3c4d-2147483646.journal.new"),
                            QStringLiteral("New File-0-2147483646.journal.new")};
    // The first has the id of this process, which is still running; the second ends in .new but is
    // not named like a journal. Neither may be touched.
    const QStringList kept{QStringLiteral("page.html-1a2b3c4d-%1-old.journal.new").arg(me),
                           QStringLiteral("notes.new")};
    for (const QString& name : ended + kept)
        f.writeFile("state/marlune/" + name, "Marlune journal 2\npage=");
    f.start();
    QStringList left = journalsIn(f);
    // Both lists are sorted, because the test is about which files stay and not about the order
    // they are listed in.
    left.sort();
    QStringList expected = kept;
    expected.sort();
    QCOMPARE(left, expected);
}

// Makes the application object that the windows need and runs the slots. The moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
