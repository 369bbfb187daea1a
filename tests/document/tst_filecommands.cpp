// New, Open, Save, Save As, the save question, and the file dialogs.
#include "document/ExpandShortPath.h"
#include "document/FileDialogs.h"
#include "editbox/EditBox.h"
#include "platform/SafeFile.h"
#include "platform/SafeFileFaults.h"
#include "support/MainWindowFixture.h"
#include "support/MessageChecks.h"
#include "support/PrivateEnvironment.h"

#include <QComboBox>
#include <QFileDialog>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::mb;

namespace {

// The command a row of a test table runs. New and Open go straight to the window's click handlers,
// while Close goes through the fixture's close(), whose result says whether the window really
// closed.
enum class Command { New, Open, Close };

// While it lives, a superuser test runs with the effective ids of "nobody", so that folder
// permissions hold; an ordinary user stays as it is.
class OrdinaryUser {
public:
    // The group is given up before the user, because a process that is no longer the superuser may
    // not change to another group. If the user cannot be switched after that, the group is put
    // back and ok() turns false. If even that fails, the run is aborted, since the later tests
    // would go on with the wrong group.
    OrdinaryUser() {
        if (::geteuid() != 0)
            return;
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::setegid(nobody->pw_gid) != 0)
            ok_ = false;
        else if (::seteuid(nobody->pw_uid) == 0)
            switched_ = true;
        else if (::setegid(0) == 0)
            ok_ = false;
        else
            qFatal("cannot return to the superuser's group");
    }
    // Undoes the switch in the opposite order: only once the user is the superuser again may the
    // group be set back to 0. Only the effective ids were changed, so the way back is open. Does
    // nothing when the constructor switched nothing.
    ~OrdinaryUser() {
        if (switched_ && (::seteuid(0) != 0 || ::setegid(0) != 0))
            qFatal("cannot return to the superuser");
    }
    // A copy would hand the superuser's rights back when it is destroyed, while the first object
    // is still meant to hold them off.
    OrdinaryUser(const OrdinaryUser&) = delete;
    OrdinaryUser& operator=(const OrdinaryUser&) = delete;

    bool ok() const { return ok_; }

private:
    // Stays true for an ordinary user, who needs no switch. It is false only when a superuser
    // could not become "nobody", and the caller must then skip its check.
    bool ok_ = true;
    bool switched_ = false;
};
// What saveQuestion checks after the command. Unchanged and KeptOpen make the same comparisons of
// text, name and status; for Close, the result of close() must also be true exactly when the row
// says Closed.
enum class Outcome { Cleared, Loaded, Unchanged, Closed, KeptOpen };

} // namespace

// QtTest can keep a type in a table column only when it is known as a metatype. The macro must
// stand outside any namespace, so it follows the unnamed one that holds the enums.
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Outcome)

class TestFileCommands : public QObject {
    Q_OBJECT
    // The real file dialog keeps its history in the config folder (QtProject.conf).
    const testsupport::PrivateEnvironment environment_;
private slots:
    // QtTest calls the private slots in the order of their declaration. A slot ending in _data is
    // not a test itself: it fills the table for the slot of the same name without that ending,
    // which then runs once for each row.
    void saveQuestion_data();
    void saveQuestion();
    void saveOnCleanNamedDocumentWritesAgain();
    void saveUnnamedRunsSaveAs();
    void saveFailureKeepsMark();
    void saveFailureNamesTheFileTried_data();
    void saveFailureNamesTheFileTried();
    void changedOnDiskAsksFirst_data();
    void changedOnDiskAsksFirst();
    void ownSavesAskNothing();
    void activationNoticesChange_data();
    void activationNoticesChange();
    void saveAfterFailedSaveAsksNothing();
    void killedInPlaceSaveIsOfferedBack();
    void startupPathFollowsLinksBeforeDotDot();
    void startupLinkLoopIsAReadFailure();
    void openFailureIsShown();
    void dialogsGetFiltersAndCurrentDirectory();
    void filterLists();
    void realDialogShowsFiltersExactly_data();
    void realDialogShowsFiltersExactly();
    void expandShortPath_data();
    void expandShortPath();
    void expandShortPathRelative();
    void yesWithFailedWriteStops_data();
    void yesWithFailedWriteStops();
};

