#include "document/JournalKeeper.h"

#include "document/Recovery.h"
#include "document/TextFile.h"
#include "platform/SafeFileCopy.h"

#include <algorithm>
#include <cstdio>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

static_assert(platform::kLargestJournal >= 2 * kLargestDocument,
              "a journal must hold the largest page's text and its log");

namespace {

// Numbers the keepers of this process, so that two windows showing the same page pass different
// numbers to journalPath.
int nextWindow = 0;

bool changedOnDisk(const JournalBase& base) {
    platform::FileStamp now;
    return !platform::readFileStamp(base.path, now) || now != base.stamp;
}

} // namespace

QString journalFolder() {
    return platform::stateFolderPath();
}

QStringList journalFallbackFolders() {
    return rescueFolders().mid(1);
}

// One write of the journal, made by the writer's thread in the order they were asked for.
struct JournalKeeper::Task {
    enum class Kind {
        Whole,  // the whole text, as a new file
        Fresh,  // a new file with no text of its own: its base and the edits since
        Append, // edits (and a save mark) added to the log
        Remove, // the journal goes
    };
    Kind kind = Kind::Whole;
    QString path;
    QString previous; // a journal that goes once this one is on disk
    platform::Journal header;
    QString text;     // Whole
    JournalBase base; // Fresh: Empty or File
    QList<platform::JournalEdit> edits;
    bool saving = false;
};

// What a write came to: its result, and whether the journal must be written whole next, at
// once when the write itself did not fail (its base had gone).
struct JournalKeeper::Outcome {
    platform::IoResult result;
    bool wholeNeeded = false;
};

// Lives in the keeper's thread and makes the writes there.
class JournalKeeper::Writer : public QObject {
public:
    explicit Writer(std::shared_ptr<std::atomic<qint64>> bytes)
        : bytes_(std::move(bytes)) {}

    Outcome run(Task task) {
        Outcome outcome = make(task);
        if (!outcome.result || outcome.wholeNeeded) {
            onDisk_.clear();
        } else if (task.kind != Task::Kind::Remove) {
            onDisk_ = task.path;
            if (!task.previous.isEmpty() && task.previous != task.path)
                platform::removeJournal(task.previous);
        }
        return outcome;
    }

private:
    Outcome make(Task& task) {
        platform::Journal& j = task.header;
        switch (task.kind) {
        case Task::Kind::Remove:
            platform::removeJournal(task.path);
            onDisk_.clear();
            return {};
        case Task::Kind::Append: {
            // Edits follow only a log that is whole on disk; after a failure, a whole write.
            if (onDisk_ != task.path)
                return {platform::IoResult::success(), true};
            const QByteArray bytes = platform::logBytes(task.edits, task.saving);
            const platform::IoResult r = platform::appendJournal(task.path, bytes);
            if (r)
                *bytes_ += bytes.size();
            return {r, !r};
        }
        case Task::Kind::Whole:
            j.base = platform::Journal::Base::Body;
            j.body = task.text.toUtf8(); // here, not on the window's thread
            task.text = QString();
            break;
        case Task::Kind::Fresh:
            if (task.base.kind == JournalBase::Kind::File) {
                if (!baseFile(task.base))
                    return {platform::IoResult::success(), true}; // changed since it was read
                j.base = platform::Journal::Base::File;
                j.baseSize = baseSize_;
                j.baseHash = baseHash_;
            } else {
                j.base = platform::Journal::Base::Body; // no text
            }
            j.log = task.edits;
            break;
        }
        j.saving = task.saving;
        const QByteArray bytes = platform::journalBytes(j);
        j.body = QByteArray();
        const platform::IoResult r = platform::writeJournalBytes(task.path, bytes);
        if (r)
            *bytes_ += bytes.size();
        return {r, !r};
    }

    // The length and SHA-1 of the base file while it is as stamped; false once it is not.
    bool baseFile(const JournalBase& base) {
        if (basePath_ == base.path && baseStamp_ == base.stamp && !baseHash_.isEmpty())
            return true;
        QByteArray bytes;
        if (!platform::readStampedFile(base.path, base.stamp, bytes))
            return false;
        basePath_ = base.path;
        baseStamp_ = base.stamp;
        baseSize_ = bytes.size();
        baseHash_ = platform::contentHash(bytes);
        return true;
    }

    std::shared_ptr<std::atomic<qint64>> bytes_;
    QString onDisk_; // the journal known to be whole on disk
    QString basePath_;
    platform::FileStamp baseStamp_;
    qint64 baseSize_ = 0;
    QByteArray baseHash_;
};

JournalKeeper::JournalKeeper(const QString& folder, std::function<Page()> page,
                             std::function<QString()> text, QObject* parent)
    : QObject(parent)
    , folder_(folder)
    , page_(std::move(page))
    , text_(std::move(text))
    , process_(platform::currentProcess())
    , window_(nextWindow++)
    , bytes_(std::make_shared<std::atomic<qint64>>(0)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &JournalKeeper::writeSoon);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &JournalKeeper::checkBase);
    writer_ = std::make_unique<Writer>(bytes_);
    writer_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("journal"));
    thread_.start();
}

