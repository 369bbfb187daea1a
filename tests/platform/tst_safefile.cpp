#include "platform/SafeFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using platform::IoResult;

namespace {

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray local(const QString& path) {
    return QFile::encodeName(path);
}

struct stat statusOf(const QString& path) {
    struct stat status {};
    ::lstat(local(path).constData(), &status);
    return status;
}

mode_t modeOf(const QString& path) {
    return statusOf(path).st_mode & 07777;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

bool makeFile(const QString& path, const QByteArray& content, mode_t mode) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return ::chmod(local(path).constData(), mode) == 0;
}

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
    explicit Unprivileged(const QString& tree) {
        if (::geteuid() != 0) {
            ok_ = true;
            return;
        }
        const passwd* nobody = ::getpwnam("nobody");
        const uid_t uid = nobody ? nobody->pw_uid : 65534;
        const gid_t gid = nobody ? nobody->pw_gid : 65534;
        bool handedOver = ::lchown(local(tree).constData(), uid, gid) == 0;
        QDirIterator it(tree, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            handedOver = ::lchown(local(it.next()).constData(), uid, gid) == 0 && handedOver;
        if (!handedOver || ::setegid(gid) != 0)
            return;
        if (::seteuid(uid) != 0) {
            if (::setegid(0) != 0)
                qFatal("cannot return to the superuser's group");
            return;
        }
        switched_ = true;
        // The temporary folder's parents must let that user through.
        ok_ = ::faccessat(AT_FDCWD, local(tree).constData(), X_OK, AT_EACCESS) == 0;
    }
    ~Unprivileged() {
        if (switched_) {
            if (::seteuid(0) != 0 || ::setegid(0) != 0)
                qFatal("cannot return to the superuser");
        }
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    bool switched_ = false;
};

// Files may not grow beyond `bytes` while it lives: writes past it fail with EFBIG, as they
// would on a full disk. SIGXFSZ is ignored for the whole test program.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};

} // namespace

class TestSafeFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readsWholeFile_data();
    void readsWholeFile();
    void readsFileWhoseSizeIsUnknown();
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

    void appendCreatesThenAppends();
    void appendFailsWithReason_data();
    void appendFailsWithReason();
    void failedAppendLeavesFileAsItWas();
    void pipeIsRefusedWithoutWaiting();
    void longNameIsWritten();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }

    std::optional<QTemporaryDir> dir_;
};

void TestSafeFile::initTestCase() {
    std::signal(SIGXFSZ, SIG_IGN);
}

void TestSafeFile::init() {
    dir_.emplace();
    QVERIFY(dir_->isValid());
}

void TestSafeFile::cleanup() {
    // Folders a test made read-only must let their files go again.
    QDirIterator it(dir_->path(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ::chmod(local(it.next()).constData(), 0700);
    dir_.reset();
}

void TestSafeFile::readsWholeFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("NUL, CR LF and high bytes") << QByteArray("a\0b\r\n\x82\xA0\xFF", 8);
    QTest::newRow("larger than any buffer") << QByteArray("0123456789abcdef").repeated(300000);
}

void TestSafeFile::readsWholeFile() {
    QFETCH(QByteArray, content);
    QVERIFY(makeFile(path("f"), content, 0644));

    QByteArray read = "stale";
    const IoResult result = platform::readWholeFile(path("f"), read);
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(read.size(), content.size());
    QVERIFY(read == content);
}

void TestSafeFile::readsFileWhoseSizeIsUnknown() {
    // Files under /proc report a size of 0 but have content.
    QByteArray read;
    QVERIFY(platform::readWholeFile(QStringLiteral("/proc/self/status"), read).ok);
    QVERIFY(read.startsWith("Name:"));
    QVERIFY(read.contains("\nPid:"));
}

void TestSafeFile::readFailsWithReason_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");
    QTest::newRow("missing file") << "missing" << ENOENT;
    QTest::newRow("missing folder") << "nowhere/f" << ENOENT;
    QTest::newRow("folder") << "box" << EISDIR;
    QTest::newRow("no read permission") << "box/secret" << EACCES;
}

void TestSafeFile::readFailsWithReason() {
    QFETCH(QString, name);
    QFETCH(int, error);
    QVERIFY(QDir(dir_->path()).mkdir("box"));
    QVERIFY(makeFile(path("box/secret"), "secret", 0200));

    const Unprivileged user(dir_->path());
    if (!user.ok())
        QSKIP("cannot run as an ordinary user");
    QByteArray read = "stale";
    const IoResult result = platform::readWholeFile(path(name), read);
    QVERIFY(!result.ok);
    QCOMPARE(result.reason, reason(error));
    QVERIFY(read.isEmpty());
}

void TestSafeFile::writesNewFileWithDefaultMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);

    const IoResult result = platform::writeFileSafely(path("new.html"), "<p>x</p>\r\n");
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(contentOf(path("new.html")), QByteArray("<p>x</p>\r\n"));
    QCOMPARE(modeOf(path("new.html")), mode_t(0666 & ~mask));
    QCOMPARE(entriesOf(dir_->path()), QStringList{"new.html"});
}

void TestSafeFile::overwriteKeepsMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("0640") << 0640 << QByteArray("new content, longer than the old one");
    QTest::newRow("0600, emptied") << 0600 << QByteArray();
    QTest::newRow("0755") << 0755 << QByteArray("#!/bin/sh\n");
}

