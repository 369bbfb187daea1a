/*
 * Runs the platform library's reading, saving, appending, stamping and copy-restoring calls on
 * real files and checks what is left on disk. Each test row gets new temporary folders from
 * init(), sets up files, makes the call, then compares content, mode, owner, folder entries and
 * often the inode number, which tells a replaced file (new inode) from one written in place (same
 * inode). Slots ending in _data fill the table that the slot of the same name fetches. Guard
 * objects change process-wide state such as effective ids, the file size limit and the write fault
 * hook, so their scope and their order of construction matter.
 */
#include "platform/FileStamp.h"
#include "platform/SafeFile.h"
#include "platform/SafeFileCopy.h"
#include "platform/SafeFileFaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using platform::IoResult;
using platform::WriteStep;

// Qt's meta-type system has to know the enum, because the test tables store WriteStep columns and
// QFETCH takes them out by type. The macro has to stand at global scope, so it comes before the
// unnamed namespace.
Q_DECLARE_METATYPE(WriteStep)

namespace {

// Expected messages are built from the error number at run time, so no test holds a message text
// that would change with the locale.
QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The array returned is a temporary, so its constData() is valid only to the end of the full
// expression. Callers therefore use it directly inside the system call.
QByteArray local(const QString& path) {
    return QFile::encodeName(path);
}

// Uses lstat, so a symbolic link is described itself and not its target. When the call fails the
// struct stays zeroed: a missing file shows mode 0 and inode 0, and S_ISREG is false for it.
struct stat statusOf(const QString& path) {
    struct stat status {};
    ::lstat(local(path).constData(), &status);
    return status;
}

// Keeps the permission bits with the set-id and sticky bits and drops the file type: an st_mode of
// 0100640 gives 0640.
mode_t modeOf(const QString& path) {
    return statusOf(path).st_mode & 07777;
}

// A file that cannot be opened gives a marker and not an empty array; otherwise it would pass for
// an emptied file where a row expects empty content.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// An existing file is cut and written again under the same inode. The mode is set by chmod
// afterwards, so the umask has no part in it, and a file can end up read-only although it was just
// written.
bool makeFile(const QString& path, const QByteArray& content, mode_t mode) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    // Closing flushes QFile's buffer, so the bytes are in the file before its mode changes and
    // before a test looks at it.
    file.close();
    return ::chmod(local(path).constData(), mode) == 0;
}

// Hidden and System are asked for so that a leftover dot file, a device node or a dangling link
// shows up too. Sorting makes the result comparable with a literal list.
QStringList entriesOf(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Runs the rest of a test as an ordinary user, so that permissions are enforced even when the
// tests run as root: the folder tree is handed to "nobody" and the effective ids switched.
class Unprivileged {
public:
    // `keep`: entries of the tree that stay the superuser's.
    explicit Unprivileged(const QString& tree, const QStringList& keep = {}) {
        // An ordinary user already has permissions enforced, so nothing is handed over or
        // switched, `keep` plays no part, and the destructor has nothing to undo.
        if (::geteuid() != 0) {
            ok_ = true;
            return;
        }
        // When the user database has no "nobody" entry, 65534 is used for both ids; nobodyUid()
        // and nobodyGid() fall back in the same way, so they name the same user.
        const passwd* nobody = ::getpwnam("nobody");
        const uid_t uid = nobody ? nobody->pw_uid : 65534;
        const gid_t gid = nobody ? nobody->pw_gid : 65534;
        // The iterator below yields only what is inside the tree, so the top folder is handed over
        // on its own. lchown changes a link itself and leaves its target, which may lie elsewhere,
        // alone.
        bool handedOver = ::lchown(local(tree).constData(), uid, gid) == 0;
        QDirIterator it(tree, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        // This handles the entries that exist now. A test therefore has to finish its setup before
        // it constructs the guard.
        while (it.hasNext()) {
            const QString entry = it.next();
            // The call stands before `&& handedOver`, so it is made for the remaining entries even
            // after one has failed; the other way round, the first failure would skip the rest.
            if (!keep.contains(entry))
                handedOver = ::lchown(local(entry).constData(), uid, gid) == 0 && handedOver;
        }
        // The group has to change first: once the effective user is no longer the superuser,
        // switching to a foreign group is refused. Supplementary groups are left as they are,
        // which othersFileKeepsOwnerAndGroup() relies on.
        if (!handedOver || ::setegid(gid) != 0)
            return;
        // At this point the group is already switched but `switched_` is still false, so the
        // destructor would not undo it. It is put back here, and the program stops if that fails.
        if (::seteuid(uid) != 0) {
            if (::setegid(0) != 0)
                qFatal("cannot return to the superuser's group");
            return;
        }
        // Set before the access check, so that the destructor switches back even when `ok_` ends
        // up false. The check passes AT_EACCESS because a plain access check would go by the real
        // ids, which have not changed.
        switched_ = true;
        // The temporary folder's parents must let that user through.
        ok_ = ::faccessat(AT_FDCWD, local(tree).constData(), X_OK, AT_EACCESS) == 0;
    }
    // Only the effective ids were switched, so the process may take the superuser's back. If that
    // fails the program ends, since the tests after this one would run with the wrong rights.
    ~Unprivileged() {
        if (switched_) {
            if (::seteuid(0) != 0 || ::setegid(0) != 0)
                qFatal("cannot return to the superuser");
        }
    }
    // A copy would switch the ids back when the first of the two dies, while the other still
    // counts on them.
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // False when the tree could not be handed over, the ids not switched, or the folder not
    // reached by that user. The tests then skip, because the machine and not the library is the
    // cause.
    bool ok() const { return ok_; }

private:
    // Starts false, so each early return in the constructor that does not set it reports failure.
    bool ok_ = false;
    // True only after both ids have been switched; it alone decides whether the destructor acts.
    bool switched_ = false;
};

// Files may not grow beyond `bytes` while it lives: writes past it fail with EFBIG, as they
// would on a full disk. SIGXFSZ is ignored for the whole test program.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so a test log written to a file would hit it as well.
    // Tests keep the guard in a small block around the one call they examine.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Copying the saved limits keeps the hard limit as it was. Only the soft one is lowered,
        // so the destructor may raise it again without privilege.
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const { return ok_; }

private:
    // The limits found at construction, given back unchanged by the destructor.
    rlimit saved_{};
    bool ok_ = false;
};

// Every extended attribute of the file (its access list among them), by name.
QMap<QByteArray, QByteArray> attributesOf(const QString& path) {
    // The "l" calls below read a link's own attributes and do not follow it. When the list cannot
    // be read the map is empty, as it is for a file without attributes.
    QMap<QByteArray, QByteArray> attributes;
    // Linux allows at most 65536 bytes for a list of names and the same for one value, so buffers
    // of this size need no second call to ask for the length.
    QByteArray names(65536, '\0');
    const ssize_t size = ::llistxattr(local(path).constData(), names.data(), size_t(names.size()));
    if (size < 0)
        return attributes;
    names.resize(size);
    // The kernel ends each name with a NUL: "user.a\0user.b\0" splits into "user.a", "user.b" and
    // an empty last part, which is passed over.
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value(65536, '\0');
        const ssize_t n = ::lgetxattr(local(path).constData(), name.constData(), value.data(),
                                      size_t(value.size()));
        // An attribute whose value cannot be read is still entered, with an empty value, so that
        // its name takes part in the comparison.
        value.resize(n < 0 ? 0 : n);
        attributes.insert(name, value);
    }
    return attributes;
}

// Runs a tool of the acl package; false when it is missing or fails.
bool runTool(const QString& tool, const QStringList& arguments) {
    // Looking for the program first separates a machine without the tool from a failing start. The
    // run below waits for the tool to end; a crash or failed start gives a negative code and so
    // counts as failure.
    if (QStandardPaths::findExecutable(tool).isEmpty())
        return false;
    return QProcess::execute(tool, arguments) == 0;
}

