// The journal of unsaved text: kept while the page is modified, offered back after an end that
// left it behind.
#include "app/Form1.h"
#include "document/JournalChoices.h"
#include "document/JournalKeeper.h"
#include "document/NewFile.h"
#include "document/TextFile.h"
#include "editbox/EditBox.h"
#include "platform/JournalFile.h"
#include "platform/SafeFile.h"

#include <algorithm>
#include <QLocale>

void Form1::startJournal() {
    journal_ = new JournalKeeper(
        journalFolder(),
        [this] {
            JournalKeeper::Page page{TextFileName == newFileName() ? QString() : TextFileName,
                                     DocumentEncoding.codePage, DocumentEncoding.bom,
                                     DocumentLineEnds == LineEnds::Lf, std::nullopt};
            if (!stampedPath_.isEmpty() && stampedPath_ == page.pagePath)
                page.stamp = stamp_;
            return page;
        },
        [this] { return Text1->text(); }, this);
    connect(Text1, &editbox::EditBox::edited, journal_,
            [this](qsizetype pos, qsizetype removed, const QString& inserted) {
                journal_->noteEdit(pos, removed, inserted, Text1->characterCount());
            });
    connect(journal_, &JournalKeeper::writeFailed, this, [this](const QString& reason) {
        services_.messages.show(
            this,
            QStringLiteral("保存されていない変更を控えるファイルを書けませんでした") +
                QStringLiteral("\r\n") + reason,
            QStringLiteral("Marlune"), platform::mb::IconWarning);
    });
    // What a run that was killed while it wrote a journal left half done goes.
    for (const QString& folder : QStringList{journal_->folder()} + journalFallbackFolders())
        platform::removeLeftovers(folder);
}

void Form1::forgetJournal() {
    journal_->forget(journalBase(TextFileName));
}

JournalBase Form1::journalBase(const QString& path) const {
    if (Text1->characterCount() == 0)
        return {JournalBase::Kind::Empty, {}, {}};
    if (!stampedPath_.isEmpty() && stampedPath_ == path && stampReadsBack_)
        return {JournalBase::Kind::File, path, stamp_};
    return {JournalBase::Kind::Unknown, {}, {}};
}

void Form1::offerStartupJournals() {
    if (stampedPath_.isEmpty())
        offerJournals(TextFileName == newFileName() ? QString() : TextFileName);
}

namespace {

// The lines that the question about one journal adds to its first two.
QStringList notesOn(const JournalChoice& c, const PageOnDisk& page, qsizetype index,
                    const QList<JournalChoice>& offered) {
    const qsizetype count = offered.size();
    QStringList notes;
    const bool copy = c.journal.content == platform::Journal::Content::Bytes;
    if (page.exists && !page.readable)
        notes << QStringLiteral("このファイルは読めません: ") + page.readFailure;
    if (copy)
        notes << QStringLiteral("これは、上書き保存を始める前のファイルの内容です。");
    else if (c.journal.saving)
        notes << QStringLiteral("前回はこのファイルへの保存の途中で終了しました。");
    if (c.pageChanged)
        notes << (page.exists
                      ? QStringLiteral("このファイルは、その後ほかのプログラムによって変更されて"
                                       "います。")
                      : QStringLiteral("このファイルは、その後削除されています。"));
    if (c.damaged)
        notes << QStringLiteral("この控えは壊れています。読み取れた部分だけを復元します。");
    if (count > 1) {
        // Yes keeps the others for later, but for the copy that this journal's text starts
        // from, which goes with it.
        const bool othersStay = std::any_of(offered.begin(), offered.end(), [&](const auto& o) {
            return o.journal.file != c.journal.file && o.journal.file != c.baseCopy;
        });
        notes << QStringLiteral("控えは %1 件あり、これは新しい順で %2 件目 (%3 の記録) です。")
                         .arg(count)
                         .arg(index + 1)
                         .arg(QLocale().toString(c.journal.written,
                                                 QStringLiteral("yyyy/MM/dd HH:mm"))) +
                     (othersStay ? QStringLiteral("はいで復元すると、残りは次に開いたときに"
                                                  "表示します。")
                                 : QString());
    }
    return notes;
}

} // namespace