// Each row: how the document starts, the command, the answer to the question (0: none is
// expected), what the save dialog returns, and what must follow.
void TestFileCommands::saveQuestion_data() {
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<Command>("command");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("saveAs"); // "" cancels the save dialog; "-" no dialog expected
    QTest::addColumn<int>("openDialog"); // 0: not shown, 1: cancelled, 2: returns other.html
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("pageWritten");

    // clean documents: no question
    QTest::newRow("new, clean") << true << false << Command::New << 0 << "-" << 0
                                << Outcome::Cleared << false;
    QTest::newRow("open, clean") << true << false << Command::Open << 0 << "-" << 2
                                 << Outcome::Loaded << false;
    QTest::newRow("close, clean") << true << false << Command::Close << 0 << "-" << 0
                                  << Outcome::Closed << false;
    // modified, unnamed, Yes
    QTest::newRow("new, unnamed, yes, saved") << false << true << Command::New << AnswerYes
                                              << "saved.html" << 0 << Outcome::Cleared << false;
    // An unnamed document has to pass through the save dialog, and cancelling that dialog stops
    // the whole command as Cancel on the question would. pageWritten is false in all the unnamed
    // rows, since page.html is not their document.
    QTest::newRow("new, unnamed, yes, dialog cancelled")
        << false << true << Command::New << AnswerYes << "" << 0 << Outcome::Unchanged << false;
    // This row needs two dialogs in one command: the save dialog returns saved.html, and then the
    // open dialog returns other.html.
    QTest::newRow("open, unnamed, yes, saved") << false << true << Command::Open << AnswerYes
                                               << "saved.html" << 2 << Outcome::Loaded << false;
    QTest::newRow("open, unnamed, yes, dialog cancelled")
        << false << true << Command::Open << AnswerYes << "" << 0 << Outcome::Unchanged << false;
    QTest::newRow("close, unnamed, yes, saved") << false << true << Command::Close << AnswerYes
                                                << "saved.html" << 0 << Outcome::Closed << false;
    QTest::newRow("close, unnamed, yes, dialog cancelled")
        << false << true << Command::Close << AnswerYes << "" << 0 << Outcome::KeptOpen << false;
    // modified, named, Yes: the file is written first
    QTest::newRow("new, named, yes")
        << true << true << Command::New << AnswerYes << "-" << 0 << Outcome::Cleared << true;
    QTest::newRow("open, named, yes")
        << true << true << Command::Open << AnswerYes << "-" << 2 << Outcome::Loaded << true;
    // The save comes before the open dialog, so cancelling that dialog does not take the write
    // back: page.html holds the typed text, while the window must look as it did before the
    // command.
    QTest::newRow("open, named, yes, open cancelled")
        << true << true << Command::Open << AnswerYes << "-" << 1 << Outcome::Unchanged << true;
    QTest::newRow("close, named, yes")
        << true << true << Command::Close << AnswerYes << "-" << 0 << Outcome::Closed << true;
    // No: changes are dropped once the command goes on
    QTest::newRow("new, no") << true << true << Command::New << AnswerNo << "-" << 0
                             << Outcome::Cleared << false;
    // No does not throw the text away at once. Until another file has really been chosen the typed
    // text and its mark stay, so a cancelled open dialog loses nothing.
    QTest::newRow("open, no, open cancelled")
        << true << true << Command::Open << AnswerNo << "-" << 1 << Outcome::Unchanged << false;
    QTest::newRow("close, no") << true << true << Command::Close << AnswerNo << "-" << 0
                               << Outcome::Closed << false;
    // Cancel: nothing happens
    QTest::newRow("new, cancel") << true << true << Command::New << AnswerCancel << "-" << 0
                                 << Outcome::Unchanged << false;
    QTest::newRow("open, cancel") << false << true << Command::Open << AnswerCancel << "-" << 0
                                  << Outcome::Unchanged << false;
}

void TestFileCommands::saveQuestion() {
    QFETCH(bool, named);
    QFETCH(bool, modified);
    QFETCH(Command, command);
    QFETCH(int, answer);
    QFETCH(QString, saveAs);
    QFETCH(int, openDialog);
    QFETCH(Outcome, outcome);
    QFETCH(bool, pageWritten);

    // Each row gets its own fixture, so files and queued answers do not carry over from one row to
    // the next. The files are written before the start because the window reads page.html while
    // starting.
    MainWindowFixture f;
    f.writeFile("page.html", "original\r\n");
    f.writeFile("other.html", "other\r\n");
    Form1& w = f.start(named ? f.path("page.html") : QString());
    if (modified)
        QTest::keyClicks(w.Text1, "typed ");
    // Taken after the typing, so this is also the text a save has to write: "typed original\r\n"
    // for page.html, and "typed " for an unnamed document.
    const QString textBefore = w.Text1->text();
    const QString nameBefore = w.TextFileName;
    const QString statusBefore = w.Status;

    // All answers are queued before the command runs, because the handlers ask their questions and
    // open their dialogs before they return.
    if (answer != 0)
        f.messages.answers.enqueue(answer);
    // An empty QString plays the part of a cancelled dialog. The save dialog's answer must be
    // queued before the open dialog's, as the answers are taken in the order the command asks for
    // them.
    if (saveAs != "-")
        f.dialogs.answers.enqueue(saveAs.isEmpty() ? QString() : f.path(saveAs));
    if (openDialog != 0)
        f.dialogs.answers.enqueue(openDialog == 2 ? f.path("other.html") : QString());

    bool closed = false;
    switch (command) {
    case Command::New:
        w.m_new_Click();
        break;
    case Command::Open:
        w.m_open_Click();
        break;
    case Command::Close:
        closed = f.close();
        break;
    }

    // The question, exactly when the document was modified.
    QCOMPARE(f.messages.asked.size(), answer != 0 ? 1 : 0);
    // A failed QCOMPARE leaves the test function at once, so when this point is reached with an
    // answer expected, asked[0] does exist.
    if (answer != 0) {
        // Closing asks Yes or No; New and Open can also be cancelled.
        VERIFY_MESSAGE(f.messages.asked[0],
                       QStringLiteral("テキストが変更されています\r\nセーブしますか？"),
                       QStringLiteral("確認"),
                       IconWarning + (command == Command::Close ? YesNo : YesNoCancel));
    }
    // An answer left in the queue means that a dialog the row counts on never came up, for example
    // when Open stopped after the save.
    QVERIFY2(f.dialogs.answers.isEmpty(), "a dialog that was expected was not shown");

    switch (outcome) {
    case Outcome::Cleared:
        QCOMPARE(w.Text1->text(), QString());
        QCOMPARE(w.TextFileName, QStringLiteral("New File"));
        QCOMPARE(w.Status, QStringLiteral(" "));
        // The title holds the status between two pairs of spaces: with the status " " that makes
        // five spaces before the name, and with "*" it reads " Marlune  *  page.html".
        QCOMPARE(w.windowTitle(), QStringLiteral(" Marlune     New File"));
        break;
    case Outcome::Loaded:
        QCOMPARE(w.Text1->text(), QStringLiteral("other\r\n"));
        QCOMPARE(w.TextFileName, f.path("other.html"));
        QCOMPARE(w.Status, QStringLiteral(" "));
        break;
    case Outcome::Unchanged:
    case Outcome::KeptOpen:
        QCOMPARE(w.Text1->text(), textBefore);
        QCOMPARE(w.TextFileName, nameBefore);
        QCOMPARE(w.Status, statusBefore);
        break;
    case Outcome::Closed:
        break;
    }
    if (command == Command::Close)
        QCOMPARE(closed, outcome == Outcome::Closed);

    // Checked in every row, so a write that should not have happened is noticed as well. The text
    // of page.html already ends with a line end, and the save adds none to it.
    QCOMPARE(f.readFile("page.html"),
             pageWritten ? textBefore.toUtf8() : QByteArray("original\r\n"));
    // The unnamed text "typed " has no line end, and the save adds one, so saved.html holds "typed
    // \r\n".
    if (!saveAs.isEmpty() && saveAs != "-")
        QCOMPARE(f.readFile(saveAs), textBefore.toUtf8() + "\r\n");
}