// Whether the folder's file system makes files without a name (O_TMPFILE).
bool takesUnnamedFiles(const QString& folder) {
    // Support depends on the file system, so the very folder the test uses is tried. The file
    // opened here never gets a name and is gone once closed, so the probe leaves no entry behind.
    const int fd = ::open(local(folder).constData(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// While it lives, the first time each given step of a file write comes, it fails with the
// given error number.
class WriteFaults {
public:
    // The map holds one error number for each step that is to fail; steps not in it run normally.
    explicit WriteFaults(QMap<WriteStep, int> faults) {
        // take() removes the entry it returns and gives 0 for a step that is not there. With
        // {Write: EIO} the first write fails with EIO and the second gets 0, which lets the step
        // go ahead. The lambda is mutable because the map shrinks with each hit.
        platform::setWriteFault(
            [faults = std::move(faults)](WriteStep step) mutable { return faults.take(step); });
    }
    // The hook is one setting for the whole process. It is cleared, not set back to an earlier
    // one, so two of these guards must not overlap.
    ~WriteFaults() { platform::setWriteFault(nullptr); }
    WriteFaults(const WriteFaults&) = delete;
    WriteFaults& operator=(const WriteFaults&) = delete;
};

uid_t nobodyUid() {
    // The entry returned lies in static storage that a later lookup may overwrite, so the number
    // is taken from it at once.
    const passwd* nobody = ::getpwnam("nobody");
    return nobody ? nobody->pw_uid : 65534;
}

gid_t nobodyGid() {
    const passwd* nobody = ::getpwnam("nobody");
    return nobody ? nobody->pw_gid : 65534;
}

// Whether the test may give files to another user.
bool superuser() {
    // Goes by the effective id, so the answer turns false while an Unprivileged guard has switched
    // users. Tests ask before they construct that guard.
    return ::geteuid() == 0;
}

} // namespace

// Qt Test finds the private slots by name and calls init() and cleanup() around each row of a
// table, not just around each function. No files carry over from row to row, so the tests do not
// depend on the order in which they are declared.
class TestSafeFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readsWholeFile_data();
    void readsWholeFile();
    void readsFileWhoseSizeIsUnknown();
    void readStopsPastTheLimit_data();
    void readStopsPastTheLimit();
    void readFailsWithReason_data();
    void readFailsWithReason();

    void writesNewFileWithDefaultMode();
    void overwriteKeepsMode_data();
    void overwriteKeepsMode();
    void symbolicLinkStaysAndTargetIsWritten_data();
    void symbolicLinkStaysAndTargetIsWritten();
    void refusedWriteChangesNothing_data();
    void refusedWriteChangesNothing();
    void folderWithoutWritePermissionIsWrittenInPlace_data();
    void folderWithoutWritePermissionIsWrittenInPlace();
    void failedWriteKeepsOldContent_data();
    void failedWriteKeepsOldContent();
    void deviceIsWrittenNotReplaced_data();
    void deviceIsWrittenNotReplaced();
    void replacingKeepsAttributes_data();
    void replacingKeepsAttributes();
    void replacingKeepsOwnerAndGroup();
    void hardLinkedFileIsWrittenInPlace_data();
    void hardLinkedFileIsWrittenInPlace();
    void failedStepKeepsOldBytes_data();
    void failedStepKeepsOldBytes();
    void failedRestoreGivesBothReasons_data();
    void failedRestoreGivesBothReasons();
    void killedSaveLeavesNothing();
    void killedInPlaceSaveLeavesCopy();
    void ordinaryUserReplacesFile();
    void othersFileKeepsOwnerAndGroup();
    void interruptedStepIsMadeAgain_data();
    void interruptedStepIsMadeAgain();
    void temporaryFileRefusal_data();
    void temporaryFileRefusal();
    void setGroupIdFolderKeepsFileGroup();
    void ownerModeAndAttributeFailures_data();
    void ownerModeAndAttributeFailures();
    void stickyFolderIsWrittenInPlace_data();
    void stickyFolderIsWrittenInPlace();
    void linksFollowProtectedRule_data();
    void linksFollowProtectedRule();
    void readsOnlyRegularFilesWithinLimit_data();
    void readsOnlyRegularFilesWithinLimit();
    void stampSeesTimePutBack();

    void appendCreatesThenAppends();
    void appendFailsWithReason_data();
    void appendFailsWithReason();
    void failedAppendLeavesFileAsItWas();
    void pipeIsRefusedWithoutWaiting();
    void longNameIsWritten();

private:
    // Names handed to the library or to a helper become absolute here, inside the current row's
    // folder.
    QString path(const QString& name) const { return dir_->filePath(name); }
    // The folder need not exist: while no save has kept a copy there, entriesOf() gives an empty
    // list for it, which is what the checks for leftover copies expect.
    QString copies() const { return state_->filePath("marlune"); }

    // An optional lets init() construct a new folder for each row and cleanup() delete it by
    // destroying the object.
    std::optional<QTemporaryDir> dir_;
    std::optional<QTemporaryDir> state_; // XDG_STATE_HOME, where in-place writes keep copies
};

void TestSafeFile::initTestCase() {
    // By default this signal ends the process when a write passes the file size limit. Ignored, it
    // leaves the write to fail with EFBIG, which the FileSizeLimit tests expect.
    std::signal(SIGXFSZ, SIG_IGN);
}

void TestSafeFile::init() {
    // emplace() makes a new folder with a new name, so files from the row before cannot be seen.
    dir_.emplace();
    QVERIFY(dir_->isValid());
    state_.emplace();
    QVERIFY(state_->isValid());
    // Any user of the tests may make its private folder there.
    QVERIFY(::chmod(local(state_->path()).constData(), 01777) == 0);
    // The copies kept by in-place saves land in this row's own folder. Tests that expect exactly
    // one kept copy thus start from none and leave the user's real state folder alone.
    qputenv("XDG_STATE_HOME", local(state_->path()));
}

void TestSafeFile::cleanup() {
    // Folders a test made read-only must let their files go again.
    QDirIterator it(dir_->path(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // By now the test function has returned and its Unprivileged guard with it, so this runs with
    // the program's own rights. Without the write bit, a folder set to 0555 would keep its files
    // from being deleted by an ordinary user.
    while (it.hasNext())
        ::chmod(local(it.next()).constData(), 0700);
    // Destroying the object deletes the folder with its content, so the modes have to be set right
    // before this.
    dir_.reset();
    state_.reset();
}

void TestSafeFile::readsWholeFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    // The length has to be given because the text holds a NUL: measured as a C string it would end
    // after "a". The eight bytes are a, NUL, b, CR, LF and the three high ones.
    QTest::newRow("NUL, CR LF and high bytes") << QByteArray("a\0b\r\n\x82\xA0\xFF", 8);
    // 16 bytes repeated 300,000 times make 4,800,000 bytes, so reading has to go on over many
    // blocks.
    QTest::newRow("larger than any buffer") << QByteArray("0123456789abcdef").repeated(300000);
}

void TestSafeFile::readsWholeFile() {
    QFETCH(QByteArray, content);
    QVERIFY(makeFile(path("f"), content, 0644));

    // The old content shows whether the call replaces what the array held or merely adds to it.
    QByteArray read = "stale";
    const IoResult result = platform::readWholeFile(path("f"), read);
    QVERIFY2(result.ok, qPrintable(result.reason));
    // Sizes are compared first because a mismatch then prints two short numbers. The bytes go
    // through QVERIFY, which does not try to print megabytes of content.
    QCOMPARE(read.size(), content.size());
    QVERIFY(read == content);
}

void TestSafeFile::readsFileWhoseSizeIsUnknown() {
    // Files under /proc report a size of 0 but have content.
    QByteArray read;
    QVERIFY(platform::readWholeFile(QStringLiteral("/proc/self/status"), read).ok);
    QVERIFY(read.startsWith("Name:"));
    // "Pid:" at the start of a line comes some lines below "Name:", so finding it shows that
    // reading went on past the first line.
    QVERIFY(read.contains("\nPid:"));
}

void TestSafeFile::readStopsPastTheLimit_data() {
    QTest::addColumn<QString>("file"); // "" for a regular file of 300,000 bytes in the folder
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qsizetype>("expected");
    QTest::newRow("file under the limit") << "" << qint64(300000) << qsizetype(300000);
    // One byte past the limit is read, so a caller can tell a longer file from one that just fits:
    // limit 1000 gives 1001 bytes here, while the row above, with 300,000 bytes and the same
    // limit, gives 300,000.
    QTest::newRow("file over the limit") << "" << qint64(1000) << qsizetype(1001);
    // An endless device must not be read until memory runs out.
    QTest::newRow("/dev/zero") << "/dev/zero" << qint64(100000) << qsizetype(100001);
}

void TestSafeFile::readStopsPastTheLimit() {
    QFETCH(QString, file);
    QFETCH(qint64, limit);
    QFETCH(qsizetype, expected);
    if (file.isEmpty()) {
        file = path("f");
        QVERIFY(makeFile(file, QByteArray(300000, 'x'), 0644));
    }
    QByteArray read;
    // Reaching the limit is no error for this call: the result is ok and the size alone shows that
    // there was more. readRegularFile(), tested further down, fails instead.
    const IoResult result = platform::readWholeFile(file, read, limit);
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(read.size(), expected);
}

void TestSafeFile::readFailsWithReason_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");
    QTest::newRow("missing file") << "missing" << ENOENT;
    QTest::newRow("missing folder") << "nowhere/f" << ENOENT;
    QTest::newRow("folder") << "box" << EISDIR;
    // The file has mode 0200, which denies reading even to its owner. The superuser could read it
    // all the same, hence the guard in the test.
    QTest::newRow("no read permission") << "box/secret" << EACCES;
}

void TestSafeFile::readFailsWithReason() {
    QFETCH(QString, name);
    QFETCH(int, error);
    QVERIFY(QDir(dir_->path()).mkdir("box"));
    QVERIFY(makeFile(path("box/secret"), "secret", 0200));

    // Constructed after the folder and file are made, because it hands over only what exists by
    // then. It lives to the end of the function, so the read and the checks run as that user.
    const Unprivileged user(dir_->path());
    if (!user.ok())
        QSKIP("cannot run as an ordinary user");
    QByteArray read = "stale";
    const IoResult result = platform::readWholeFile(path(name), read);
    QVERIFY(!result.ok);
    QCOMPARE(result.reason, reason(error));
    // A failed read must not leave the caller with the "stale" bytes it passed in.
    QVERIFY(read.isEmpty());
}

void TestSafeFile::writesNewFileWithDefaultMode() {
    // The umask can only be read by setting it, so it is set to 0 and put back at once by the next
    // call.
    const mode_t mask = ::umask(0);
    ::umask(mask);

    const IoResult result = platform::writeFileSafely(path("new.html"), "<p>x</p>\r\n");
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(contentOf(path("new.html")), QByteArray("<p>x</p>\r\n"));
    // With a umask of 022 this expects 0666 & ~022, which is 0644: the mode a plainly created file
    // would have, not the tighter one that temporary files often get.
    QCOMPARE(modeOf(path("new.html")), mode_t(0666 & ~mask));
    // The new file must be the only entry, which shows that no temporary file stayed behind.
    QCOMPARE(entriesOf(dir_->path()), QStringList{"new.html"});
}

void TestSafeFile::overwriteKeepsMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("0640") << 0640 << QByteArray("new content, longer than the old one");
    // Empty content is a valid save: the file has to end up with 0 bytes and still keep its mode.
    QTest::newRow("0600, emptied") << 0600 << QByteArray();
    // The execute bits cannot come from a new file's default mode, so they show that the mode is
    // taken from the old file.
    QTest::newRow("0755") << 0755 << QByteArray("#!/bin/sh\n");
}

