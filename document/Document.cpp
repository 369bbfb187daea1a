// The document state, the window title and the moves between the editor and its file.
#include "app/Form1.h"
#include "document/JournalChoices.h"
#include "document/JournalKeeper.h"
#include "document/LastChar.h"
#include "document/Recovery.h"
#include "document/SaveAsName.h"
#include "document/TextFile.h"
#include "editbox/EditBox.h"
#include "encoding/CharsetDeclaration.h"
#include "platform/PathCheck.h"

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
    journal_->forget(journalBase(path)); // nothing unsaved is left
}

platform::IoResult Form1::LoadDocument(const QString& path, const QByteArray& codePage) {
    if (path.isEmpty())
        return platform::IoResult::success();
    ReadDocument read;
    if (const platform::IoResult r = readDocument(path, read, codePage); !r) {
        // A page that is there but cannot be read may be one that a save cut short: its
        // journals are offered, and one put back opens it.
        if (!platform::isAbsent(path) && offerJournals(path))
            return platform::IoResult::success();
        return r;
    }
    showReadDocument(path, std::move(read));
    return platform::IoResult::success();
}

void Form1::showReadDocument(const QString& path, ReadDocument&& read) {
    if (read.breaksKnown)
        Text1->setText(read.editorText, std::move(read.breaks));
    else
        Text1->setText(read.editorText);
    DocumentEncoding = read.encoding;
    DocumentLineEnds = read.lineEnds;
    stampedPath_ = path;
    stamp_ = read.stamp;
    stampReadsBack_ = true;
    declinedStamp_.reset();
    setCurrentDocument(path);
    offerJournals(path);
}

platform::IoResult Form1::WriteEditorText(const QString& path) {
    return writeEditorTextAs(path, DocumentEncoding, DocumentLineEnds);
}

platform::IoResult Form1::writeEditorTextAs(const QString& path,
                                            const encodings::TextEncoding& encoding,
                                            LineEnds lineEnds) {
    if (const platform::IoResult r = platform::checkRepresentable(path); !r)
        return r;
    // A file that holds references reads back as other text than the editor's.
    bool references = false;
    const auto askReferences = [this, &references](const QString& question) {
        references = services_.messages.show(this, question, QStringLiteral("確認"),
                                             platform::mb::IconWarning + platform::mb::YesNo) ==
                     platform::mb::AnswerYes;
        return references;
    };
    // Whatever happens to the file from here, the journal holds the text being written.
    journal_->beginSave();
    const platform::IoResult r =
        writeDocument(path, Text1->textStore(), encoding, lineEnds, askReferences);
    // What is on disk now is ours: the new text, or the old one that a failed write put back
    // (which changes the file's times). The next save compares against it.
    if (r || path == stampedPath_) {
        if (platform::readFileStamp(path, stamp_))
            stampedPath_ = path;
        else
            stampedPath_.clear();
        stampReadsBack_ = r && !references && readsBackAs(Text1->textStore(), lineEnds);
        declinedStamp_.reset();
        emit documentWritten(path);
    }
    if (r)
        journal_->rewritten(journalBase(path));
    return r;
}

platform::IoResult Form1::SaveDocumentAs(const QString& path) {
    return saveDocumentAs(path, DocumentEncoding, DocumentLineEnds);
}

platform::IoResult Form1::saveDocumentAs(const QString& path,
                                         const encodings::TextEncoding& encoding,
                                         LineEnds lineEnds) {
    if (path.isEmpty())
        return platform::IoResult::success();
    const QString target = saveAsName(path);
    if (const platform::IoResult r = writeEditorTextAs(target, encoding, lineEnds); !r)
        return r;
    DocumentEncoding = encoding;
    DocumentLineEnds = lineEnds;
    const QString before = TextFileName;
    setCurrentDocument(target);
    if (before != target)
        emit documentSavedAs(before, target);
    return platform::IoResult::success();
}

void Form1::offerDeclarationRewrite(const QByteArray& codePage) {
    const QString text = Text1->text();
    const QList<encodings::CharsetDeclaration> stale = encodings::staleDeclarations(text, codePage);
    if (stale.isEmpty())
        return;
    const QString label = encodings::declarationLabelFor(codePage);
    if (services_.messages.show(
            this, QStringLiteral("ページの文字コードの宣言を %1 に書き換えますか？").arg(label),
            QStringLiteral("確認"),
            platform::mb::IconWarning + platform::mb::YesNo) != platform::mb::AnswerYes)
        return;
    // One edit from the first declaration to the end of the last; the selection stays on the
    // text it was on.
    const qsizetype from = stale.first().start;
    const qsizetype to = stale.last().start + stale.last().length;
    const QString rewritten = encodings::withDeclarations(text, from, to, stale, label);
    const int start = Text1->selStart();
    const int length = Text1->selLength();
    Text1->setSelStart(int(from));
    Text1->setSelLength(int(to - from));
    Text1->setSelText(rewritten);
    const int moved = int(rewritten.size() - (to - from));
    Text1->setSelStart(start >= to ? start + moved : start);
    Text1->setSelLength(start >= to || start + length <= from ? length : 0);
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
        if (!r.declined)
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
    if (const platform::IoResult r = writeSettings(); !r)
        tellSettingsFailureOnStderr(r.reason);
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
