#include "editing/Favorites.h"

#include "app/Form1.h"
#include "document/LastChar.h"
#include "document/NewFile.h"
#include "platform/WinNames.h"

#include <QAction>

QStringList ParseFavorites(const QString& value) {
    const QString stored = value.contains(QLatin1Char(',')) ? value : QStringLiteral(",");
    QStringList list{QString()};
    qsizetype start = 0;
    for (qsizetype p = stored.indexOf(QLatin1Char(',')); p >= 0;
         p = stored.indexOf(QLatin1Char(','), p + 1)) {
        list.append(stored.mid(start, p - start));
        start = p + 1;
    }
    return list;
}

QString JoinFavorites(const QStringList& useFiles) {
    QString out;
    for (qsizetype i = 1; i < useFiles.size(); ++i) {
        const QString& entry = useFiles.at(i);
        if (entry.isEmpty() || entry.contains(QLatin1Char(',')) ||
            entry.contains(QLatin1Char('\n')) || entry.contains(QLatin1Char('\r')))
            continue;
        out += entry + QLatin1Char(',');
    }
    return out.isEmpty() ? QStringLiteral(",") : out;
}

void Form1::m_addusefile_click() {
    if (TextFileName == NewFileName())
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
    OpenOtherPage(openedPath(path));
}

void Form1::OpenOtherPage(const QString& path) {
    if (Status == u"*") {
        if (TextFileName == NewFileName()) {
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