void TestSafeFile::overwriteKeepsMode() {
    QFETCH(int, mode);
    QFETCH(QByteArray, content);
    QVERIFY(makeFile(path("f"), "old content", mode_t(mode)));

    const IoResult result = platform::writeFileSafely(path("f"), content);
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(contentOf(path("f")), content);
    QCOMPARE(modeOf(path("f")), mode_t(mode));
    QCOMPARE(entriesOf(dir_->path()), QStringList{"f"});
}

void TestSafeFile::symbolicLinkStaysAndTargetIsWritten_data() {
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("chain of relative links to a file") << true;
    QTest::newRow("chain of relative links to no file yet") << false;
}

void TestSafeFile::symbolicLinkStaysAndTargetIsWritten() {
    QFETCH(bool, targetExists);
    QVERIFY(QDir(dir_->path()).mkdir("sub"));
    if (targetExists)
        QVERIFY(makeFile(path("real.html"), "old", 0640));
    QVERIFY(QFile::link("real.html", path("link1")));
    QVERIFY(QFile::link("../link1", path("sub/link2")));

    const IoResult result = platform::writeFileSafely(path("sub/link2"), "new");
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(QFile::symLinkTarget(path("sub/link2")), path("link1"));
    QCOMPARE(QFile::symLinkTarget(path("link1")), path("real.html"));
    QVERIFY(S_ISREG(statusOf(path("real.html")).st_mode));
    QCOMPARE(contentOf(path("real.html")), QByteArray("new"));
    if (targetExists)
        QCOMPARE(modeOf(path("real.html")), mode_t(0640));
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
    QTest::newRow("read-only file in a read-only folder")
        << "box/f" << 0444 << 0555 << false << EACCES;
    QTest::newRow("write permission for others only") << "box/f" << 0466 << 0755 << true << EACCES;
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
    const QStringList before = entriesOf(path("box"));

    std::optional<Unprivileged> user;
    if (ordinaryUser) {
        user.emplace(dir_->path());
        if (!user->ok())
            QSKIP("cannot run as an ordinary user");
    }
    const IoResult result = platform::writeFileSafely(path(name), "new");
    QVERIFY(!result.ok);
    QCOMPARE(result.reason, reason(error));
    QCOMPARE(entriesOf(path("box")), before);
    if (fileMode != 0) {
        QCOMPARE(contentOf(path("box/f")), QByteArray("old"));
        QCOMPARE(modeOf(path("box/f")), mode_t(fileMode));
    }
}

void TestSafeFile::folderWithoutWritePermissionIsWrittenInPlace_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("shorter") << QByteArray("new");
    QTest::newRow("longer") << QByteArray("new content, much longer than the old").repeated(1000);
}

void TestSafeFile::folderWithoutWritePermissionIsWrittenInPlace() {
    QFETCH(QByteArray, content);
    QVERIFY(QDir(dir_->path()).mkdir("box"));
    QVERIFY(makeFile(path("box/f"), "old content", 0640));
    QVERIFY(::chmod(local(path("box")).constData(), 0555) == 0);
    const ino_t inode = statusOf(path("box/f")).st_ino;

    const Unprivileged user(dir_->path());
    if (!user.ok())
        QSKIP("cannot run as an ordinary user");
    const IoResult result = platform::writeFileSafely(path("box/f"), content);
    QVERIFY2(result.ok, qPrintable(result.reason));
    QCOMPARE(contentOf(path("box/f")), content);
    QCOMPARE(statusOf(path("box/f")).st_ino, inode);
    QCOMPARE(modeOf(path("box/f")), mode_t(0640));
    QCOMPARE(entriesOf(path("box")), QStringList{"f"});
}

void TestSafeFile::failedWriteKeepsOldContent_data() {
    QTest::addColumn<int>("folderMode");
    QTest::newRow("through a temporary file") << 0755;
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
        const FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        result = platform::writeFileSafely(path("box/f"), QByteArray(64 * 1024, 'x'));
    }
    QVERIFY(!result.ok);
    QCOMPARE(result.reason, reason(EFBIG));
    QCOMPARE(contentOf(path("box/f")), QByteArray("old content"));
    QCOMPARE(entriesOf(path("box")), QStringList{"f"});
}

void TestSafeFile::deviceIsWrittenNotReplaced_data() {
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("error"); // 0 for success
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
    QVERIFY(S_ISCHR(statusOf(path("dev")).st_mode));
    QCOMPARE(entriesOf(dir_->path()), QStringList{"dev"});
}

void TestSafeFile::appendCreatesThenAppends() {
    IoResult result = platform::appendToFile(path("tags.txt"), "<b>\r\n");
    QVERIFY2(result.ok, qPrintable(result.reason));
    result = platform::appendToFile(path("tags.txt"), "<i>\r\n");
    QVERIFY2(result.ok, qPrintable(result.reason));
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
    QCOMPARE(contentOf(path("f")), old);
}

QTEST_GUILESS_MAIN(TestSafeFile)

// Neither reading nor writing a named pipe may wait for the other end: the editor would hang.
void TestSafeFile::pipeIsRefusedWithoutWaiting() {
    QVERIFY(::mkfifo(local(path("pipe")).constData(), 0644) == 0);
    QByteArray read;
    QVERIFY(!platform::readWholeFile(path("pipe"), read));
    QVERIFY(!platform::writeFileSafely(path("pipe"), "x"));
}

// The temporary copy is named after the file, but never so long that a long name fails.
void TestSafeFile::longNameIsWritten() {
    const QString name = QString(250, u'n');
    QVERIFY(platform::writeFileSafely(path(name), "new"));
    QVERIFY(platform::writeFileSafely(path(name), "again"));
    QByteArray read;
    QVERIFY(platform::readWholeFile(path(name), read));
    QCOMPARE(read, QByteArray("again"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

#include "tst_safefile.moc"
