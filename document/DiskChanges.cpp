// The page changed on disk by another program, noticed when the window is activated again.
#include "app/Form1.h"
#include "document/JournalKeeper.h"
#include "document/TextFile.h"
#include "editbox/EditBox.h"
#include "platform/PathCheck.h"

#include <QApplication>

void Form1::checkPageOnDisk() {
    // Not while a question or dialog of the program's own is open (the window comes back when
    // it closes, in the middle of a command), nor for a page that no file stands for.
    if (checkingDisk_ || QApplication::activeModalWidget() || stampedPath_.isEmpty() ||
        stampedPath_ != TextFileName)
        return;
    journal_->checkBase();
    const QString path = stampedPath_;
    platform::FileStamp now;
    if (!platform::readFileStamp(path, now)) {
        // Removed: the text is all there is of the page now.
        if (platform::isAbsent(path) && Status != u"*")
            Text1_Change();
        return;
    }
    if (now == stamp_ || now == declinedStamp_)
        return;
    checkingDisk_ = true;
    const int answer = services_.messages.show(
        this,
        QStringLiteral("ファイルは他のプログラムによって変更されています。読み込み直しますか？"),
        QStringLiteral("確認"), platform::mb::IconWarning + platform::mb::YesNo);
    checkingDisk_ = false;
    if (answer != platform::mb::AnswerYes) {
        declinedStamp_ = now; // a save asks before it overwrites the other program's text
        return;
    }
    ReadDocument read;
    if (const platform::IoResult r = readDocument(path, read); !r) {
        showFileFailure(FileAction::Read, path, r.reason);
        return;
    }
    // The file's text in place of the editor's, as one edit, which the undo takes back.
    const int caret = Text1->selStart();
    Text1->selectAll();
    Text1->setSelText(read.editorText);
    Text1->setSelStart(std::min(caret, Text1->characterCount()));
    DocumentEncoding = read.encoding;
    DocumentLineEnds = read.lineEnds;
    stamp_ = read.stamp;
    stampReadsBack_ = true;
    declinedStamp_.reset();
    setCurrentDocument(path);
}