JournalKeeper::~JournalKeeper() {
    timer_.stop();
    thread_.quit();
    thread_.wait();
}

qint64 JournalKeeper::bytesWritten() const {
    return *bytes_;
}

void JournalKeeper::noteEdit(qsizetype at, qsizetype removed, const QString& inserted,
                             qsizetype length) {
    // Typing, and Backspace over what was just typed, grow one edit of the log.
    if (!pending_.isEmpty()) {
        PendingEdit& last = pending_.last();
        const qsizetype end = last.at + last.inserted.size();
        if (removed == 0 && at == end) {
            last.inserted += inserted;
            last.length = length;
            noteChange();
            return;
        }
        if (inserted.isEmpty() && removed > 0 && at + removed == end &&
            removed <= last.inserted.size()) {
            last.inserted.chop(removed);
            last.length = length;
            noteChange();
            return;
        }
    }
    pending_.append({at, removed, inserted, length});
    noteChange();
}

void JournalKeeper::noteChange() {
    if (!dirty_) {
        dirty_ = true;
        watchBase(true);
    }
    // Not restarted by every key: while the user types, the journal is written once a second.
    if (!timer_.isActive())
        timer_.start(kDelayMs);
}

platform::Journal JournalKeeper::headerOf(const Page& page) const {
    platform::Journal journal;
    journal.pagePath = page.pagePath;
    journal.processId = process_.id;
    journal.processStart = process_.start;
    journal.codePage = page.codePage;
    journal.bom = page.bom;
    journal.lfLineEnds = page.lfLineEnds;
    journal.content = platform::Journal::Content::Text;
    journal.pageStamp = page.stamp;
    return journal;
}

JournalKeeper::Task JournalKeeper::nextTask() {
    const Page page = page_();
    Task task;
    task.header = headerOf(page);
    task.path = platform::journalPath(folder_, page.pagePath, process_.id, window_);
    if (current_ != task.path)
        task.previous = current_;
    const bool onFile = base_.kind == JournalBase::Kind::File && (!journaled_ || baseOnFile_);
    if (onFile && changedOnDisk(base_))
        wholeNeeded_ = true; // the file the log starts from is gone
    if (!journaled_ && base_.kind == JournalBase::Kind::Unknown)
        wholeNeeded_ = true;
    if (journaled_ && !task.previous.isEmpty())
        wholeNeeded_ = true; // the page took another name
    qint64 pendingBytes = 0;
    for (const PendingEdit& edit : std::as_const(pending_))
        pendingBytes += edit.inserted.size() + 64; // with its line
    if (logBytes_ + pendingBytes >= std::max(kSmallestFold, baseBytes_))
        wholeNeeded_ = true;

    if (wholeNeeded_) {
        task.kind = Task::Kind::Whole;
        task.text = text_();
        baseOnFile_ = false;
        baseBytes_ = task.text.size();
        logBytes_ = 0;
    } else {
        task.kind = journaled_ && !rebaseNeeded_ ? Task::Kind::Append : Task::Kind::Fresh;
        if (task.kind == Task::Kind::Fresh) {
            task.base = base_;
            baseOnFile_ = base_.kind == JournalBase::Kind::File;
            baseBytes_ = baseOnFile_ ? base_.stamp.size : 0;
            logBytes_ = 0;
        }
        for (const PendingEdit& edit : std::as_const(pending_))
            task.edits.append({edit.at, edit.removed, edit.inserted.toUtf8(), edit.length});
        logBytes_ += pendingBytes;
    }
    pending_.clear();
    journaled_ = true;
    wholeNeeded_ = rebaseNeeded_ = false;
    current_ = task.path;
    watchBase(true);
    return task;
}

