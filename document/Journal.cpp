// The journal of unsaved text: kept while the page is modified, offered back after an end that
// left it behind.
#include "app/Form1.h"
#include "document/JournalKeeper.h"
#include "document/NewFile.h"
#include "document/TextFile.h"
#include "editbox/EditBox.h"
#include "platform/JournalFile.h"

void Form1::startJournal() {
    journal_ = new JournalKeeper(
        journalFolder(),
        [this] {
            return JournalKeeper::Snapshot{TextFileName == newFileName() ? QString() : TextFileName,
                                           DocumentEncoding.codePage, DocumentEncoding.bom,
                                           DocumentLineEnds == LineEnds::Lf, Text1->text()};
        },
        this);
    connect(journal_, &JournalKeeper::writeFailed, this, [this](const QString& reason) {
        services_.messages.show(
            this,
            QStringLiteral("保存されていない変更を控えるファイルを書けませんでした") +
                QStringLiteral("\r\n") + reason,
            QStringLiteral("Marlune"), platform::mb::IconWarning);
    });
}

void Form1::forgetJournal() {
    journal_->forget();
}

void Form1::offerStartupJournals() {
    if (stampedPath_.isEmpty())
        offerJournals(TextFileName == newFileName() ? QString() : TextFileName);
}

void Form1::offerJournals(const QString& pagePath) {
    const QString shown = pagePath.isEmpty() ? newFileName() : pagePath;
    QList<platform::Journal> left;
    for (const QString& folder : QStringList{journal_->folder()} + journalFallbackFolders())
        left += platform::orphanJournals(folder, pagePath);
    for (const platform::Journal& found : left) {
        const int answer = services_.messages.show(
            this,
            QStringLiteral("前回保存されなかった変更が残っています。復元しますか？") +
                QStringLiteral("\r\n") + shown,
            QStringLiteral("確認"), platform::mb::IconWarning + platform::mb::YesNo);
        if (answer == platform::mb::AnswerYes) {
            restoreJournal(found);
            return; // older ones stay for a later start
        }
        platform::removeJournal(found.file);
    }
}

void Form1::restoreJournal(const platform::Journal& found) {
    const LineEnds lineEnds = found.lfLineEnds ? LineEnds::Lf : LineEnds::CrLf;
    encodings::TextEncoding encoding(found.codePage, found.bom);
    QString text;
    if (found.content == platform::Journal::Content::Text) {
        text = QString::fromUtf8(found.body);
    } else {
        // The bytes of a file as they were before a write: read as the page would be, or in
        // the encoding the page was read in when it was chosen rather than found.
        encodings::DetectedText read =
            encodings::decodePage(found.body, encodings::systemCodePage());
        if (!read.ok || read.encoding.codePage != found.codePage) {
            encodings::DetectedText chosen = encodings::decodeAs(found.body, found.codePage);
            if (chosen.ok)
                read = std::move(chosen);
        }
        text = joinLoadedLines(read.text, lineEnds);
        if (read.ok)
            encoding = read.encoding;
    }
    Text1->setText(text);
    DocumentEncoding = encoding;
    DocumentLineEnds = lineEnds;
    journal_->adopt(found);
    Text1_Change(); // a modified page, whose journal is this one
}