void TestSafeFile::overwriteKeepsMode() {
    QFETCH(int, mode);
    QFETCH(QByteArray, content);
    QVERIFY(makeFile(path("f"), "old content", mode_t(mode)));

    const IoResult result = platform::writeFileSafely(path("f"), content);
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(contentOf(path("f")), content);
    // A save that replaced the file without copying its mode would show the default mode here, for
    // instance 0644 where 0640 is expected.
    QCOMPARE(modeOf(path("f")), mode_t(mode));
    QCOMPARE(entriesOf(dir_->path()), QStringList{"f"});
}

void TestSafeFile::symbolicLinkStaysAndTargetIsWritten_data() {
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("chain of relative links to a file") << true;
    // Here the last link of the chain points to a name that does not exist, and the save has to
    // create that file.
    QTest::newRow("chain of relative links to no file yet") << false;
}

void TestSafeFile::symbolicLinkStaysAndTargetIsWritten() {
    QFETCH(bool, targetExists);
    QVERIFY(QDir(dir_->path()).mkdir("sub"));
    if (targetExists)
        QVERIFY(makeFile(path("real.html"), "old", 0640));
    // A relative target counts from the folder that holds the link. The chain is sub/link2 to
    // ../link1 to real.html, and it only resolves if each step starts from its own link's folder.
    QVERIFY(QFile::link("real.html", path("link1")));
    QVERIFY(QFile::link("../link1", path("sub/link2")));

    const IoResult result = platform::writeFileSafely(path("sub/link2"), "new");
    QVERIFY2(result.ok, qPrintable(result.reason));
    // symLinkTarget() gives an absolute path although the links are relative, so it can be
    // compared with path() directly.
    QCOMPARE(QFile::symLinkTarget(path("sub/link2")), path("link1"));
    QCOMPARE(QFile::symLinkTarget(path("link1")), path("real.html"));
    // statusOf() does not follow links, so this shows that real.html itself is a regular file.
    QVERIFY(S_ISREG(statusOf(path("real.html")).st_mode));
    QCOMPARE(contentOf(path("real.html")), QByteArray("new"));
    if (targetExists)
        QCOMPARE(modeOf(path("real.html")), mode_t(0640));
    // Both folders are checked, since a temporary file could have been left beside the link or
    // beside the target.
    QCOMPARE(entriesOf(dir_->path()), (QStringList{"link1", "real.html", "sub"}));
    QCOMPARE(entriesOf(path("sub")), QStringList{"link2"});
}

void TestSafeFile::refusedWriteChangesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("fileMode");   // of box/f; 0 for none
    QTest::addColumn<int>("folderMode"); // of box
    QTest::addColumn<bool>("ordinaryUser");
    QTest::addColumn<int>("error");

    // A file without write permission is refused even for the superuser.
    QTest::newRow("read-only file") << "box/f" << 0444 << 0755 << false << EACCES;
    // Replacing the file is impossible here, and the way out of writing it in place must not get
    // round the missing write permission.
    QTest::newRow("read-only file in a read-only folder")
        << "box/f" << 0444 << 0555 << false << EACCES;
    // Only the owner's bits count for the owner, even when group and others have more. The guard
    // makes "nobody" the owner, so 0466 means read-only for the user who saves.
    QTest::newRow("write permission for others only") << "box/f" << 0466 << 0755 << true << EACCES;
    // With file mode 0 the test makes no file. The superuser could create one in a 0555 folder, so
    // this row needs the ordinary user.
    QTest::newRow("new file in a read-only folder") << "box/f" << 0 << 0555 << true << EACCES;
    QTest::newRow("folder") << "box" << 0 << 0755 << false << EISDIR;
    QTest::newRow("missing folder") << "box/nowhere/f" << 0 << 0755 << false << ENOENT;
}

void TestSafeFile::refusedWriteChangesNothing() {
    QFETCH(QString, name);
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(bool, ordinaryUser);
    QFETCH(int, error);
    QVERIFY(QDir(dir_->path()).mkdir("box"));
    if (fileMode != 0)
        QVERIFY(makeFile(path("box/f"), "old", mode_t(fileMode)));
    QVERIFY(::chmod(local(path("box")).constData(), mode_t(folderMode)) == 0);
    // Taken after setup and before the save, so the comparison at the end catches a file that was
    // added as well as one that was lost.
    const QStringList before = entriesOf(path("box"));

    // The optional lets the guard live until the function returns, but only in the rows that ask
    // for it.
    std::optional<Unprivileged> user;
    if (ordinaryUser) {
        user.emplace(dir_->path());
        if (!user->ok())
            QSKIP("cannot run as an ordinary user");
    }
    const IoResult result = platform::writeFileSafely(path(name), "new");
    QVERIFY(!result.ok);
    QCOMPARE(result.reason, reason(error));
    // Checked in each row, also where no file was made: a refused save must not leave a temporary
    // or empty file.
    QCOMPARE(entriesOf(path("box")), before);
    if (fileMode != 0) {
        QCOMPARE(contentOf(path("box/f")), QByteArray("old"));
        QCOMPARE(modeOf(path("box/f")), mode_t(fileMode));
    }
}

void TestSafeFile::folderWithoutWritePermissionIsWrittenInPlace_data() {
    QTest::addColumn<QByteArray>("content");
    // Tests the cut to the new length: "new" written over "old content" without a cut would read
    // "new content".
    QTest::newRow("shorter") << QByteArray("new");
    QTest::newRow("longer") << QByteArray("new content, much longer than the old").repeated(1000);
}

void TestSafeFile::folderWithoutWritePermissionIsWrittenInPlace() {
    QFETCH(QByteArray, content);
    QVERIFY(QDir(dir_->path()).mkdir("box"));
    QVERIFY(makeFile(path("box/f"), "old content", 0640));
    // With mode 0555 an ordinary user can neither add a name to the folder nor rename over one, so
    // the file can only change by being written itself.
    QVERIFY(::chmod(local(path("box")).constData(), 0555) == 0);
    const ino_t inode = statusOf(path("box/f")).st_ino;

    const Unprivileged user(dir_->path());
    if (!user.ok())
        QSKIP("cannot run as an ordinary user");
    const IoResult result = platform::writeFileSafely(path("box/f"), content);
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(contentOf(path("box/f")), content);
    // The same inode number proves that the existing file was written and no new one took its
    // name.
    QCOMPARE(statusOf(path("box/f")).st_ino, inode);
    QCOMPARE(modeOf(path("box/f")), mode_t(0640));
    QCOMPARE(entriesOf(path("box")), QStringList{"f"});
}