void JournalKeeper::post(Task task) {
    QMetaObject::invokeMethod(
        writer_.get(),
        [this, task = std::move(task)]() mutable {
            const Outcome outcome = writer_->run(std::move(task));
            QMetaObject::invokeMethod(
                this, [this, outcome] { report(outcome.result, outcome.wholeNeeded); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void JournalKeeper::writeSoon() {
    if (dirty_)
        post(nextTask());
}

void JournalKeeper::report(const platform::IoResult& result, bool wholeNeeded) {
    // Once the page is saved, a journal that could not be written matters no more.
    if (!result && !failureSaid_ && dirty_) {
        failureSaid_ = true;
        emit writeFailed(result.reason);
    }
    if (wholeNeeded && journaled_) {
        wholeNeeded_ = true;
        // A base that went is replaced at once; a failed write waits for the next change.
        if (result && dirty_)
            timer_.start(0);
    }
    emit written();
}

void JournalKeeper::watchBase(bool on) {
    // The file the log starts from is watched while the page is modified, so that the text is
    // written whole the moment another program changes it.
    const bool watch = on && dirty_ && base_.kind == JournalBase::Kind::File &&
                       (!journaled_ || baseOnFile_) && !wholeNeeded_;
    const QStringList watched = watcher_.files();
    if (watch && !watched.contains(base_.path)) {
        if (!watched.isEmpty())
            watcher_.removePaths(watched);
        if (QFileInfo::exists(base_.path)) // gone already: the next write finds it so
            watcher_.addPath(base_.path);
    } else if (!watch && !watched.isEmpty()) {
        watcher_.removePaths(watched);
    }
}

void JournalKeeper::checkBase() {
    const bool onFile = base_.kind == JournalBase::Kind::File && (!journaled_ || baseOnFile_);
    if (!dirty_ || !onFile || wholeNeeded_)
        return;
    if (changedOnDisk(base_)) {
        wholeNeeded_ = true;
        watchBase(false);
        timer_.start(0);
    } else {
        watchBase(true); // a replaced file is watched again
    }
}

void JournalKeeper::forget(const JournalBase& base) {
    timer_.stop();
    pending_.clear();
    dirty_ = journaled_ = baseOnFile_ = wholeNeeded_ = rebaseNeeded_ = false;
    base_ = base;
    logBytes_ = 0;
    watchBase(false);
    const QString path = std::exchange(current_, QString());
    if (path.isEmpty())
        return;
    Task task;
    task.kind = Task::Kind::Remove;
    task.path = path;
    post(std::move(task));
}

void JournalKeeper::rewritten(const JournalBase& base) {
    // The file holds the text now, so the edits so far are in it.
    pending_.clear();
    base_ = base;
    if (!journaled_)
        return;
    if (base.kind == JournalBase::Kind::File)
        rebaseNeeded_ = true;
    else
        wholeNeeded_ = true;
    // Until then the journal still logs against the file as it was, with the save mark: were
    // the program to end now, the next start finds the file written and gives the journal up.
    if (!timer_.isActive())
        timer_.start(kDelayMs);
}

void JournalKeeper::beginSave() {
    if (!dirty_)
        return;
    timer_.stop();
    Task task = nextTask();
    task.saving = true;
    post(std::move(task));
    waitForWrites();
}

void JournalKeeper::adopt(const platform::Journal& journal, const JournalBase& base,
                          const QList<platform::JournalEdit>& log) {
    timer_.stop();
    pending_.clear();
    for (const platform::JournalEdit& edit : log)
        pending_.append({edit.at, edit.removed, QString::fromUtf8(edit.inserted), edit.length});
    dirty_ = true;
    journaled_ = baseOnFile_ = rebaseNeeded_ = false;
    base_ = base;
    wholeNeeded_ = base.kind != JournalBase::Kind::File;
    logBytes_ = 0;
    current_.clear();
    Task task = nextTask();
    task.previous = journal.file; // the earlier run's file goes once this one is on disk
    post(std::move(task));
}

JournalKeeper::Outcome JournalKeeper::runNow(Task task) {
    Outcome outcome;
    QMetaObject::invokeMethod(
        writer_.get(), [&] { outcome = writer_->run(std::move(task)); },
        Qt::BlockingQueuedConnection);
    return outcome;
}

platform::IoResult JournalKeeper::writeNow(const QStringList& fallbacks) {
    timer_.stop();
    waitForWrites();
    dirty_ = true;
    const auto tell = [](const QString& line) {
        std::fputs((QStringLiteral("marlune: ") + line + u'\n').toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    };
    // What the journal lacks, as any write; when its base has gone, the whole text.
    Outcome outcome = runNow(nextTask());
    if (outcome.result && outcome.wholeNeeded) {
        wholeNeeded_ = true;
        outcome = runNow(nextTask());
    }
    platform::IoResult result = outcome.result;
    if (result)
        return result;
    tell(QStringLiteral("%1 には書き出せません: %2").arg(folder_, result.reason));
    // The whole text in the first other folder that takes it.
    const Page page = page_();
    for (const QString& folder : fallbacks) {
        Task task;
        task.kind = Task::Kind::Whole;
        task.header = headerOf(page);
        task.path = platform::journalPath(folder, page.pagePath, process_.id, window_);
        task.previous = current_;
        task.text = text_();
        const QString path = task.path;
        result = runNow(std::move(task)).result;
        if (!result) {
            tell(QStringLiteral("%1 には書き出せません: %2").arg(folder, result.reason));
            continue;
        }
        current_ = path;
        journaled_ = true;
        baseOnFile_ = wholeNeeded_ = rebaseNeeded_ = false;
        tell(QStringLiteral("保存されていなかったテキストを次のファイルに書き出しました: ") + path);
        return result;
    }
    wholeNeeded_ = true;
    tell(QStringLiteral("保存されていなかったテキストを書き出せませんでした: ") + result.reason);
    return result;
}

void JournalKeeper::waitForWrites() {
    QMetaObject::invokeMethod(
        writer_.get(), [] {}, Qt::BlockingQueuedConnection);
}