void TestFileCommands::saveOnCleanNamedDocumentWritesAgain() {
    MainWindowFixture f;
    // The missing line end is what makes the write visible: a save that skipped a clean document
    // would leave "abc" on disk, while a real one leaves "abc\r\n".
    f.writeFile("page.html", "abc");
    Form1& w = f.start(f.path("page.html"));
    w.m_save_Click();
    QCOMPARE(f.readFile("page.html"), QByteArray("abc\r\n"));
    QCOMPARE(w.Status, QStringLiteral(" "));
    QVERIFY(f.dialogs.asked.isEmpty());
    QVERIFY(f.messages.asked.isEmpty());
}

void TestFileCommands::saveUnnamedRunsSaveAs() {
    MainWindowFixture f;
    Form1& w = f.start();
    QTest::keyClicks(w.Text1, "x");
    // The chosen name has no dot, so Save As adds ".html" to it. The document's name, the title
    // and the file on disk must all agree on noext.html.
    f.dialogs.answers.enqueue(f.path("noext"));
    w.m_save_Click();
    QCOMPARE(f.dialogs.asked.size(), 1);
    QVERIFY(f.dialogs.asked[0].save);
    QCOMPARE(w.TextFileName, f.path("noext.html"));
    QCOMPARE(w.windowTitle(), QStringLiteral(" Marlune     noext.html"));
    QCOMPARE(f.readFile("noext.html"), QByteArray("x\r\n"));
}

void TestFileCommands::saveFailureKeepsMark() {
    MainWindowFixture f;
    Form1& w = f.start();
    QTest::keyClicks(w.Text1, "x");
    // Setting the name directly makes this a plain save to a named file and not a Save As. The
    // write fails because the folder does not exist, and the "*" must stay, as the text is still
    // unsaved.
    w.TextFileName = f.path("missing-folder/page.html");
    w.m_save_Click();
    QCOMPARE(w.Status, QStringLiteral("*"));
    QCOMPARE(f.messages.asked.size(), 1);
    QVERIFY(
        f.messages.asked[0].text.startsWith(QStringLiteral("ファイルを保存できませんでした\r\n")));
}

// The failure message names the file that could not be written: for Save As, the chosen path
// with the ".html" that was added to it.
void TestFileCommands::saveFailureNamesTheFileTried_data() {
    QTest::addColumn<bool>("saveAs");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("named");
    QTest::newRow("save") << false << "gone/page.html"
                          << "gone/page.html";
    QTest::newRow("save as, .html added") << true << "gone/page"
                                          << "gone/page.html";
    // A name that already has a dot in it is tried as it stands, so page.htm does not become
    // page.htm.html.
    QTest::newRow("save as, dot in the name") << true << "gone/page.htm"
                                              << "gone/page.htm";
}

void TestFileCommands::saveFailureNamesTheFileTried() {
    QFETCH(bool, saveAs);
    QFETCH(QString, given);
    QFETCH(QString, named);
    MainWindowFixture f;
    Form1& w = f.start();
    QTest::keyClicks(w.Text1, "x");
    // The temporary folder's own name may hold a dot: work relative to it.
    const QString before = QDir::currentPath();
    // The row's path is relative, so the current folder must be the temporary one for the whole
    // command, and the message can then be compared with the short name.
    QDir::setCurrent(f.home.path());
    if (saveAs) {
        f.dialogs.answers.enqueue(given);
        QVERIFY(!w.m_name_Click());
    } else {
        w.TextFileName = given;
        w.m_save_Click();
    }
    // The old folder is set again before the checks below, since a failing one returns at once and
    // would leave the later tests in this folder.
    QDir::setCurrent(before);
    QCOMPARE(f.messages.asked.size(), 1);
    const QString text = f.messages.asked[0].text;
    // The line break after the name is part of the check. Without it the text "gone/page.html"
    // would also pass for the expected "gone/page.htm", as the one begins with the other.
    QVERIFY2(text.startsWith(QStringLiteral("ファイルを保存できませんでした\r\n") + named + "\r\n"),
             qPrintable(text));
    QCOMPARE(w.Status, QStringLiteral("*"));
}

namespace {

// What another program does to the page between its opening and the save.
enum class OtherProgram { Nothing, Append, Replace, Delete, RenameOver, Touch, PutTimeBack };

} // namespace

// Before writing over the page it came from, the program looks at it again: when another
// program has changed, replaced or removed it, it asks, and No keeps both the file and the text.
void TestFileCommands::changedOnDiskAsksFirst_data() {
    QTest::addColumn<int>("other");  // OtherProgram
    QTest::addColumn<bool>("close"); // else Save
    QTest::addColumn<int>("answer"); // 0: no question expected
    // The column holds plain numbers because OtherProgram is not declared as a metatype as Command
    // and Outcome are; the test casts them back. The short names keep the rows readable.
    const int nothing = int(OtherProgram::Nothing);
    const int append = int(OtherProgram::Append);
    const int replace = int(OtherProgram::Replace);
    const int remove = int(OtherProgram::Delete);
    const int renameOver = int(OtherProgram::RenameOver);
    const int touch = int(OtherProgram::Touch);
    const int putTimeBack = int(OtherProgram::PutTimeBack);
    QTest::newRow("unchanged") << nothing << false << 0;
    QTest::newRow("append, no") << append << false << AnswerNo;
    QTest::newRow("append, yes") << append << false << AnswerYes;
    QTest::newRow("replace, no") << replace << false << AnswerNo;
    QTest::newRow("replace, yes") << replace << false << AnswerYes;
    QTest::newRow("delete, no") << remove << false << AnswerNo;
    QTest::newRow("delete, yes") << remove << false << AnswerYes;
    QTest::newRow("rename over it, no") << renameOver << false << AnswerNo;
    QTest::newRow("rename over it, yes") << renameOver << false << AnswerYes;
    // Neither the bytes nor the size nor the whole seconds differ here, so a comparison of times
    // that drops the fraction would miss the change.
    QTest::newRow("only the nanoseconds, no") << touch << false << AnswerNo;
    // Size and modification time are both as they were, so these two alone cannot tell that the
    // bytes differ. The system's own change time cannot be set back by utimensat, and the bytes
    // themselves differ too.
    QTest::newRow("same size, time put back (cp -p), no") << putTimeBack << false << AnswerNo;
    QTest::newRow("close, append, no") << append << true << AnswerNo;
    QTest::newRow("close, append, yes") << append << true << AnswerYes;
}

