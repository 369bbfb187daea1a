#pragma once

#include "platform/IoResult.h"
#include "platform/JournalFile.h"

#include <functional>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

// Where journals live: $XDG_STATE_HOME/marlune/ (~/.local/state/marlune/), ending in "/".
QString journalFolder();
// Where a journal goes when the program must end at once and that folder cannot take it:
// $XDG_RUNTIME_DIR/marlune/, then ~/marlune-unsaved/. Start-up looks in all three.
QStringList journalFallbackFolders();

// Keeps the journal of the window's page while it is modified: written about a second after a
// change, by a thread of its own so that typing never waits for the disk, and removed once the
// page is saved or its changes are given up.
class JournalKeeper : public QObject {
    Q_OBJECT
public:
    // What a write keeps: the page's path ("" without a file), how its file is coded, and the
    // editor's text. Taken on the window's thread when a write is due.
    struct Snapshot {
        QString pagePath;
        QByteArray codePage;
        bool bom = false;
        bool lfLineEnds = false;
        QString text;
    };

    JournalKeeper(const QString& folder, std::function<Snapshot()> snapshot,
                  QObject* parent = nullptr);
    // Waits for the writes in progress; the journal stays if the page is still modified.
    ~JournalKeeper() override;

    // The page changed: a write follows within about a second.
    void noteChange();
    // The page is saved, loaded or new and holds no unsaved change: its journal goes.
    void forget();
    // Takes over a journal that an earlier run left for the page now shown, so that it stays
    // until the page is saved or given up, and is not offered to another copy of the program.
    void adopt(const platform::Journal& journal);
    // Writes at once, on this thread (the program is ending and cannot wait); when the folder
    // cannot take it, in the first of `fallbacks` that can, and says on stderr where it went.
    platform::IoResult writeNow(const QStringList& fallbacks = {});

    // The folder of the journals, ending in "/".
    QString folder() const { return folder_; }
    // The current journal's file; "" while there is none.
    QString currentPath() const { return current_; }
    // For tests: waits until the writes asked for so far are done.
    void waitForWrites();

    // How long after a change the journal is written.
    static constexpr int kDelayMs = 1000;

signals:
    // A write failed; said once a run, the journal is tried again at the next change.
    void writeFailed(const QString& reason);
    // A write is done (tests wait for it).
    void written();

private:
    void writeSoon();
    platform::Journal journalOf(const Snapshot& snapshot) const;
    void report(const platform::IoResult& result);

    QString folder_;
    std::function<Snapshot()> snapshot_;
    platform::ProcessIdentity process_;
    int window_ = 0;
    QString current_; // the journal written last, or adopted
    QTimer timer_;
    QThread thread_;
    QObject* worker_ = nullptr; // lives in thread_; deleted when it ends
    bool failureSaid_ = false;
};
