#pragma once

// Test doubles for the services a test cannot drive: they answer from a script and record what
// they were asked.

#include "platform/Clipboard.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

#include <functional>
#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

struct AskedMessage {
    QString text;
    QString title;
    int flags = 0;
};

class ScriptedMessageBox final : public platform::MessageBoxService {
public:
    QQueue<int> answers;          // answers in order; when empty: Ok / No / Cancel
    QList<AskedMessage> asked;    // every message shown
    std::function<void()> onShow; // runs as each message is shown

    int show(QWidget*, const QString& text, const QString& title, int flags) override;
};

struct AskedDialog {
    bool save = false;
    QList<platform::FileFilter> filters;
    QString initialDir;
    QList<platform::FileDialogChoice> choices; // as offered
};

class ScriptedFileDialog final : public platform::FileDialogService {
public:
    QQueue<QString> answers; // chosen paths in order; "" (or none left) is a cancel
    // For each dialog in order, the items chosen in its lists by their text; none (or an empty
    // entry) keeps what was offered.
    QQueue<QStringList> chosen;
    QList<AskedDialog> asked;

    using platform::FileDialogService::getOpenFileName;
    using platform::FileDialogService::getSaveFileName;
    QString getOpenFileName(QWidget*, const QList<platform::FileFilter>& filters,
                            const QString& initialDir,
                            QList<platform::FileDialogChoice>& choices) override;
    QString getSaveFileName(QWidget*, const QList<platform::FileFilter>& filters,
                            const QString& initialDir,
                            QList<platform::FileDialogChoice>& choices) override;

private:
    QString answer(bool save, const QList<platform::FileFilter>& filters, const QString& initialDir,
                   QList<platform::FileDialogChoice>& choices);
};

class MemoryClipboard final : public platform::ClipboardService {
public:
    QString content;
    QString text() const override { return content; }
    void setText(const QString& text) override { content = text; }
    void clear() override { content.clear(); }
};

// Records what it was told to open, activate and type; answers from its fields.
class RecordingShell final : public platform::ShellService {
public:
    QStringList opened;      // every file opened, by either call
    QStringList openedTypes; // for each: the content type asked for, "" for the file's own
    QStringList activated;
    QStringList keysSent;
    QStringList lookedUp;      // the content types looked up
    QString executable;        // what findExecutableFor and browserExecutable answer
    QStringList browserOpened; // every address or file given to the browser
    int browserLookups = 0;
    bool openSucceeds = true;
    bool activateSucceeds = true;
    bool sendKeysSucceeds = true;
    bool confined = false; // what browserIsConfined answers

    bool openFile(const QString& path) override { return openFileAs(path, QString()); }
    bool openFileAs(const QString& path, const QString& contentType) override {
        opened << path;
        openedTypes << contentType;
        return openSucceeds;
    }
    QString findExecutableFor(const QString& contentType) override {
        lookedUp << contentType;
        return executable;
    }
    QString browserExecutable() override {
        ++browserLookups;
        return executable;
    }
    bool openInBrowser(const QString& addressOrPath) override {
        browserOpened << addressOrPath;
        return openSucceeds;
    }
    bool browserIsConfined() override { return confined; }
    bool activateWindow(const QString& title) override {
        activated << title;
        return activateSucceeds;
    }
    bool sendKeys(const QString& keys) override {
        keysSent << keys;
        return sendKeysSucceeds;
    }
};