void TestFileCommands::changedOnDiskAsksFirst() {
    QFETCH(int, other);
    QFETCH(bool, close);
    QFETCH(int, answer);
    MainWindowFixture f;
    f.writeFile("page.html", "original\r\n");
    Form1& w = f.start(f.path("page.html"));
    QTest::keyClicks(w.Text1, "mine ");

    // What the page must still hold when the answer is No. Empty stands for a page that has been
    // removed.
    QByteArray theirs = "original\r\n";
    switch (OtherProgram(other)) {
    case OtherProgram::Nothing:
        break;
    case OtherProgram::Append: {
        // The file object ends with these braces, which flushes and closes it, so the added bytes
        // are on disk before the save looks at the page.
        QFile file(f.path("page.html"));
        QVERIFY(file.open(QIODevice::Append));
        file.write("added\r\n");
        theirs += "added\r\n";
        break;
    }
    case OtherProgram::Replace: // same size, written in place
        // "replaced\r\n" and "original\r\n" are both 10 bytes long, so the size gives nothing
        // away.
        theirs = "replaced\r\n";
        f.writeFile("page.html", theirs);
        break;
    case OtherProgram::Delete:
        QVERIFY(QFile::remove(f.path("page.html")));
        theirs.clear();
        break;
    case OtherProgram::RenameOver: // as editors save: a new file renamed over the old
        theirs = "original\r\n";   // the same bytes, another file
        f.writeFile("new.tmp", theirs);
        // The system call replaces an existing target in one step. QFile::rename would refuse,
        // because page.html is already there.
        QVERIFY(::rename(QFile::encodeName(f.path("new.tmp")).constData(),
                         QFile::encodeName(f.path("page.html")).constData()) == 0);
        break;
    case OtherProgram::Touch: {
        struct stat status;
        QVERIFY(::stat(QFile::encodeName(f.path("page.html")).constData(), &status) == 0);
        timespec times[2] = {status.st_atim, status.st_mtim};
        // The remainder keeps the value in the range the call accepts: after 999999999 comes 0, as
        // 1000000000 would be rejected. The seconds are left alone.
        times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(f.path("page.html")).constData(), times,
                            0) == 0);
        break;
    }
    case OtherProgram::PutTimeBack: { // as cp -p and touch -r leave it
        struct stat status;
        // The times must be read before the page is written; read afterwards, they would be the
        // new ones and nothing would be put back.
        QVERIFY(::stat(QFile::encodeName(f.path("page.html")).constData(), &status) == 0);
        theirs = "replaced\r\n";
        f.writeFile("page.html", theirs);
        const timespec times[2] = {status.st_atim, status.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(f.path("page.html")).constData(), times,
                            0) == 0);
        break;
    }
    }

    if (close) {
        // A close asks twice: first whether to save, and then, during that save, whether to
        // overwrite the other program's change. The answers are queued in that order.
        f.messages.answers.enqueue(AnswerYes); // the save question of the close
        if (answer != 0)
            f.messages.answers.enqueue(answer);
        // No to the overwrite question means the text was not saved, so the window must stay open.
        // With Yes the save goes through and the window closes.
        QCOMPARE(f.close(), answer != AnswerNo);
    } else {
        if (answer != 0)
            f.messages.answers.enqueue(answer);
        w.m_save_Click();
    }

    // The place of the overwrite question in the list. On a close asked[0] is the save question,
    // so "close, append, no" expects two messages and looks at asked[1]; a plain save expects one
    // and looks at asked[0].
    const int first = close ? 1 : 0;
    QCOMPARE(f.messages.asked.size(), first + (answer != 0 ? 1 : 0));
    if (answer != 0) {
        const AskedMessage& asked = f.messages.asked[first];
        QCOMPARE(
            asked.text,
            QStringLiteral("ファイルは他のプログラムによって変更されています。上書きしますか？"));
        QCOMPARE(asked.title, QStringLiteral("確認"));
        QCOMPARE(asked.flags, IconWarning + YesNo); // Escape cannot answer it
    }
    // True for Yes and also for 0, where nothing was changed and the save goes through without
    // asking.
    const bool written = answer != AnswerNo;
    if (written) {
        // Yes writes the editor's text over whatever is there: the other program's "added" line is
        // gone, and a page that was deleted exists again.
        QCOMPARE(f.readFile("page.html"), QByteArray("mine original\r\n"));
    } else {
        // After No a deleted page must still be missing: the save may not create it before it has
        // its answer.
        QCOMPARE(QFile::exists(f.path("page.html")), !theirs.isEmpty());
        if (!theirs.isEmpty())
            QCOMPARE(f.readFile("page.html"), theirs);
        QCOMPARE(w.Text1->text(), QStringLiteral("mine original\r\n"));
        QCOMPARE(w.Status, QStringLiteral("*"));
    }
}

