/*
 * Keeps the editor's unsaved text in a journal file, written in the background. noteChange starts
 * a one-shot timer; when it fires, a snapshot is taken on the window's thread and queued to a
 * worker object in thread_, which encodes and writes it and posts the result back. The worker runs
 * its jobs in the order they were queued, and forget and adopt rely on that order. Only writeNow
 * writes on the calling thread, after the queue has drained.
 */
#include "document/JournalKeeper.h"

#include <cstdio>
#include <QDir>
#include <QFile>
#include <utility>

namespace {

// Numbers the keepers of this process, so that two windows showing the same page pass different
// numbers to journalPath.
int nextWindow = 0;

} // namespace

QString journalFolder() {
    const QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset XDG_STATE_HOME counts as not absolute, so it falls back to the home folder just as
    // a relative one does.
    return (QDir::isAbsolutePath(stateHome) ? stateHome
                                            : QDir::homePath() + QStringLiteral("/.local/state")) +
           QStringLiteral("/marlune/");
}

QStringList journalFallbackFolders() {
    QStringList folders;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime))
        folders << runtime + QStringLiteral("/marlune/");
    folders << QDir::homePath() + QStringLiteral("/marlune-unsaved/");
    return folders;
}

JournalKeeper::JournalKeeper(const QString& folder, std::function<Snapshot()> snapshot,
                             QObject* parent)
    : QObject(parent)
    , folder_(folder)
    , snapshot_(std::move(snapshot))
    , process_(platform::currentProcess())
    , window_(nextWindow++) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &JournalKeeper::writeSoon);
    // Created without a parent, because moveToThread refuses an object that has one; the
    // destructor therefore deletes it by hand.
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("journal"));
    thread_.start();
}

JournalKeeper::~JournalKeeper() {
    timer_.stop();
    thread_.quit();
    // The thread must have ended before worker_ is deleted, or a job could still be running on it.
    thread_.wait();
    delete worker_;
}

void JournalKeeper::noteChange() {
    // Not restarted by every key: while the user types, the journal is written once a second.
    if (!timer_.isActive())
        timer_.start(kDelayMs);
}

// Leaves the body empty: the caller fills it in, writeSoon on the worker and writeNow on its own
// thread.
platform::Journal JournalKeeper::journalOf(const Snapshot& snapshot) const {
    platform::Journal journal;
    journal.pagePath = snapshot.pagePath;
    journal.processId = process_.id;
    journal.processStart = process_.start;
    journal.codePage = snapshot.codePage;
    journal.bom = snapshot.bom;
    journal.lfLineEnds = snapshot.lfLineEnds;
    journal.content = platform::Journal::Content::Text;
    return journal;
}

void JournalKeeper::writeSoon() {
    const Snapshot snapshot = snapshot_();
    const QString path = platform::journalPath(folder_, snapshot.pagePath, process_.id, window_);
    // current_ names the file before it is written, so a forget() right after this queues its
    // removal behind the write.
    const QString previous = std::exchange(current_, path);
    platform::Journal journal = journalOf(snapshot);
    QMetaObject::invokeMethod(
        worker_,
        [this, path, previous, journal = std::move(journal), text = snapshot.text]() mutable {
            journal.body = text.toUtf8(); // here, not on the window's thread
            const platform::IoResult r = platform::writeJournal(path, journal);
            if (r && !previous.isEmpty() && previous != path)
                platform::removeJournal(previous); // the page was renamed by Save As
            // Back to the window's thread, where failureSaid_ is read and set without a lock.
            QMetaObject::invokeMethod(
                this, [this, r] { report(r); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void JournalKeeper::report(const platform::IoResult& result) {
    if (!result && !failureSaid_) {
        failureSaid_ = true;
        emit writeFailed(result.reason);
    }
    emit written();
}

void JournalKeeper::forget() {
    timer_.stop();
    // Emptying current_ makes a second forget() do nothing; the removal itself waits its turn
    // behind writes already queued.
    const QString path = std::exchange(current_, QString());
    if (path.isEmpty())
        return;
    QMetaObject::invokeMethod(
        worker_, [path] { platform::removeJournal(path); }, Qt::QueuedConnection);
}

void JournalKeeper::adopt(const platform::Journal& journal) {
    // Its removal is queued ahead of the write below, so even when both concern the same path the
    // adopted journal is what remains.
    forget();
    const QString path = platform::journalPath(folder_, journal.pagePath, process_.id, window_);
    current_ = path;
    platform::Journal ours = journal;
    ours.processId = process_.id;
    ours.processStart = process_.start;
    QMetaObject::invokeMethod(
        worker_,
        [this, path, ours] {
            // Written again as this run's, so that another copy of the program started now
            // leaves it alone; the earlier file goes once this one is on disk.
            const platform::IoResult r = platform::writeJournal(path, ours);
            if (r && ours.file != path)
                platform::removeJournal(ours.file);
            QMetaObject::invokeMethod(
                this, [this, r] { report(r); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

platform::IoResult JournalKeeper::writeNow(const QStringList& fallbacks) {
    timer_.stop();
    // Lets queued jobs finish first: a late one could otherwise put older text over what is
    // written here.
    waitForWrites();
    const Snapshot snapshot = snapshot_();
    platform::Journal journal = journalOf(snapshot);
    journal.body = snapshot.text.toUtf8();
    platform::IoResult first;
    for (const QString& folder : QStringList{folder_} + fallbacks) {
        const QString path = platform::journalPath(folder, snapshot.pagePath, process_.id, window_);
        const platform::IoResult r = platform::writeJournal(path, journal);
        if (!r) {
            // Only the first failure is kept, and it is returned when no folder takes the journal.
            if (first)
                first = r;
            continue;
        }
        // The earlier journal goes only after the new one is written, so a failure in every folder
        // leaves it in place.
        if (!current_.isEmpty() && current_ != path)
            platform::removeJournal(current_);
        current_ = path;
        if (folder != folder_)
            std::fprintf(stderr,
                         "marlune: %s\nmarlune: 保存されていない変更を %s に書き出しました\n",
                         qPrintable(first.reason), qPrintable(path));
        return r;
    }
    return first;
}

void JournalKeeper::waitForWrites() {
    // Jobs run in order, so when this empty one returns the earlier ones are done. Calling it from
    // the worker's own thread would deadlock.
    QMetaObject::invokeMethod(
        worker_, [] {}, Qt::BlockingQueuedConnection);
}