void TestSafeFile::failedWriteKeepsOldContent_data() {
    QTest::addColumn<int>("folderMode");
    QTest::newRow("through a temporary file") << 0755;
    // The 0555 folder forces the in-place route, where the old bytes are at risk, whereas on the
    // other route they lie untouched until the rename.
    QTest::newRow("in place: the space is not there") << 0555;
}

void TestSafeFile::failedWriteKeepsOldContent() {
    QFETCH(int, folderMode);
    QVERIFY(QDir(dir_->path()).mkdir("box"));
    QVERIFY(makeFile(path("box/f"), "old content", 0644));
    QVERIFY(::chmod(local(path("box")).constData(), mode_t(folderMode)) == 0);

    const Unprivileged user(dir_->path());
    if (!user.ok())
        QSKIP("cannot run as an ordinary user");
    IoResult result;
    {
        // The content is 65,536 bytes and files may not pass 4096, so the save must run out of
        // room. The block ends before the checks, so the limit no longer holds while results are
        // compared and logged.
        const FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        result = platform::writeFileSafely(path("box/f"), QByteArray(64 * 1024, 'x'));
    }
    QVERIFY(!result.ok);
    QCOMPARE(result.reason, reason(EFBIG));
    // A write in place that had begun without undoing its work would show x bytes at the start or
    // a longer file.
    QCOMPARE(contentOf(path("box/f")), QByteArray("old content"));
    QCOMPARE(entriesOf(path("box")), QStringList{"f"});
}

void TestSafeFile::deviceIsWrittenNotReplaced_data() {
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("error"); // 0 for success
    // The numbers are minors under major 1 in the makedev() call below: on Linux 1:3 is the null
    // device and 1:7 the full one, which answers writes with ENOSPC.
    QTest::newRow("like /dev/null") << 3 << 0;
    QTest::newRow("like /dev/full") << 7 << ENOSPC;
}

void TestSafeFile::deviceIsWrittenNotReplaced() {
    QFETCH(int, minor);
    QFETCH(int, error);
    // A device node of our own, so that a fault cannot replace the system's.
    if (::mknod(local(path("dev")).constData(), S_IFCHR | 0666, makedev(1, minor)) != 0)
        QSKIP("cannot make a device node here");

    const IoResult result = platform::writeFileSafely(path("dev"), "data");
    QCOMPARE(result.ok, error == 0);
    if (error != 0)
        QCOMPARE(result.reason, reason(error));
    // If the save had renamed a temporary file over the node, a regular file would now stand here.
    QVERIFY(S_ISCHR(statusOf(path("dev")).st_mode));
    QCOMPARE(entriesOf(dir_->path()), QStringList{"dev"});
}

// The replacing save gives the new file what the old one had: its access list (here narrower
// than its mode says), its own attributes, and no access list that the folder's default list
// would give a new file.
void TestSafeFile::replacingKeepsAttributes_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("access list") << "access list";
    QTest::newRow("user attribute") << "user attribute";
    QTest::newRow("no access list under a default one") << "no access list";
}

void TestSafeFile::replacingKeepsAttributes() {
    QFETCH(QString, kind);
    QVERIFY(makeFile(path("f"), "old content", 0640));
    if (kind == u"access list") {
        // With a named user in the list, the group bits of the mode show the mask and not the
        // group's own entry: after this command the mode reads 0660 while the owning group has no
        // access. Copying the mode alone would open the file to the group.
        if (!runTool("setfacl", {"-m", "user:nobody:rw,group::---", path("f")}))
            QSKIP("no access lists here");
        QVERIFY(attributesOf(path("f")).contains("system.posix_acl_access"));
    } else if (kind == u"user attribute") {
        // The value holds a NUL and bytes beyond ASCII. sizeof counts past the inner NUL, and the
        // 1 taken off is the literal's own closing NUL, so a copy that treats values as C strings
        // would lose the "x".
        const QByteArray value("ページ\0x", sizeof "ページ\0x" - 1);
        if (::setxattr(local(path("f")).constData(), "user.marlune.test", value.constData(),
                       size_t(value.size()), 0) != 0)
            QSKIP("the file system here takes no user attributes");
    } else {
        // The default list is put on the folder after the file was made, so the file has none. A
        // new file created there would inherit one, which the save has to take off again.
        if (!runTool("setfacl", {"-d", "-m", "user:nobody:rwx", dir_->path()}))
            QSKIP("no access lists here");
        QVERIFY(!attributesOf(path("f")).contains("system.posix_acl_access"));
    }
    // Recorded after the setup above, since setfacl changes the mode as well as the attributes.
    const QMap<QByteArray, QByteArray> attributes = attributesOf(path("f"));
    const mode_t mode = modeOf(path("f"));
    const ino_t inode = statusOf(path("f")).st_ino;

    const IoResult result = platform::writeFileSafely(path("f"), "new content");
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(contentOf(path("f")), QByteArray("new content"));
    QVERIFY(statusOf(path("f")).st_ino != inode); // replaced, not written in place
    // Whole maps are compared, so an attribute that was gained fails the test just as one that was
    // lost or altered.
    QCOMPARE(attributesOf(path("f")), attributes);
    QCOMPARE(modeOf(path("f")), mode);
    QCOMPARE(entriesOf(dir_->path()), QStringList{"f"});
}

// The superuser saving someone else's page leaves it theirs.
void TestSafeFile::replacingKeepsOwnerAndGroup() {
    if (::geteuid() != 0)
        QSKIP("only the superuser gives files away");
    const passwd* nobody = ::getpwnam("nobody");
    QVERIFY(nobody);
    QVERIFY(makeFile(path("f"), "old", 0664));
    // The save runs as the superuser, so a new file would belong to the superuser unless the old
    // owner and group were passed on to it.
    QVERIFY(::chown(local(path("f")).constData(), nobody->pw_uid, nobody->pw_gid) == 0);

    const IoResult result = platform::writeFileSafely(path("f"), "new");
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(contentOf(path("f")), QByteArray("new"));
    QCOMPARE(statusOf(path("f")).st_uid, nobody->pw_uid);
    QCOMPARE(statusOf(path("f")).st_gid, nobody->pw_gid);
    QCOMPARE(modeOf(path("f")), mode_t(0664));
}

void TestSafeFile::hardLinkedFileIsWrittenInPlace_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("shorter") << QByteArray("new");
    QTest::newRow("longer") << QByteArray("new content, much longer than the old").repeated(1000);
}

// Every name of a page sees the new text.
void TestSafeFile::hardLinkedFileIsWrittenInPlace() {
    QFETCH(QByteArray, content);
    QVERIFY(makeFile(path("f"), "old content", 0640));
    QVERIFY(::link(local(path("f")).constData(), local(path("g")).constData()) == 0);
    const ino_t inode = statusOf(path("f")).st_ino;

    // Saved through one name and read through the other. Had "g" been replaced, it would point to
    // a new inode and "f" would still give "old content".
    const IoResult result = platform::writeFileSafely(path("g"), content);
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(contentOf(path("f")), content);
    QCOMPARE(contentOf(path("g")), content);
    QCOMPARE(statusOf(path("f")).st_ino, inode);
    QCOMPARE(statusOf(path("g")).st_ino, inode);
    QCOMPARE(modeOf(path("f")), mode_t(0640));
    QCOMPARE(entriesOf(dir_->path()), (QStringList{"f", "g"}));
}

