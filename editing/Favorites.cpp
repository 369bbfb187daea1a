#include "app/Form1.h"
#include "document/LastChar.h"
#include "document/NewFile.h"
#include "platform/WinNames.h"

#include <QAction>

void Form1::m_addusefile_click() {
    if (TextFileName == newFileName())
        return;
    UseFiles.append(TextFileName);
}

void Form1::m_delusefile_Click() {
    RemoveFavorite(TextFileName);
}

void Form1::RemoveFavorite(const QString& path) {
    // Entries keep their positions: a removed one is blanked, never taken out.
    for (qsizetype i = 1; i < UseFiles.size(); ++i)
        if (UseFiles.at(i) == path)
            UseFiles[i].clear();
}

void Form1::m_usefile_Click(int Index) {
    if (Index < 1 || Index >= m_usefile.size())
        return;
    const QString path = m_usefile.at(Index)->data().toString();
    // A favourite that is gone leaves the list quietly; the document stays as it is.
    const QString name = platform::entryName(path, false);
    if (name.isEmpty()) {
        RemoveFavorite(path);
        return;
    }
    // The name was found without regard to letter case (or by its short alias): the file is
    // opened by its real name. The entry stays as it was written.
    openOtherPage(path.left(LastChar(path, QStringLiteral("/"))) + name);
}

void Form1::openOtherPage(const QString& path) {
    if (Status == u"*") {
        if (TextFileName == newFileName()) {
            const int answer = services_.messages.show(
                this, QStringLiteral("セーブしてからファイルを開きますか？"),
                QStringLiteral("確認"), platform::mb::IconWarning + platform::mb::YesNoCancel);
            if (answer == platform::mb::AnswerYes) {
                if (!m_name_Click())
                    return; // nothing was saved: the text stays
            } else if (answer != platform::mb::AnswerNo) {
                return;
            }
        } else {
            // A named document is written to its own file without a question.
            if (!saveAndReport(TextFileName))
                return;
        }
    }
    if (const platform::IoResult r = LoadDocument(path); !r)
        showFileFailure(FileAction::Read, path, r.reason);
}