bool Form1::offerJournals(const QString& pagePath) {
    QList<platform::Journal> left;
    for (const QString& folder : QStringList{journal_->folder()} + journalFallbackFolders())
        left += platform::orphanJournals(folder, pagePath);
    if (left.isEmpty())
        return false;
    // A run that was killed while it saved may have left its temporary file beside the page.
    for (const platform::Journal& j : std::as_const(left))
        if (j.saving && !pagePath.isEmpty())
            platform::removeTemporaryLeftovers(pagePath, j.processId);
    const PageOnDisk page = readPageOnDisk(pagePath);
    QList<JournalChoice> choices = journalChoices(left, page);
    left.clear();

    const QString shown = pagePath.isEmpty() ? newFileName() : pagePath;
    QList<JournalChoice> offered;
    for (JournalChoice& c : choices) {
        if (c.redundant) {
            platform::removeJournal(c.journal.file); // nothing in it that the page lacks
        } else if (c.lost) {
            const int answer = services_.messages.show(
                this,
                QStringLiteral("前回保存されなかった変更が残っていますが、元にしたファイルの内容"
                               "がその後変わったため、復元できません。\r\n") +
                    shown + QStringLiteral("\r\n控えのファイル: ") + c.journal.file +
                    QStringLiteral("\r\nこの控えを削除しますか？"),
                QStringLiteral("確認"), platform::mb::IconWarning + platform::mb::YesNo);
            if (answer == platform::mb::AnswerYes)
                platform::removeJournal(c.journal.file);
        } else {
            offered.append(std::move(c));
        }
    }
    for (qsizetype i = 0; i < offered.size(); ++i) {
        const JournalChoice& c = offered.at(i);
        const QStringList notes = notesOn(c, page, i, offered);
        const int answer = services_.messages.show(
            this,
            QStringLiteral("前回保存されなかった変更が残っています。復元しますか？") +
                QStringLiteral("\r\n") + shown +
                (notes.isEmpty() ? QString()
                                 : QStringLiteral("\r\n") + notes.join(QStringLiteral("\r\n"))),
            QStringLiteral("確認"), platform::mb::IconWarning + platform::mb::YesNo);
        if (answer == platform::mb::AnswerYes) {
            restoreJournal(c, page);
            return true; // the others stay for a later start
        }
        platform::removeJournal(c.journal.file);
    }
    return false;
}

void Form1::restoreJournal(const JournalChoice& choice, const PageOnDisk& page) {
    const platform::Journal& found = choice.journal;
    Text1->setText(choice.text);
    DocumentEncoding = choice.encoding;
    DocumentLineEnds = choice.lineEnds;
    TextFileName = found.pagePath.isEmpty() ? newFileName() : found.pagePath;
    // A later save asks before it overwrites a file that another program changed since the
    // journal was written. The file that a save cut short, or that a copy of its old bytes
    // was kept for, was changed by this program: the user has just chosen the text over it.
    stampReadsBack_ = false;
    declinedStamp_.reset();
    const bool copy = found.content == platform::Journal::Content::Bytes;
    if (found.pagePath.isEmpty()) {
        stampedPath_.clear();
    } else if (copy || found.saving || !choice.pageChanged) {
        stampedPath_ = page.exists ? found.pagePath : QString();
        stamp_ = page.stamp;
    } else {
        stampedPath_ = found.pagePath;
        stamp_ = found.pageStamp.value_or(platform::FileStamp{});
        // Told of the change and choosing the journal, the user is not asked to read it.
        if (page.exists)
            declinedStamp_ = page.stamp;
    }
    Text1_Change(); // a modified page, whose journal this one becomes
    if (choice.baseIsPage && !choice.damaged)
        journal_->adopt(found, {JournalBase::Kind::File, found.pagePath, page.stamp}, found.log);
    else
        journal_->adopt(found);
    // The copy of the old bytes that the journal's log started from is the page that the
    // restored text was being saved over: it goes once the journal stands without it.
    if (!choice.baseCopy.isEmpty()) {
        journal_->waitForWrites();
        platform::removeJournal(choice.baseCopy);
    }
}