void TestSafeFile::failedStepKeepsOldBytes_data() {
    QTest::addColumn<QString>("route"); // "temporary", "named temporary", "read-only folder"
                                        // or "hard link"
    QTest::addColumn<WriteStep>("step");
    QTest::addColumn<bool>("longer"); // the new content longer than the old, else shorter
    QTest::addColumn<bool>("kept");   // the old bytes on disk afterwards, else the new ones

    QTest::newRow("temporary: write") << "temporary" << WriteStep::Write << true << true;
    QTest::newRow("temporary: attributes") << "temporary" << WriteStep::Attributes << true << true;
    QTest::newRow("temporary: flush") << "temporary" << WriteStep::Sync << true << true;
    // Link is the step that gives the finished unnamed file its name, so the row can only run
    // where takesUnnamedFiles() is true.
    QTest::newRow("temporary: naming") << "temporary" << WriteStep::Link << true << true;
    // Closing comes after the flush: its error fails nothing.
    QTest::newRow("temporary: close") << "temporary" << WriteStep::Close << true << false;
    QTest::newRow("temporary: rename") << "temporary" << WriteStep::Rename << true << true;
    // Where the file system makes no unnamed files, the named one goes again.
    const std::pair<const char*, WriteStep> namedSteps[] = {{"write", WriteStep::Write},
                                                            {"attributes", WriteStep::Attributes},
                                                            {"flush", WriteStep::Sync},
                                                            {"close", WriteStep::Close},
                                                            {"rename", WriteStep::Rename}};
    // Expects the old bytes after a failure at each of these steps except the close, by which time
    // the new ones have been flushed.
    for (const auto& [name, step] : namedSteps)
        QTest::addRow("named temporary: %s", name)
            << "named temporary" << step << true << (step != WriteStep::Close);
    for (const char* route : {"read-only folder", "hard link"}) {
        // Adds a row tagged like "hard link: flush" with its route filled in, and returns it so
        // that each line below can append the other three columns.
        const auto row = [&](const char* step) -> QTestData& {
            return QTest::addRow("%s: %s", route, step) << QString::fromLatin1(route);
        };
        // Room for longer content is reserved before the old bytes are touched, so a full disk
        // shows up while the file is still whole.
        row("reserve") << WriteStep::Reserve << true << true;
        row("write, longer") << WriteStep::Write << true << true;
        row("write, shorter") << WriteStep::Write << false << true;
        // The cut is tried with shorter content, since only then is there a tail of old bytes to
        // take off.
        row("cut to length") << WriteStep::Truncate << false << true;
        row("flush") << WriteStep::Sync << true << true;
        // Once flushed, the new bytes are on disk: a late close error cannot take them back.
        row("close") << WriteStep::Close << true << false;
    }
}

// A failure at any step is reported with its reason, and leaves the old bytes (986 of them, as
// a real page) and no other file behind.
void TestSafeFile::failedStepKeepsOldBytes() {
    QFETCH(QString, route);
    QFETCH(WriteStep, step);
    QFETCH(bool, longer);
    QFETCH(bool, kept);
    // Each line has 17 bytes with its CR LF, and 58 of them make the 986.
    const QByteArray old = QByteArray("<p>old line</p>\r\n").repeated(58);
    // 65,536 bytes reach far past the old end, and 3 bytes leave most of the old page to be cut
    // off.
    const QByteArray content = longer ? QByteArray(64 * 1024, 'n') : QByteArray("new");
    QVERIFY(QDir(dir_->path()).mkdir("box"));
    QVERIFY(makeFile(path("box/f"), old, 0644));
    if (route == u"hard link")
        QVERIFY(::link(local(path("box/f")).constData(), local(path("box/g")).constData()) == 0);
    // Gives the file an attribute, so that the save has one to copy and the Attributes step takes
    // place. The other rows do not need the file system to support it.
    if (step == WriteStep::Attributes &&
        ::setxattr(local(path("box/f")).constData(), "user.marlune.test", "x", 1, 0) != 0)
        QSKIP("the file system here takes no user attributes");
    if (step == WriteStep::Link && !takesUnnamedFiles(path("box")))
        QSKIP("the file system here makes no unnamed files");
    // Done last, since the file, its second name and its attribute have to be in place before the
    // folder is closed to an ordinary user.
    if (route == u"read-only folder")
        QVERIFY(::chmod(local(path("box")).constData(), 0555) == 0);
    const ino_t inode = statusOf(path("box/f")).st_ino;
    const QStringList before = entriesOf(path("box"));

    std::optional<Unprivileged> user;
    if (route == u"read-only folder") {
        user.emplace(dir_->path());
        if (!user->ok())
            QSKIP("cannot run as an ordinary user");
    }
    // Each fault strikes once. A restore that needs the same step again, such as the flush, then
    // gets through and can bring the old bytes back.
    QMap<WriteStep, int> faults{{step, EIO}};
    // Refusing the unnamed file with EOPNOTSUPP imitates a file system without them, and the save
    // goes on with a named temporary file until it meets the step under test.
    if (route == u"named temporary")
        faults.insert(WriteStep::CreateUnnamed, EOPNOTSUPP);
    IoResult result;
    {
        const WriteFaults failing(faults);
        result = platform::writeFileSafely(path("box/f"), content);
    }
    // Success and the new bytes go together: a save that reports failure has to leave the old
    // ones.
    QCOMPARE(result.ok, !kept);
    if (kept)
        QCOMPARE(result.reason, reason(EIO));
    QCOMPARE(contentOf(path("box/f")), kept ? old : content);
    QCOMPARE(entriesOf(path("box")), before);
    // Both of these routes write in place, and so must the restore: putting the old bytes back by
    // way of a new file would change the inode.
    if (route == u"read-only folder" || route == u"hard link")
        QCOMPARE(statusOf(path("box/f")).st_ino, inode);
    // The copy of the old bytes goes once they are back, or once the new ones are on disk.
    QCOMPARE(entriesOf(copies()).filter("-old.journal"), QStringList());
}

void TestSafeFile::failedRestoreGivesBothReasons_data() {
    QTest::addColumn<WriteStep>("step"); // of the restore, after a failed write
    QTest::newRow("writing back") << WriteStep::RestoreWrite;
    QTest::newRow("cutting back") << WriteStep::RestoreTruncate;
    // The save's own write has already failed before it came to a flush, so the first flush of the
    // file is the restore's.
    QTest::newRow("flushing back") << WriteStep::Sync;
}

void TestSafeFile::failedRestoreGivesBothReasons() {
    QFETCH(WriteStep, step);
    QVERIFY(makeFile(path("f"), "old content", 0644));
    // The second name forces the save in place, the route on which a failure has to be followed by
    // a restore.
    QVERIFY(::link(local(path("f")).constData(), local(path("g")).constData()) == 0);

    IoResult result;
    {
        // Two faults in one save: EIO makes the write fail, and ENOSPC then stops the attempt to
        // put the old bytes back.
        const WriteFaults faults({{WriteStep::Write, EIO}, {step, ENOSPC}});
        result = platform::writeFileSafely(path("f"), QByteArray(64 * 1024, 'n'));
    }
    QVERIFY(!result.ok);
    // The message opens with the cause of the failed save and CR LF, goes on with the cause of the
    // failed restore and closes with the path of the kept copy. The two different error numbers
    // make it possible to tell the parts apart.
    QVERIFY2(result.reason.startsWith(reason(EIO) + "\r\n"), qPrintable(result.reason));
    QVERIFY2(result.reason.contains(reason(ENOSPC)), qPrintable(result.reason));
    // The old bytes are still on disk, and the user is told where.
    const QList<platform::KeptCopy> kept = platform::keptCopies();
    QCOMPARE(kept.size(), 1);
    QVERIFY2(result.reason.endsWith(kept.first().path), qPrintable(result.reason));
    QCOMPARE(kept.first().original, path("f"));
    platform::KeptCopy copy;
    QVERIFY(platform::readKeptCopy(kept.first().path, copy));
    // The file itself may be torn now, so the copy is the one place where the whole old content is
    // certain to be; it has to read back byte for byte.
    QCOMPARE(copy.bytes, QByteArray("old content"));
}

// A save killed half-way leaves the old page and nothing else: the temporary file has no name
// until it is complete.
void TestSafeFile::killedSaveLeavesNothing() {
    if (!takesUnnamedFiles(dir_->path()))
        QSKIP("the file system here makes no unnamed files");
    QVERIFY(makeFile(path("f"), "old content", 0644));
    // The two steps stop the save at different points: as it comes to write the content, and as it
    // comes to flush what it has written.
    for (const WriteStep step : {WriteStep::Write, WriteStep::Sync}) {
        // The save runs in a child process, so that the kill ends the child and not the test
        // program.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Set after the fork, so the hook exists only in the child's memory and the parent's
            // saves are not affected.
            platform::setWriteFault([step](WriteStep now) {
                // SIGKILL cannot be caught, so no destructor or clean-up code gets to run, as in a
                // power cut or a kill from outside.
                if (now == step)
                    ::kill(::getpid(), SIGKILL);
                return 0;
            });
            // If the step never came, the child leaves through _exit(), which runs no destructors;
            // a normal return would delete the temporary folders the parent still uses.
            platform::writeFileSafely(path("f"), QByteArray(1024 * 1024, 'n'));
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // A plain exit would mean that the save ran to its end without reaching the step, and the
        // checks below would prove nothing.
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(contentOf(path("f")), QByteArray("old content"));
        QCOMPARE(entriesOf(dir_->path()), QStringList{"f"});
    }
}

