// The pages of the current document's folder, in the right-click menu.
#include "editing/SameFolder.h"
#include "app/Form1.h"
#include "document/LastChar.h"
#include "document/NewFile.h"
#include "editing/ItemArray.h"
#include "editing/MenuLimits.h"
#include "editing/RightClick.h"
#include "platform/WinNames.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <vector>

void sortSameFolderNames(QStringList& names) {
    // By name as the Windows file system keeps a folder: each UTF-16 unit compared in its
    // upper-case form (so "_" comes after the letters); names equal that way by their own
    // units, so the order never depends on the listing.
    struct Keyed {
        QString key;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(names.size()));
    for (const QString& name : std::as_const(names)) {
        QString key = name;
        for (QChar& c : key)
            c = c.toUpper();
        keyed.push_back({std::move(key), name});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (const int c = QString::compare(a.key, b.key, Qt::CaseSensitive); c != 0)
            return c < 0;
        return a.name < b.name;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        names[qsizetype(i)] = std::move(keyed[i].name);
}

void Form1::buildSameFolderSection() {
    QStringList sameFiles;
    if (TextFileName != newFileName()) {
        NowDir = TextFileName.left(LastChar(TextFileName, QStringLiteral("/")));
        sameFiles = platform::listMatching(NowDir + QStringLiteral("*.htm"));
    }
    sortSameFolderNames(sameFiles);
    const qsizetype count = std::min<qsizetype>(sameFiles.size(), kMaxItemIndex + 1);

    // No item of an earlier listing shows: the items this listing needs take its names, the
    // rest are hidden and kept for a later, larger listing.
    growItemArray(*RightClick1, m_samefile, count, sep9, QString(),
                  [this](int index) { m_samefile_Click(index); });
    for (qsizetype a = 0; a < count; ++a) {
        QAction* item = m_samefile.at(a);
        setEntryItem(*item, sameFiles.at(a));
        item->setVisible(true);
    }
    for (qsizetype a = count; a < m_samefile.size(); ++a)
        m_samefile.at(a)->setVisible(false);
}

void Form1::m_samefile_Click(int Index) {
    if (Index < 0 || Index >= m_samefile.size() || !m_samefile.at(Index)->isVisible())
        return;
    // The page was listed when the menu opened, so it is not looked for again.
    openOtherPage(NowDir + m_samefile.at(Index)->data().toString());
}