void TestFileCommands::activationNoticesChange_data() {
    QTest::addColumn<int>("other");  // OtherProgram
    QTest::addColumn<bool>("typed"); // the page was modified before
    QTest::addColumn<int>("answer"); // 0: no question expected
    QTest::newRow("unchanged") << int(OtherProgram::Nothing) << false << 0;
    QTest::newRow("changed, yes") << int(OtherProgram::Replace) << false << AnswerYes;
    QTest::newRow("changed, no") << int(OtherProgram::Replace) << false << AnswerNo;
    QTest::newRow("changed, typed, yes") << int(OtherProgram::Append) << true << AnswerYes;
    // The new file holds the same bytes as the old one, and the question is still expected:
    // another file in the page's place counts as a change.
    QTest::newRow("replaced by a rename, no") << int(OtherProgram::RenameOver) << true << AnswerNo;
    // There is nothing to read again from a page that is gone, so no question is asked, and the
    // mark alone shows that the text is no longer on disk.
    QTest::newRow("deleted") << int(OtherProgram::Delete) << false << 0;
}

// Back from another program that changed the page on disk, the window asks to read it again:
// Yes reads it, the editor's text kept as the undo; No keeps the text, asks no more about that
// change, and the next save asks before it overwrites. A page removed is marked modified.
void TestFileCommands::activationNoticesChange() {
    QFETCH(int, other);
    QFETCH(bool, typed);
    QFETCH(int, answer);
    MainWindowFixture f;
    f.writeFile("page.html", "original\r\n");
    Form1& w = f.start(f.path("page.html"));
    // Events still waiting from the start are handled before the page is changed. Otherwise a late
    // one could find the change before the answer is queued.
    QCoreApplication::processEvents(); // the activation of the start
    if (typed)
        QTest::keyClicks(w.Text1, "mine ");
    const QString before = w.Text1->text();
    QByteArray theirs = "original\r\n";
    if (OtherProgram(other) == OtherProgram::Replace) {
        theirs = "replaced\r\n";
        f.writeFile("page.html", theirs);
    } else if (OtherProgram(other) == OtherProgram::Append) {
        theirs += "added\r\n";
        f.writeFile("page.html", theirs);
    } else if (OtherProgram(other) == OtherProgram::RenameOver) {
        f.writeFile("new.tmp", theirs);
        QVERIFY(::rename(QFile::encodeName(f.path("new.tmp")).constData(),
                         QFile::encodeName(f.path("page.html")).constData()) == 0);
    } else if (OtherProgram(other) == OtherProgram::Delete) {
        QVERIFY(QFile::remove(f.path("page.html")));
    }
    // The event is sent straight to the window, so the test needs no real switch between programs.
    // Handling the waiting events afterwards covers work that the window may have put off.
    const auto activate = [&] {
        QEvent activation(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&w, &activation);
        QCoreApplication::processEvents();
    };
    if (answer != 0)
        f.messages.answers.enqueue(answer);
    activate();

    QCOMPARE(f.messages.asked.size(), answer != 0 ? 1 : 0);
    if (answer != 0)
        VERIFY_MESSAGE(
            f.messages.asked[0],
            QStringLiteral(
                "ファイルは他のプログラムによって変更されています。読み込み直しますか？"),
            QStringLiteral("確認"), IconWarning + YesNo);
    if (OtherProgram(other) == OtherProgram::Delete) {
        QCOMPARE(w.Status, QStringLiteral("*"));
        QCOMPARE(w.windowTitle(), QStringLiteral(" Marlune  *  page.html"));
        QCOMPARE(w.Text1->text(), before);
        return;
    }
    // In the row "changed, typed, yes" the editor first shows "original\r\nadded\r\n". The undo
    // then brings back "mine original\r\n" with its mark, and the save writes that over the other
    // program's version.
    if (answer == AnswerYes) {
        QCOMPARE(w.Text1->text(), QString::fromUtf8(theirs));
        QCOMPARE(w.Status, QStringLiteral(" "));
        w.m_moto_Click(); // the undo gives the editor's text back
        QCOMPARE(w.Text1->text(), before);
        QCOMPARE(w.Status, QStringLiteral("*"));
        w.m_save_Click(); // the file read is the one a save may overwrite
        // Still only the question of the activation. Having read the changed page, the program
        // takes that version as the one it knows, so the save finds no foreign change.
        QCOMPARE(f.messages.asked.size(), 1);
        QCOMPARE(f.readFile("page.html"), before.toUtf8());
        return;
    }
    QCOMPARE(w.Text1->text(), before);
    // No leaves the mark as it was: a document that was not modified stays unmarked, even though
    // the page on disk now differs from the text.
    QCOMPARE(w.Status, typed ? QStringLiteral("*") : QStringLiteral(" "));
    activate(); // the same change is not asked about again
    QCOMPARE(f.messages.asked.size(), answer != 0 ? 1 : 0);
    if (answer == AnswerNo) {
        // Having said No to reading the page again is not leave to overwrite it. The save must ask
        // its own question, and a No there leaves the other program's bytes on disk.
        f.messages.answers.enqueue(AnswerNo);
        w.m_save_Click();
        QCOMPARE(f.messages.asked.size(), 2);
        QCOMPARE(
            f.messages.asked[1].text,
            QStringLiteral("ファイルは他のプログラムによって変更されています。上書きしますか？"));
        QCOMPARE(f.readFile("page.html"), theirs);
        // A later change is asked about again.
        f.writeFile("page.html", "third\r\n");
        f.messages.answers.enqueue(AnswerNo);
        activate();
        // One question from the first activation, one from the save and one from this activation.
        // The silence after a No covers only the change it was given for, not the next one.
        QCOMPARE(f.messages.asked.size(), 3);
    }
}