// Naming the finished temporary file needs no privilege.
void TestSafeFile::ordinaryUserReplacesFile() {
    QVERIFY(makeFile(path("f"), "old", 0640));
    const ino_t inode = statusOf(path("f")).st_ino;
    // Hands the file to the user as well, so the user owns it and may replace it.
    // othersFileKeepsOwnerAndGroup() below covers the file that is not theirs.
    const Unprivileged user(dir_->path());
    if (!user.ok())
        QSKIP("cannot run as an ordinary user");
    const IoResult result = platform::writeFileSafely(path("f"), "new");
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(contentOf(path("f")), QByteArray("new"));
    // A new inode shows that the file was replaced and the save did not fall back to writing in
    // place.
    QVERIFY(statusOf(path("f")).st_ino != inode);
    QCOMPARE(modeOf(path("f")), mode_t(0640));
    QCOMPARE(entriesOf(dir_->path()), QStringList{"f"});
}

// Someone else's page that the user may write (here through the superuser's group, given to
// the test as a supplementary group while it runs as "nobody") stays theirs: a new file would
// be the user's, so it is written in place.
void TestSafeFile::othersFileKeepsOwnerAndGroup() {
    if (!superuser())
        QSKIP("needs a file of another user");
    QVERIFY(makeFile(path("f"), "old", 0664));
    QVERIFY(::chown(local(path("f")).constData(), 0, 0) == 0);
    const ino_t inode = statusOf(path("f")).st_ino;
    const gid_t shared = 0;
    // Setting the groups takes privilege, so it comes before the guard. The guard leaves
    // supplementary groups alone, and with mode 0664 group 0 then gives "nobody" the right to
    // write.
    QVERIFY(::setgroups(1, &shared) == 0);
    // Declared before the guard, so it is destroyed after it: the superuser's id is back by the
    // time the group list is emptied, which again needs privilege.
    const auto leaveGroup = qScopeGuard([] { ::setgroups(0, nullptr); });
    // The file is left out of the hand-over and stays the superuser's, while the folder around it
    // becomes the user's and would take a new file.
    const Unprivileged user(dir_->path(), {path("f")});
    if (!user.ok())
        QSKIP("cannot run as an ordinary user");
    const IoResult result = platform::writeFileSafely(path("f"), "new");
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(contentOf(path("f")), QByteArray("new"));
    QCOMPARE(statusOf(path("f")).st_uid, uid_t(0));
    QCOMPARE(statusOf(path("f")).st_gid, gid_t(0));
    // The folder would have allowed a replacement, so the unchanged inode shows that ownership
    // alone decided for writing in place.
    QCOMPARE(statusOf(path("f")).st_ino, inode);
    QCOMPARE(modeOf(path("f")), mode_t(0664));
    QCOMPARE(entriesOf(dir_->path()), QStringList{"f"});
    QCOMPARE(entriesOf(copies()).filter("-old.journal"), QStringList());
}

// A save killed while it writes in place leaves a whole copy of the old bytes, which names the
// file it came from and puts it back.
void TestSafeFile::killedInPlaceSaveLeavesCopy() {
    // 17 bytes times 5000 make 85,000, so the copy has to hold far more than the three new bytes
    // overwrite.
    const QByteArray old = QByteArray("<p>old line</p>\r\n").repeated(5000);
    QVERIFY(makeFile(path("f"), old, 0640));
    // The second name sends the save in place, the route that keeps a copy.
    QVERIFY(::link(local(path("f")).constData(), local(path("g")).constData()) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Killed with the new bytes written over the start of the old ones, before the cut.
        platform::setWriteFault([](WriteStep now) {
            // The new content is shorter, so a cut has to follow the write. Dying just before it
            // leaves "new" in front of the old bytes from the fourth on.
            if (now == WriteStep::Truncate)
                ::kill(::getpid(), SIGKILL);
            return 0;
        });
        platform::writeFileSafely(path("f"), "new");
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QVERIFY(contentOf(path("f")).startsWith("new")); // torn

    const QList<platform::KeptCopy> kept = platform::keptCopies();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().original, path("f"));
    // The copy records which process made it, here the child that was killed and not the test
    // program.
    QCOMPARE(kept.first().pid, qint64(child));
    // The page has mode 0640, but its copy is for the owner alone, and so is the folder that holds
    // it.
    QCOMPARE(modeOf(kept.first().path), mode_t(0600));
    QCOMPARE(modeOf(copies()), mode_t(0700));
    platform::KeptCopy copy;
    QVERIFY(platform::readKeptCopy(kept.first().path, copy));
    QCOMPARE(copy.bytes, old);

    const ino_t inode = statusOf(path("f")).st_ino;
    const IoResult restored = platform::restoreKeptCopy(kept.first());
    QVERIFY2(restored.ok, qPrintable(restored.reason));
    QCOMPARE(contentOf(path("f")), old);
    QCOMPARE(contentOf(path("g")), old);
    // The restore writes in place too. A new file would have brought the old text back under "f"
    // and left "g" torn.
    QCOMPARE(statusOf(path("f")).st_ino, inode);
    // Once the bytes are back the copy is removed, so the same page is not offered for restoring
    // again.
    QCOMPARE(platform::keptCopies().size(), 0);
}

void TestSafeFile::interruptedStepIsMadeAgain_data() {
    QTest::addColumn<QString>("route"); // "temporary" or "hard link"
    QTest::addColumn<WriteStep>("step");
    // These are the steps of a replacing save. Owner, attributes and naming take place only under
    // conditions that the test sets up or checks first.
    const std::pair<const char*, WriteStep> temporarySteps[] = {
        {"write", WriteStep::Write},
        {"owner", WriteStep::Owner},
        {"attributes", WriteStep::Attributes},
        {"mode", WriteStep::Mode},
        {"flush", WriteStep::Sync},
        {"naming", WriteStep::Link},
        {"rename", WriteStep::Rename},
        {"create", WriteStep::CreateUnnamed}};
    for (const auto& [name, step] : temporarySteps)
        QTest::addRow("temporary: %s", name) << "temporary" << step;
    const std::pair<const char*, WriteStep> inPlaceSteps[] = {{"reserve", WriteStep::Reserve},
                                                              {"write", WriteStep::Write},
                                                              {"cut", WriteStep::Truncate},
                                                              {"flush", WriteStep::Sync}};
    for (const auto& [name, step] : inPlaceSteps)
        QTest::addRow("hard link: %s", name) << "hard link" << step;
}

// A signal that interrupts a step (EINTR) is no failure: the step is made again.
void TestSafeFile::interruptedStepIsMadeAgain() {
    QFETCH(QString, route);
    QFETCH(WriteStep, step);
    if (step == WriteStep::Owner && !superuser())
        QSKIP("needs a file of another user");
    QVERIFY(makeFile(path("f"), "old content", 0640));
    // The owner step matters when the file belongs to someone other than the user who saves, so
    // the file is given away first.
    if (step == WriteStep::Owner)
        QVERIFY(::chown(local(path("f")).constData(), nobodyUid(), nobodyGid()) == 0);
    if (step == WriteStep::Attributes &&
        ::setxattr(local(path("f")).constData(), "user.marlune.test", "x", 1, 0) != 0)
        QSKIP("the file system here takes no user attributes");
    if (step == WriteStep::Link && !takesUnnamedFiles(dir_->path()))
        QSKIP("the file system here makes no unnamed files");
    if (route == u"hard link")
        QVERIFY(::link(local(path("f")).constData(), local(path("g")).constData()) == 0);
    const QStringList before = entriesOf(dir_->path());
    const QByteArray content = QByteArray("new content, longer than the old one").repeated(100);

    IoResult result;
    {
        // The fault strikes once, so the first try ends with EINTR and the second one meets 0 and
        // succeeds. Code that took the first answer as final would fail the save.
        const WriteFaults faults({{step, EINTR}});
        result = platform::writeFileSafely(path("f"), content);
    }
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(contentOf(path("f")), content);
    QCOMPARE(modeOf(path("f")), mode_t(0640));
    // A repeated step must not leave something twice, such as a second temporary file from making
    // one again.
    QCOMPARE(entriesOf(dir_->path()), before);
}

void TestSafeFile::temporaryFileRefusal_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("inPlace"); // written in place, else the save fails with the reason
    // The first three errors say that the folder takes no new file, which says nothing about the
    // file itself, so writing it is still worth a try.
    QTest::newRow("EACCES: the folder takes no new file") << EACCES << true;
    QTest::newRow("EPERM") << EPERM << true;
    QTest::newRow("EROFS") << EROFS << true;
    // These errors speak of the disk or the process and not of the folder's permission. Writing in
    // place would put the old bytes at risk under the same trouble.
    QTest::newRow("EIO: a failing disk") << EIO << false;
    QTest::newRow("ENOSPC: a full disk") << ENOSPC << false;
    QTest::newRow("EMFILE: no descriptor left") << EMFILE << false;
}

