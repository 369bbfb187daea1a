// The document state, the window title and the moves between the editor and its file.
#include "app/Form1.h"
#include "document/JournalKeeper.h"
#include "document/LastChar.h"
#include "document/Recovery.h"
#include "document/SaveAsName.h"
#include "document/TextFile.h"
#include "editbox/EditBox.h"

void Form1::Text1_Change() {
    Status = QStringLiteral("*");
    UpdateTitle();
    journal_->noteChange();
}

void Form1::UpdateTitle() {
    const int n = LastChar(TextFileName, QStringLiteral("/"));
    const QString shown = TextFileName.mid(n);
    setWindowTitle(QStringLiteral(" Marlune  ") + Status + QStringLiteral("  ") + shown);
}

void Form1::setCurrentDocument(const QString& path) {
    TextFileName = path;
    Status = QStringLiteral(" ");
    UpdateTitle();
    journal_->forget(); // nothing unsaved is left
}

platform::IoResult Form1::LoadDocument(const QString& path) {
    if (path.isEmpty())
        return platform::IoResult::success();
    ReadDocument read;
    if (const platform::IoResult r = readDocument(path, read); !r)
        return r;
    Text1->setText(read.editorText);
    DocumentEncoding = read.encoding;
    DocumentLineEnds = read.lineEnds;
    stampedPath_ = path;
    stamp_ = read.stamp;
    setCurrentDocument(path);
    offerJournals(path);
    return platform::IoResult::success();
}

platform::IoResult Form1::WriteEditorText(const QString& path) {
    const platform::IoResult r =
        writeDocument(path, Text1->text(), DocumentEncoding, DocumentLineEnds);
    // What is on disk now is ours: the new text, or the old one that a failed write put back
    // (which changes the file's times). The next save compares against it.
    if (r || path == stampedPath_) {
        if (platform::readFileStamp(path, stamp_))
            stampedPath_ = path;
        else
            stampedPath_.clear();
        emit documentWritten(path);
    }
    return r;
}

platform::IoResult Form1::SaveDocumentAs(const QString& path) {
    if (path.isEmpty())
        return platform::IoResult::success();
    const QString target = saveAsName(path);
    if (const platform::IoResult r = WriteEditorText(target); !r)
        return r;
    const QString before = TextFileName;
    setCurrentDocument(target);
    if (before != target)
        emit documentSavedAs(before, target);
    return platform::IoResult::success();
}

void Form1::forgetDocumentFile() {
    DocumentEncoding = newDocumentEncoding();
    DocumentLineEnds = LineEnds::CrLf;
    stampedPath_.clear();
}

bool Form1::confirmOverwrite(const QString& path) {
    if (stampedPath_.isEmpty() || path != stampedPath_)
        return true;
    platform::FileStamp now;
    if (platform::readFileStamp(path, now) && now == stamp_)
        return true;
    // Changed, replaced or removed since it was read or written: the user decides.
    return services_.messages.show(
               this,
               QStringLiteral("ファイルは他のプログラムによって変更されています。上書きしますか？"),
               QStringLiteral("確認"),
               platform::mb::IconWarning + platform::mb::YesNo) == platform::mb::AnswerYes;
}

bool Form1::writeAndReport(const QString& path) {
    if (!confirmOverwrite(path))
        return false;
    if (const platform::IoResult r = WriteEditorText(path); !r) {
        showFileFailure(FileAction::Write, path, r.reason);
        return false;
    }
    return true;
}

std::optional<QByteArray> Form1::bytesToSave(const QString& text) const {
    return documentBytes(text, DocumentEncoding, DocumentLineEnds);
}

bool Form1::saveAndReport(const QString& path) {
    if (!writeAndReport(path))
        return false;
    setCurrentDocument(path);
    return true;
}

void Form1::showFileFailure(FileAction action, const QString& path, const QString& reason) {
    const QString heading = action == FileAction::Read
                                ? QStringLiteral("ファイルを開けませんでした")
                                : QStringLiteral("ファイルを保存できませんでした");
    services_.messages.show(
        this, heading + QStringLiteral("\r\n") + path + QStringLiteral("\r\n") + reason,
        QStringLiteral("Marlune"), platform::mb::IconWarning);
}

// ---- text rescued when the program ends without a display -------------------------------

void Form1::rescueWithoutAsking() {
    writeSettings();
    if (Status != u"*")
        return;
    // The journal is written now, and the next start offers it back. Nothing is left to try
    // when even this fails: the program is ending without a display.
    if (journal_->writeNow(journalFallbackFolders()))
        Status = QStringLiteral(" ");
}

void Form1::tellRecoveredFiles() {
    const QStringList recovered = takeRecoveredFiles(rescueFolders());
    if (!recovered.isEmpty())
        services_.messages.show(this, recoveredFilesMessage(recovered), QStringLiteral("Marlune"),
                                platform::mb::IconInformation);
}