// The program's own writes are no change by another program: save after save, Save As over the
// page and the save question ask nothing more.
void TestFileCommands::ownSavesAskNothing() {
    // The digits gather in front of the "a": the page becomes "1a\r\n", "12a\r\n", "123a\r\n" and
    // last "1234a\r\n". Each way of saving must renew what the program remembers of the file, or
    // the next one would ask about its own write.
    MainWindowFixture f;
    f.writeFile("page.html", "a\r\n");
    Form1& w = f.start(f.path("page.html"));
    QTest::keyClicks(w.Text1, "1");
    w.m_save_Click();
    QTest::keyClicks(w.Text1, "2");
    w.m_save_Click();
    QTest::keyClicks(w.Text1, "3");
    f.dialogs.answers.enqueue(f.path("page.html"));
    QVERIFY(w.m_name_Click());
    QTest::keyClicks(w.Text1, "4");
    // The only answer queued is for New's save question. If an earlier save had been taken for
    // another program's, the count below would be higher than 1.
    f.messages.answers.enqueue(AnswerYes);
    w.m_new_Click();
    QCOMPARE(f.messages.asked.size(), 1); // the save question only
    QCOMPARE(f.readFile("page.html"), QByteArray("1234a\r\n"));
}

// A failed save that put the old bytes back has touched the file too: the next save does not
// take that for another program's change.
void TestFileCommands::saveAfterFailedSaveAsksNothing() {
    MainWindowFixture f;
    f.writeFile("page.html", "a\r\n");
    // A second name sends the save in place, where a failure writes the old bytes back.
    QVERIFY(::link(QFile::encodeName(f.path("page.html")).constData(),
                   QFile::encodeName(f.path("other.html")).constData()) == 0);
    Form1& w = f.start(f.path("page.html"));
    QTest::keyClicks(w.Text1, "1");
    // The function is called with the step that is about to run and returns the error to report
    // for it, or 0 to let it go on. Here only the write of the data fails.
    platform::setWriteFault(
        [](platform::WriteStep step) { return step == platform::WriteStep::Write ? EIO : 0; });
    w.m_save_Click();
    // The fault is set for the whole process, so it is cleared before any check can leave the
    // test; otherwise this test's second save and the later tests would fail too.
    platform::setWriteFault(nullptr);
    QCOMPARE(f.messages.asked.size(), 1); // the failure
    QCOMPARE(f.readFile("page.html"), QByteArray("a\r\n"));
    w.m_save_Click();
    // The count is still 1, the failure message from before: the second save has asked nothing and
    // reported nothing.
    QCOMPARE(f.messages.asked.size(), 1);
    QCOMPARE(f.readFile("page.html"), QByteArray("1a\r\n"));
    QCOMPARE(w.Status, QStringLiteral(" "));
}

// "link/../x.html" is the x.html the system finds (beside the link's target), as cat reads it;
// the relative name is made absolute at start, since the file dialogs move the current folder.
// A save killed while it wrote a page in place leaves the page torn, and the copy of its old
// bytes: the next start on the page offers the old text back.
void TestFileCommands::killedInPlaceSaveIsOfferedBack() {
    MainWindowFixture f;
    const QByteArray old = QByteArray("<p>old line</p>\r\n").repeated(100);
    f.writeFile("page.html", old);
    // A second name sends the save in place.
    QVERIFY(::link(QFile::encodeName(f.path("page.html")).constData(),
                   QFile::encodeName(f.path("other.html")).constData()) == 0);
    // The save runs in a child process, because SIGKILL ends the process at once, with no chance
    // to tidy up. The test itself lives on and plays the next start of the program.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Set in the child only. The parent has its own copy of the memory, so its save further
        // down runs without the fault.
        platform::setWriteFault([](platform::WriteStep step) {
            if (step == platform::WriteStep::Truncate)
                ::kill(::getpid(), SIGKILL);
            return 0;
        });
        platform::writeFileSafely(f.path("page.html"), "new");
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // If the save never came to the truncate step, the child would leave by _exit(0), and this
    // check would fail instead of letting the test go on with a page that was never torn.
    QVERIFY(WIFSIGNALED(status));
    QVERIFY(f.readFile("page.html") != old);

    // The question comes while the window starts, so its answer must be waiting before start() is
    // called.
    f.messages.answers.enqueue(AnswerYes);
    Form1& w = f.start(f.path("page.html"));
    QCOMPARE(f.messages.asked.size(), 1);
    VERIFY_MESSAGE(f.messages.asked[0],
                   QStringLiteral("前回保存されなかった変更が残っています。復元しますか？\r\n") +
                       f.path("page.html") +
                       QStringLiteral("\r\nこれは、上書き保存を始める前のファイルの内容です。"),
                   QStringLiteral("確認"), IconWarning | YesNo);
    QCOMPARE(w.Text1->text(), QString::fromLatin1(old));
    QCOMPARE(w.Status, QStringLiteral("*"));
    w.m_save_Click();
    QCOMPARE(f.readFile("page.html"), old);
    // Both names still lead to the same file, so the save in place has mended the second name too.
    // Had the page been replaced by a new file, other.html would still hold the torn bytes.
    QCOMPARE(f.readFile("other.html"), old);
}

void TestFileCommands::startupPathFollowsLinksBeforeDotDot() {
    MainWindowFixture f;
    QVERIFY(QDir(f.home.path()).mkpath("docs") && QDir(f.home.path()).mkpath("other/deep"));
    f.writeFile("docs/x.html", "beside the link\r\n");
    f.writeFile("other/x.html", "beside the target\r\n");
    // docs/link leads to other/deep, so the system takes "link/.." as other and finds
    // other/x.html. Shortening the path as mere text would drop "link/.." and give docs/x.html.
    QVERIFY(QFile::link("../other/deep", f.path("docs/link")));
    const QString current = QDir::currentPath();
    QVERIFY(QDir::setCurrent(f.path("docs")));
    Form1& w = f.start("link/../x.html");
    // The folder is moved back before the save, so the save reaches the right file only if the
    // name was made absolute during the start.
    QVERIFY(QDir::setCurrent(current));
    QCOMPARE(w.Text1->text(), QStringLiteral("beside the target\r\n"));
    QCOMPARE(w.TextFileName, f.path("other/x.html"));
    QTest::keyClicks(w.Text1, "1");
    w.m_save_Click();
    QCOMPARE(f.readFile("other/x.html"), QByteArray("1beside the target\r\n"));
    QCOMPARE(f.readFile("docs/x.html"), QByteArray("beside the link\r\n"));
}