// Only a folder that takes no new file sends the save in place; any other reason fails it.
void TestSafeFile::temporaryFileRefusal() {
    QFETCH(int, error);
    QFETCH(bool, inPlace);
    QVERIFY(makeFile(path("f"), "old content", 0644));
    const ino_t inode = statusOf(path("f")).st_ino;
    IoResult result;
    {
        const WriteFaults faults({{WriteStep::CreateUnnamed, error}});
        result = platform::writeFileSafely(path("f"), "new");
    }
    QCOMPARE(result.ok, inPlace);
    if (inPlace) {
        QCOMPARE(contentOf(path("f")), QByteArray("new"));
        // The save succeeded without a new file: the old inode is still there.
        QCOMPARE(statusOf(path("f")).st_ino, inode);
    } else {
        QCOMPARE(result.reason, reason(error));
        QCOMPARE(contentOf(path("f")), QByteArray("old content"));
    }
    QCOMPARE(entriesOf(dir_->path()), QStringList{"f"});
}

// A folder with the set-group-id bit gives new files its group; the saved page keeps its own.
void TestSafeFile::setGroupIdFolderKeepsFileGroup() {
    if (!superuser())
        QSKIP("needs a folder of another group");
    QVERIFY(QDir(dir_->path()).mkdir("box"));
    QVERIFY(::chown(local(path("box")).constData(), 0, nobodyGid()) == 0);
    QVERIFY(::chmod(local(path("box")).constData(), 02775) == 0);
    QVERIFY(makeFile(path("box/f"), "old", 0640));
    // The file made in this folder took over the folder's group. It is given group 0 here, so that
    // its group differs from the one a new file would get.
    QVERIFY(::chown(local(path("box/f")).constData(), 0, 0) == 0);

    const IoResult result = platform::writeFileSafely(path("box/f"), "new");
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(contentOf(path("box/f")), QByteArray("new"));
    QCOMPARE(statusOf(path("box/f")).st_uid, uid_t(0));
    // Were the group not set on the new file, it would show the folder's group here.
    QCOMPARE(statusOf(path("box/f")).st_gid, gid_t(0));
    QCOMPARE(modeOf(path("box/f")), mode_t(0640));
    QCOMPARE(entriesOf(path("box")), QStringList{"f"});
}

void TestSafeFile::ownerModeAndAttributeFailures_data() {
    QTest::addColumn<WriteStep>("step");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("inPlace"); // written in place, else the save fails with the reason
    // EPERM means that this user may not pass the property on, while the old file still has it, so
    // writing in place loses nothing. EIO or ENOSPC at the same step points to a real fault and
    // ends the save.
    QTest::newRow("owner: not allowed") << WriteStep::Owner << EPERM << true;
    QTest::newRow("owner: failing disk") << WriteStep::Owner << EIO << false;
    QTest::newRow("mode: not allowed") << WriteStep::Mode << EPERM << true;
    QTest::newRow("mode: failing disk") << WriteStep::Mode << EIO << false;
    QTest::newRow("attribute: not allowed") << WriteStep::Attributes << EPERM << true;
    QTest::newRow("attribute: no space") << WriteStep::Attributes << ENOSPC << false;
}

// What the new file cannot be given sends the save in place, where the file keeps it; any
// other error of those steps fails the save with its reason.
void TestSafeFile::ownerModeAndAttributeFailures() {
    QFETCH(WriteStep, step);
    QFETCH(int, error);
    QFETCH(bool, inPlace);
    // Asked for in each row: the file is given away in the setup below, which needs the superuser
    // and makes the owner step necessary.
    if (!superuser())
        QSKIP("needs a file of another user");
    QVERIFY(makeFile(path("f"), "old content", 0664));
    QVERIFY(::chown(local(path("f")).constData(), nobodyUid(), nobodyGid()) == 0);
    // The attribute is set in each row, because the call stands first in the condition, but its
    // failure matters only to the rows that test the attribute step.
    if (::setxattr(local(path("f")).constData(), "user.marlune.test", "x", 1, 0) != 0 &&
        step == WriteStep::Attributes)
        QSKIP("the file system here takes no user attributes");
    const ino_t inode = statusOf(path("f")).st_ino;
    IoResult result;
    {
        const WriteFaults faults({{step, error}});
        result = platform::writeFileSafely(path("f"), "new");
    }
    QCOMPARE(result.ok, inPlace);
    if (inPlace) {
        QCOMPARE(contentOf(path("f")), QByteArray("new"));
        QCOMPARE(statusOf(path("f")).st_ino, inode);
    } else {
        QCOMPARE(result.reason, reason(error));
        QCOMPARE(contentOf(path("f")), QByteArray("old content"));
    }
    // Holds in both outcomes: after a write in place and after a failed save the file still has
    // its owner, group and mode.
    QCOMPARE(statusOf(path("f")).st_uid, nobodyUid());
    QCOMPARE(statusOf(path("f")).st_gid, nobodyGid());
    QCOMPARE(modeOf(path("f")), mode_t(0664));
    QCOMPARE(entriesOf(dir_->path()), QStringList{"f"});
}

void TestSafeFile::stickyFolderIsWrittenInPlace_data() {
    QTest::addColumn<bool>("injected"); // the rename refused by a fault, else by a real folder
    QTest::newRow("rename refused (EPERM)") << true;
    QTest::newRow("another user's file in a sticky folder") << false;
}

// A sticky folder lets only a file's owner replace it, but anyone allowed may write it.
void TestSafeFile::stickyFolderIsWrittenInPlace() {
    QFETCH(bool, injected);
    QVERIFY(QDir(dir_->path()).mkdir("box"));
    QVERIFY(makeFile(path("box/f"), "old", 0666));
    QVERIFY(::chmod(local(path("box")).constData(), 01777) == 0);
    const ino_t inode = statusOf(path("box/f")).st_ino;
    std::optional<Unprivileged> user;
    std::optional<WriteFaults> faults;
    if (injected) {
        // Here the user could really replace the file, and only the fault refuses the rename. This
        // row therefore runs without the superuser.
        faults.emplace(QMap<WriteStep, int>{{WriteStep::Rename, EPERM}});
    } else {
        if (!superuser())
            QSKIP("needs a file of another user");
        // The sticky bit lets the owner of the file and the owner of the folder rename, so both
        // have to stay the superuser's for the refusal to be real.
        user.emplace(dir_->path(), QStringList{path("box"), path("box/f")});
        if (!user->ok())
            QSKIP("cannot run as an ordinary user");
    }
    // Read after the hand-over, since that may change owners, so it is the owner the save itself
    // meets.
    const uid_t owner = statusOf(path("box/f")).st_uid;
    const IoResult result = platform::writeFileSafely(path("box/f"), "new");
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(contentOf(path("box/f")), QByteArray("new"));
    QCOMPARE(statusOf(path("box/f")).st_ino, inode);
    QCOMPARE(statusOf(path("box/f")).st_uid, owner);
    // The refusal comes only at the rename, when a temporary file is already complete; it has to
    // be gone again.
    QCOMPARE(entriesOf(path("box")), QStringList{"f"});
}

void TestSafeFile::linksFollowProtectedRule_data() {
    QTest::addColumn<int>("folderMode");      // of the folder that holds the link
    QTest::addColumn<bool>("folderIsOthers"); // the folder belongs to another user
    QTest::addColumn<bool>("linkIsOthers");   // the link belongs to another user
    QTest::addColumn<bool>("followed");
    // A link is refused only when the folder is both sticky and world-writable and the link
    // belongs neither to the user who saves nor to the folder's owner. Each row below changes one
    // of these conditions, and the link is followed.
    QTest::newRow("sticky, world-writable: another's link") << 01777 << false << true << false;
    QTest::newRow("sticky, world-writable: own link") << 01777 << false << false << true;
    QTest::newRow("sticky, world-writable: the folder owner's link")
        << 01777 << true << true << true;
    QTest::newRow("sticky, group-writable: another's link") << 01775 << false << true << true;
    QTest::newRow("world-writable, not sticky: another's link") << 0777 << false << true << true;
}

