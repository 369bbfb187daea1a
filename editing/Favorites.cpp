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

namespace {

// The file an entry opens: the entry's folder and the real name of the file it names without
// case or by its short alias; the entry itself when no such file is there.
QString openedPath(const QString& entry) {
    const QString name = platform::entryName(entry, false);
    return name.isEmpty() ? entry : entry.left(LastChar(entry, QStringLiteral("/"))) + name;
}

} // namespace

void Form1::RemoveFavorite(const QString& path) {
    // Entries keep their positions: a removed one is blanked, never taken out. An entry stored
    // in another case or as a short alias goes too when it opens this very file.
    for (qsizetype i = 1; i < UseFiles.size(); ++i) {
        const QString& entry = UseFiles.at(i);
        if (entry == path || (!entry.isEmpty() && openedPath(entry) == path))
            UseFiles[i].clear();
    }
}

void Form1::m_usefile_Click(int Index) {
    if (Index < 1 || Index >= m_usefile.size())
        return;
    const QString path = m_usefile.at(Index)->data().toString();
    // A favourite that is gone leaves the list quietly; the document stays as it is.
    if (platform::entryName(path, false).isEmpty()) {
        RemoveFavorite(path);
        return;
    }
    // The name was found without regard to letter case (or by its short alias): the file is
    // opened by its real name. The entry stays as it was written.
    openOtherPage(openedPath(path));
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
