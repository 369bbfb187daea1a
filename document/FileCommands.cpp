// The File menu: New, Open, Save, Save As, Quit, and the save question they share.
#include "app/Form1.h"
#include "document/FileDialogs.h"
#include "document/NewFile.h"
#include "document/SaveAsName.h"
#include "editbox/EditBox.h"

#include <QDir>

// True tells the caller that it may drop the current text: nothing was modified, the answer was
// No, or the save asked for went through. Cancel gives false.
bool Form1::askToSave(int buttons) {
    int answer = 0;
    // For an unmodified page the answer stays 0, which passes both tests below, so the caller goes
    // on without a question.
    if (Status == u"*")
        answer = services_.messages.show(
            this, QStringLiteral("テキストが変更されています\r\nセーブしますか？"),
            QStringLiteral("確認"), platform::mb::IconWarning + buttons);
    if (answer == platform::mb::AnswerYes) {
        if (TextFileName == newFileName())
            return m_name_Click(); // a Yes that saved nothing keeps the text
        return writeAndReport(TextFileName);
    }
    return answer != platform::mb::AnswerCancel;
}

void Form1::m_new_Click() {
    if (!askToSave(platform::mb::YesNoCancel))
        return;
    Text1->setText(QString());
    forgetDocumentFile();
    setCurrentDocument(newFileName());
}

void Form1::m_open_Click() {
    if (!askToSave(platform::mb::YesNoCancel))
        return;
    QList<platform::FileDialogChoice> choices = openChoices();
    const QString path =
        ShowOpenDialog(services_.dialogs, this, openFilterList(), QDir::currentPath(), choices);
    if (const platform::IoResult r = LoadDocument(path, chosenOpenCodePage(choices)); !r)
        showFileFailure(FileAction::Read, path, r.reason);
}

void Form1::m_save_Click() {
    // The placeholder name means that the page has no file yet, so Save becomes Save As.
    if (TextFileName == newFileName()) {
        m_name_Click();
        return;
    }
    saveAndReport(TextFileName);
}

// True only once the file is written. A cancelled dialog, a refused overwrite, and a declined or
// failed write all give false, which askToSave hands on to stop New or Open.
bool Form1::m_name_Click() {
    QList<platform::FileDialogChoice> choices = saveChoices(DocumentEncoding, DocumentLineEnds);
    const QString path =
        ShowSaveDialog(services_.dialogs, this, saveFilterList(), QDir::currentPath(), choices);
    if (path.isEmpty())
        return false;
    // The message names the file that was tried, ".html" included.
    const QString target = saveAsName(path);
    if (!confirmOverwrite(target))
        return false;
    const SaveFormat format = chosenSaveFormat(choices, DocumentEncoding, DocumentLineEnds);
    // Compares code pages alone: going from UTF-8 to UTF-8 with a BOM offers nothing, going to
    // EUC-JP does.
    if (format.encoding.codePage != DocumentEncoding.codePage)
        offerDeclarationRewrite(format.encoding.codePage);
    if (const platform::IoResult r = saveDocumentAs(path, format.encoding, format.lineEnds); !r) {
        // A declined save gets no failure message, but still counts as not saved.
        if (!r.declined)
            showFileFailure(FileAction::Write, target, r.reason);
        return false;
    }
    return true;
}

void Form1::m_quit_Click() {
    close();
}