// Another user's link in a shared folder (/tmp) is not followed, as the kernel protects links:
// a save to "report.html -> your/notes.html" would overwrite notes.html.
void TestSafeFile::linksFollowProtectedRule() {
    QFETCH(int, folderMode);
    QFETCH(bool, folderIsOthers);
    QFETCH(bool, linkIsOthers);
    QFETCH(bool, followed);
    // Tests the rule by itself with made-up ids, which needs no privilege: the user is 0 and
    // another user is 1. The first row passes 01777, 0, 1, 0 and expects false; with the folder
    // owned by 1 as well it expects true.
    QCOMPARE(platform::linkMayBeFollowed(unsigned(folderMode), folderIsOthers ? 1u : 0u,
                                         linkIsOthers ? 1u : 0u, 0u),
             followed);
    if (!superuser())
        QSKIP("needs a link of another user");
    QVERIFY(QDir(dir_->path()).mkdir("shared"));
    QVERIFY(QDir(dir_->path()).mkdir("mine"));
    QVERIFY(makeFile(path("mine/notes.html"), "notes", 0644));
    QVERIFY(QFile::link(path("mine/notes.html"), path("shared/report.html")));
    // A chain: the protected link is the second one.
    QVERIFY(QFile::link(path("shared/report.html"), path("mine/start.html")));
    // The link itself is given away by lchown; chown would follow it and give away notes.html
    // instead.
    if (linkIsOthers)
        QVERIFY(::lchown(local(path("shared/report.html")).constData(), nobodyUid(), nobodyGid()) ==
                0);
    if (folderIsOthers)
        QVERIFY(::chown(local(path("shared")).constData(), nobodyUid(), nobodyGid()) == 0);
    // Set after the link was made and given away, so the folder's final mode has no bearing on the
    // setup.
    QVERIFY(::chmod(local(path("shared")).constData(), mode_t(folderMode)) == 0);

    // Both ways in are tried: the shared link named directly, and the user's own link that leads
    // to it. Checking only the first link of a chain would let the second name through.
    for (const QString& name :
         {QStringLiteral("shared/report.html"), QStringLiteral("mine/start.html")}) {
        const IoResult result = platform::writeFileSafely(path(name), "new");
        QCOMPARE(result.ok, followed);
        if (!followed)
            QCOMPARE(result.reason, reason(EACCES));
        // When the link is not followed, the file it points to must still hold its notes.
        QCOMPARE(contentOf(path("mine/notes.html")), QByteArray(followed ? "new" : "notes"));
        QCOMPARE(QFile::symLinkTarget(path("shared/report.html")), path("mine/notes.html"));
        QCOMPARE(entriesOf(path("shared")), QStringList{"report.html"});
        QCOMPARE(entriesOf(path("mine")), (QStringList{"notes.html", "start.html"}));
    }
}

void TestSafeFile::readsOnlyRegularFilesWithinLimit_data() {
    QTest::addColumn<QString>("file"); // "" for a regular file of `size` bytes in the folder
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("ok");
    QTest::newRow("within the limit") << "" << qint64(1000) << true;
    // The limit is inclusive: 4096 bytes pass and 4097 fail.
    QTest::newRow("at the limit") << "" << qint64(4096) << true;
    QTest::newRow("past the limit") << "" << qint64(4097) << false;
    // The size column is not used for this row and the next. They are refused for not being
    // regular files, where readWholeFile() would read the device up to its limit.
    QTest::newRow("endless device") << "/dev/zero" << qint64(0) << false;
    QTest::newRow("folder") << "/" << qint64(0) << false;
}

void TestSafeFile::readsOnlyRegularFilesWithinLimit() {
    QFETCH(QString, file);
    QFETCH(qint64, size);
    QFETCH(bool, ok);
    if (file.isEmpty()) {
        file = path("f");
        QVERIFY(makeFile(file, QByteArray(size, 'x'), 0644));
    }
    QByteArray read = "stale";
    const IoResult result = platform::readRegularFile(file, read, 4096);
    QCOMPARE(result.ok, ok);
    // On failure the array is emptied, so neither the "stale" bytes nor the first part of a file
    // that is too long reach the caller.
    QCOMPARE(read.size(), ok ? size : 0);
    if (!ok)
        QVERIFY(!result.reason.isEmpty());
}

// A file rewritten with the same size and its modification time put back (cp -p, touch -r)
// has another stamp: the change time moves.
void TestSafeFile::stampSeesTimePutBack() {
    QVERIFY(makeFile(path("f"), "old", 0644));
    platform::FileStamp before;
    QVERIFY(platform::readFileStamp(path("f"), before));
    // Keeps the access and modification times of the first version, to be put back after the
    // rewrite.
    const struct stat status = statusOf(path("f"));
    // Some file systems keep whole seconds of change time or less: wait until it must move.
    QTRY_VERIFY_WITH_TIMEOUT(::time(nullptr) > status.st_ctim.tv_sec + 1, 5000);
    // makeFile() writes the same inode again with three bytes as before, so neither the size nor
    // the inode number can give the change away.
    QVERIFY(makeFile(path("f"), "new", 0644));
    // utimensat() takes the access time first and the modification time second. It cannot set the
    // change time, which the kernel moves by itself.
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    QVERIFY(::utimensat(AT_FDCWD, local(path("f")).constData(), times, 0) == 0);
    platform::FileStamp after;
    QVERIFY(platform::readFileStamp(path("f"), after));
    QCOMPARE(after.modifiedSeconds, before.modifiedSeconds);
    QCOMPARE(after.modifiedNanoseconds, before.modifiedNanoseconds);
    QCOMPARE(after.size, before.size);
    // The three members above are equal, so the difference has to come from another part of the
    // stamp.
    QVERIFY(!(after == before));
}

void TestSafeFile::appendCreatesThenAppends() {
    // The file does not exist yet, so the first append also has to create it.
    IoResult result = platform::appendToFile(path("tags.txt"), "<b>\r\n");
    QVERIFY2(result.ok, qPrintable(result.reason));
    result = platform::appendToFile(path("tags.txt"), "<i>\r\n");
    QVERIFY2(result.ok, qPrintable(result.reason));
    // Both texts stand in order with their CR LF as given: nothing is cut, put in between or
    // converted.
    QCOMPARE(contentOf(path("tags.txt")), QByteArray("<b>\r\n<i>\r\n"));
}

void TestSafeFile::appendFailsWithReason_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");
    QTest::newRow("folder") << "box" << EISDIR;
    QTest::newRow("missing folder") << "nowhere/f" << ENOENT;
}

void TestSafeFile::appendFailsWithReason() {
    QFETCH(QString, name);
    QFETCH(int, error);
    QVERIFY(QDir(dir_->path()).mkdir("box"));

    const IoResult result = platform::appendToFile(path(name), "x");
    QVERIFY(!result.ok);
    QCOMPARE(result.reason, reason(error));
}

void TestSafeFile::failedAppendLeavesFileAsItWas() {
    // 4000 old bytes and 1000 new ones pass the limit of 4096, but the first 96 still fit. The
    // append can thus get part of its text written before it fails, and has to take that part off
    // again.
    const QByteArray old(4000, 'o');
    QVERIFY(makeFile(path("f"), old, 0644));
    IoResult result;
    {
        const FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        result = platform::appendToFile(path("f"), QByteArray(1000, 'x'));
    }
    QVERIFY(!result.ok);
    QCOMPARE(result.reason, reason(EFBIG));
    // Comparing the whole content catches a few added x bytes as well as a loss of old ones.
    QCOMPARE(contentOf(path("f")), old);
}

// The tests need an event loop at most and no window system, so they can run without a display.
// The slots defined below it are declared in the class, so their place after this line makes no
// difference.
QTEST_GUILESS_MAIN(TestSafeFile)

// Neither reading nor writing a named pipe may wait for the other end: the editor would hang.
void TestSafeFile::pipeIsRefusedWithoutWaiting() {
    // No one holds the other end open. A plain open of a pipe waits for it, so a call that did so
    // would never return and the test would hang here.
    QVERIFY(::mkfifo(local(path("pipe")).constData(), 0644) == 0);
    QByteArray read;
    QVERIFY(!platform::readWholeFile(path("pipe"), read));
    QVERIFY(!platform::writeFileSafely(path("pipe"), "x"));
}

// The temporary copy is named after the file, but never so long that a long name fails.
void TestSafeFile::longNameIsWritten() {
    // Linux file systems commonly allow 255 bytes for a name. With 250 taken, a temporary name
    // made by adding more than 5 to it would be refused with ENAMETOOLONG.
    const QString name = QString(250, u'n');
    QVERIFY(platform::writeFileSafely(path(name), "new"));
    // The first save creates the file and this one replaces it, so the long name goes through both
    // cases.
    QVERIFY(platform::writeFileSafely(path(name), "again"));
    QByteArray read;
    QVERIFY(platform::readWholeFile(path(name), read));
    QCOMPARE(read, QByteArray("again"));
    // Hidden files are counted too, so a temporary file with a leading dot would show.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

#include "tst_safefile.moc"
