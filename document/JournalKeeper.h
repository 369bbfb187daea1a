#pragma once

#include "platform/FileStamp.h"
#include "platform/IoResult.h"
#include "platform/JournalFile.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

// Where journals live: $XDG_STATE_HOME/marlune/ (~/.local/state/marlune/), ending in "/".
QString journalFolder();
// Where a journal goes when the program must end at once and that folder cannot take it:
// $XDG_RUNTIME_DIR/marlune/, then the home folder. Start-up looks in all three.
QStringList journalFallbackFolders();

// What the text was when the page was last clean, which the journal's log starts from.
struct JournalBase {
    enum class Kind {
        Empty,   // no text
        File,    // the page's file, as `stamp` says it was then
        Unknown, // neither: the first write holds the whole text
    };
    Kind kind = Kind::Empty;
    QString path;
    platform::FileStamp stamp;
};

// Keeps the journal of the window's page while it is modified, written about a second after a
// change by a thread of its own so that typing never waits for the disk, and removed once the
// page is saved or its changes are given up.
//
// The journal logs the edits made since the page was last whole on disk or in the journal: a
// page read from its file is its base as long as the file stays as it was read, and a page
// without a file starts from no text, so typing into a large page writes what was typed and
// not the page. The text is written whole (folded) when there is no such base, when the log
// has grown as large as its base, and as soon as the page's file changes on disk.
class JournalKeeper : public QObject {
    Q_OBJECT
public:
    // What the journal's header says of the page, taken on the window's thread when a write is
    // due: its path ("" without a file), how its file is coded, and its file as last read or
    // written.
    struct Page {
        QString pagePath;
        QByteArray codePage;
        bool bom = false;
        bool lfLineEnds = false;
        std::optional<platform::FileStamp> stamp;
    };
    JournalKeeper(const QString& folder, std::function<Page()> page, std::function<QString()> text,
                  QObject* parent = nullptr);
    // Waits for the writes in progress; the journal stays if the page is still modified.
    ~JournalKeeper() override;

    // The text changed at `at`: `removed` characters went, `inserted` came, and the text is
    // `length` long now. The edit reaches the journal within about a second.
    void noteEdit(qsizetype at, qsizetype removed, const QString& inserted, qsizetype length);
    // The page is modified (with or without an edit): a journal holds it within about a second.
    void noteChange();
    // The page is saved, loaded or new and holds no unsaved change: its journal goes, and later
    // edits start from `base` (until one is given, from nothing known).
    void forget(const JournalBase& base = {JournalBase::Kind::Unknown, {}, {}});
    // The page's text was written to its file, and the page stays modified: the journal starts
    // again from `base` (the file as written), within about a second.
    void rewritten(const JournalBase& base);
    // A save of the page begins: what the journal lacks is written and synced now, with a mark
    // that the save began, so that a save cut short leaves a journal of the text it wrote. Does
    // nothing for a page with no journal.
    void beginSave();
    // Takes over a journal that an earlier run left for the page now shown, whose text the page
    // holds now, so that it stays until the page is saved or given up and is not offered to
    // another copy of the program. It is written again as this run's, from `base` and `log`
    // when its base is the page's file still (JournalBase::Kind::File), else whole; then the
    // earlier file goes.
    void adopt(const platform::Journal& journal,
               const JournalBase& base = {JournalBase::Kind::Unknown, {}, {}},
               const QList<platform::JournalEdit>& log = {});
    // Compares the page's file with the base that the journal logs against: when another
    // program has changed, replaced or removed it, the text is written whole at once.
    void checkBase();
    // Writes at once, waiting for it (the program is ending and cannot wait for the timer);
    // when the folder cannot take it, the whole text goes to the first of `fallbacks` that
    // can, and stderr says where it went.
    platform::IoResult writeNow(const QStringList& fallbacks = {});

    // The folder of the journals, ending in "/".
    QString folder() const { return folder_; }
    // The current journal's file; "" while there is none.
    QString currentPath() const { return current_; }
    // Waits until the writes asked for so far are done.
    void waitForWrites();
    // The bytes written to journals so far (for the benchmark).
    qint64 bytesWritten() const;

    // How long after a change the journal is written.
    static constexpr int kDelayMs = 1000;
    // The log is folded into a new whole text once it is this large, or as large as its base.
    static constexpr qint64 kSmallestFold = qint64(256) << 10;

signals:
    // A write failed while the page is modified; said once a run, the journal is tried again at
    // the next change.
    void writeFailed(const QString& reason);
    // A write is done (tests wait for it).
    void written();

private:
    struct Task;
    class Writer;
    // An edit not handed to the writer yet.
    struct PendingEdit {
        qsizetype at = 0;
        qsizetype removed = 0;
        QString inserted;
        qsizetype length = 0;
    };

    void writeSoon();
    platform::Journal headerOf(const Page& page) const;
    Task nextTask();
    void post(Task task);
    struct Outcome;
    Outcome runNow(Task task);
    void report(const platform::IoResult& result, bool wholeNeeded);
    void watchBase(bool on);

    QString folder_;
    std::function<Page()> page_;
    std::function<QString()> text_;
    platform::ProcessIdentity process_;
    int window_ = 0;
    QString current_; // the journal written last, or adopted
    JournalBase base_{JournalBase::Kind::Unknown, {}, {}};
    QList<PendingEdit> pending_;
    bool dirty_ = false;      // the page is modified: a journal must hold it
    bool journaled_ = false;  // a journal with its base is on disk (or on its way there)
    bool baseOnFile_ = false; // that journal's base is the page's file
    bool wholeNeeded_ = false;
    bool rebaseNeeded_ = false;
    qint64 baseBytes_ = 0; // the size of what the log starts from
    qint64 logBytes_ = 0;  // what the log has grown by since
    QTimer timer_;
    QFileSystemWatcher watcher_;
    QThread thread_;
    std::unique_ptr<Writer> writer_; // lives in thread_
    std::shared_ptr<std::atomic<qint64>> bytes_;
    bool failureSaid_ = false;
};