void TestFileCommands::startupLinkLoopIsAReadFailure() {
    MainWindowFixture f;
    // The two links point at each other, so following them never reaches a file. The program must
    // give up with a message that names the path it was given.
    QVERIFY(QFile::link(f.path("b.html"), f.path("a.html")));
    QVERIFY(QFile::link(f.path("a.html"), f.path("b.html")));
    Form1& w = f.start(f.path("a.html"));
    QCOMPARE(f.messages.asked.size(), 1);
    QVERIFY(f.messages.asked[0].text.startsWith(QStringLiteral("ファイルを開けませんでした\r\n") +
                                                f.path("a.html")));
    QVERIFY(w.TextFileName != f.path("a.html")); // a save cannot go there unasked
}

void TestFileCommands::openFailureIsShown() {
    MainWindowFixture f;
    // The file is there and can be read, but its bytes are not valid UTF-8. So the failure comes
    // from its contents and not from a missing file, and the document keeps its old name.
    f.writeFile("bad.html", "\xff\xff");
    Form1& w = f.start();
    f.dialogs.answers.enqueue(f.path("bad.html"));
    w.m_open_Click();
    QCOMPARE(f.messages.asked.size(), 1);
    QVERIFY(f.messages.asked[0].text.startsWith(QStringLiteral("ファイルを開けませんでした\r\n") +
                                                f.path("bad.html")));
    QCOMPARE(w.TextFileName, QStringLiteral("New File"));
}

void TestFileCommands::dialogsGetFiltersAndCurrentDirectory() {
    MainWindowFixture f;
    Form1& w = f.start();
    const QString before = QDir::currentPath();
    QDir::setCurrent(f.home.path());
    w.m_open_Click();
    w.m_name_Click();
    QDir::setCurrent(before);
    QCOMPARE(f.dialogs.asked.size(), 2);
    QVERIFY(!f.dialogs.asked[0].save);
    // The labels are compared letter by letter, half-width characters included. Open and Save name
    // the two endings in opposite order, so one text cannot serve for both.
    QCOMPARE(f.dialogs.asked[0].filters.first().description,
             QStringLiteral("HTMLﾌｧｲﾙ(*.html *.htm)"));
    QVERIFY(f.dialogs.asked[1].save);
    QCOMPARE(f.dialogs.asked[1].filters.first().description,
             QStringLiteral("HTMLﾌｧｲﾙ(*.htm *.html)"));
    // Both sides are resolved first, because the temporary folder may be reached through a link
    // and the same folder would then have two spellings.
    QCOMPARE(QDir(f.dialogs.asked[0].initialDir).canonicalPath(),
             QDir(f.home.path()).canonicalPath());
    QCOMPARE(QDir(f.dialogs.asked[1].initialDir).canonicalPath(),
             QDir(f.home.path()).canonicalPath());
}

void TestFileCommands::filterLists() {
    const QList<platform::FileFilter> open = openFilterList();
    const QList<platform::FileFilter> save = saveFilterList();
    QCOMPARE(open.size(), 2);
    QCOMPARE(save.size(), 2);
    // One pattern covers both endings, since the last star also matches nothing: it takes page.htm
    // as well as page.html.
    QCOMPARE(open[0].pattern, QStringLiteral("*.htm*"));
    QCOMPARE(open[1].description, QStringLiteral("全てのﾌｧｲﾙ(*.*)"));
    QCOMPARE(open[1].pattern, QStringLiteral("*.*"));
    QCOMPARE(save[0].pattern, QStringLiteral("*.htm*"));
    QCOMPARE(save[1].description, QStringLiteral("全てのﾌｧｲﾙ(*.*)"));
}

void TestFileCommands::realDialogShowsFiltersExactly_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("open") << false;
    QTest::newRow("save") << true;
}

// The real dialog, inspected while it is open and then cancelled.
void TestFileCommands::realDialogShowsFiltersExactly() {
    QFETCH(bool, save);
    QTemporaryDir dir;
    QFile(dir.filePath("a.html")).open(QIODevice::WriteOnly);
    QStringList shown;
    QFileDialog::Options options;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QString directory;
    bool found = false;
    // The timer must be set before the dialog is opened, since that call returns only when the
    // dialog is closed; the function runs inside the dialog's own event loop. It may hold the
    // locals by reference because they outlive that call.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            // Never leave the dialog waiting: close whatever is open; the test then fails.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(top); d && d->isVisible())
                    d->reject();
            return;
        }
        found = true;
        // The list is looked up by the name it has in Qt's own dialog. If it is not found, shown
        // stays empty and the comparison of the labels fails.
        if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
            for (int i = 0; i < combo->count(); ++i)
                shown << combo->itemText(i);
        options = dialog->options();
        mode = dialog->fileMode();
        directory = dialog->directory().absolutePath();
        // Comes last, after everything has been read from the dialog. Rejecting it ends the
        // waiting call, which then returns an empty string.
        dialog->reject();
    });
    platform::QtFileDialog dialogs;
    const QString result = save ? dialogs.getSaveFileName(nullptr, saveFilterList(), dir.path())
                                : dialogs.getOpenFileName(nullptr, openFilterList(), dir.path());
    // Checked first, because without a dialog the other values are only the ones they were set to
    // at the start, and their comparisons would mislead.
    QVERIFY2(found, "the dialog was not the active modal window");
    QCOMPARE(result, QString());
    const QList<platform::FileFilter> filters = save ? saveFilterList() : openFilterList();
    QCOMPARE(shown, QStringList({filters[0].description, filters[1].description}));
    // Expected for Open as well as Save: the dialog itself asks no question about a file that
    // already exists.
    QVERIFY(options.testFlag(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(mode, save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QCOMPARE(directory, QDir(dir.path()).absolutePath());
}

void TestFileCommands::expandShortPath_data() {
    QTest::addColumn<QString>("given");    // relative to the tree
    QTest::addColumn<QString>("expected"); // "" when the expansion fails
    // Each part is looked up in the folder before it: PROGRA~1 gives "Program Files", and in there
    // INDEX~1.HTM gives index.html. The name "index" is short enough, but its four-letter ending
    // is not, so it has a short form as well.
    QTest::newRow("short folder and file") << "PROGRA~1/INDEX~1.HTM"
                                           << "Program Files/index.html";
    // Case is ignored in the search, and the result takes the spelling found on disk.
    QTest::newRow("long names, other case") << "program files/INDEX.HTML"
                                            << "Program Files/index.html";
    // A tilde alone does not make a short name: a part that exists under just this name is kept.
    QTest::newRow("tilde in a long name") << "a~b/x~y.htm"
                                          << "a~b/x~y.htm";
    QTest::newRow("folder itself") << "PROGRA~1"
                                   << "Program Files";
    QTest::newRow("missing file") << "PROGRA~1/NOPE~1.HTM"
                                  << "";
    // A part that is not there must not be left out: the rest would name another file.
    QTest::newRow("missing folder part") << "NOPE~1/PROGRA~1/INDEX~1.HTM"
                                         << "";
    QTest::newRow("file as a folder part") << "PROGRA~1/INDEX~1.HTM/INDEX~1.HTM"
                                           << "";
    // Locked can be passed through but not listed: nothing below it can be looked up.
    QTest::newRow("unlistable folder part") << "Locked/PROGRA~1/INDEX~1.HTM"
                                            << "";
}

void TestFileCommands::expandShortPath() {
    QFETCH(QString, given);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("Program Files");
    QDir(dir.path()).mkpath("a~b");
    QFile(dir.filePath("Program Files/index.html")).open(QIODevice::WriteOnly);
    QFile(dir.filePath("a~b/x~y.htm")).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkpath("Locked/Program Files");
    QFile(dir.filePath("Locked/Program Files/index.html")).open(QIODevice::WriteOnly);
    // A QTemporaryDir is open to its owner only. The others need to list and enter it, or "nobody"
    // could not look up anything in the tree and every row would fail for the superuser.
    QVERIFY(QFile::setPermissions(
        dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    // Everyone may enter the folder, but nobody may list it, the owner included, so the row works
    // the same when an ordinary user runs the test.
    QVERIFY(QFile::setPermissions(dir.filePath("Locked"), QFile::WriteOwner | QFile::ExeOwner |
                                                              QFile::ExeGroup | QFile::ExeOther));
    const QString root = QDir(dir.path()).canonicalPath();
    // Declared outside the block, so that the result outlives the switch of user and the checks
    // and the clean-up run with the old rights again.
    std::optional<QString> result;
    {
        // The superuser lists any folder: look up as an ordinary user.
        const OrdinaryUser user;
        // QSKIP returns from the function, and the destructor of user still runs on the way out.
        if (!user.ok())
            QSKIP("cannot run as an ordinary user");
        result = ExpandShortPath(root + '/' + given);
    }
    // The owner gets the right to list the folder back, without which the temporary tree could not
    // be removed. This stands before the checks because a failing one returns at once.
    QFile::setPermissions(dir.filePath("Locked"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A failed expansion must give no value at all; an empty string in the result would count as a
    // value and fail here.
    if (expected.isEmpty()) {
        QVERIFY(!result);
    } else {
        QVERIFY(result);
        QCOMPARE(*result, root + '/' + expected);
    }
}

void TestFileCommands::expandShortPathRelative() {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("Program Files");
    QFile(dir.filePath("Program Files/index.html")).open(QIODevice::WriteOnly);
    const QString before = QDir::currentPath();
    // The path starts with "..", so it has a meaning only from inside "Program Files". The result
    // must be absolute, with the ".." gone and both short names written out.
    QVERIFY(QDir::setCurrent(dir.filePath("Program Files")));
    const std::optional<QString> result = ExpandShortPath("../PROGRA~1/INDEX~1.HTM");
    // Set back before the checks, since the folder is deleted when the test returns, whether it
    // passes or not.
    QDir::setCurrent(before);
    QVERIFY(result);
    QCOMPARE(*result, QDir(dir.path()).canonicalPath() + "/Program Files/index.html");
}

// A Yes whose save fails stops New and Open as a Cancel does: nothing is cleared, no dialog.
void TestFileCommands::yesWithFailedWriteStops_data() {
    QTest::addColumn<Command>("command");
    QTest::newRow("new") << Command::New;
    QTest::newRow("open") << Command::Open;
}

void TestFileCommands::yesWithFailedWriteStops() {
    QFETCH(Command, command);
    MainWindowFixture f;
    f.writeFile("page.html", "original\r\n");
    Form1& w = f.start(f.path("page.html"));
    QTest::keyClicks(w.Text1, "typed ");
    // Only the name is changed after the page has been read, so the save has text to write but no
    // folder to put it in.
    w.TextFileName = f.path("gone/page.html"); // its folder does not exist
    f.messages.answers.enqueue(AnswerYes);
    if (command == Command::New)
        w.m_new_Click();
    else
        w.m_open_Click();
    // The save question comes first and the failure message second. The handler must see that the
    // save did not succeed even though the answer was Yes.
    QCOMPARE(f.messages.asked.size(), 2);
    QVERIFY(f.messages.asked[1].text.startsWith(QStringLiteral("ファイルを保存できませんでした")));
    // For Open this shows that the command stopped before its file dialog; going on would have put
    // the unsaved text at risk.
    QVERIFY(f.dialogs.asked.isEmpty());
    QCOMPARE(w.Text1->text(), QStringLiteral("typed original\r\n"));
    QCOMPARE(w.Status, QStringLiteral("*"));
    QCOMPARE(w.TextFileName, f.path("gone/page.html"));
}

// Makes the main function, with the application object the widgets need, and runs the slots of the
// class. The class is declared in a source file, so the code moc makes for it has to be included
// below.
QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
