// The pages of the current document's folder, in the right-click menu.
#include "app/Form1.h"
#include "document/LastChar.h"
#include "document/NewFile.h"
#include "editing/MenuLimits.h"
#include "editing/RightClick.h"
#include "platform/WinNames.h"

#include <QAction>
#include <QMenu>

void Form1::BuildSameFolderSection() {
    QStringList sameFiles;
    if (TextFileName != NewFileName()) {
        NowDir = TextFileName.left(LastChar(TextFileName, QStringLiteral("/")));
        sameFiles = platform::listMatching(NowDir + QStringLiteral("*.htm"));
    }
    const qsizetype count = std::min<qsizetype>(sameFiles.size(), kMaxItemIndex + 1);

    // No item of an earlier listing shows: the items this listing needs take its names, the
    // rest are hidden and kept for a later, larger listing (a menu takes each item added or
    // removed in time proportional to its length, so rebuilding thousands would be slow).
    for (qsizetype a = 0; a < count; ++a) {
        if (a == m_samefile.size()) {
            auto* item = new QAction(RightClick1);
            const int index = int(a);
            connect(item, &QAction::triggered, this, [this, index] { m_samefile_Click(index); });
            RightClick1->insertAction(sep9, item);
            m_samefile.append(item);
        }
        QAction* item = m_samefile.at(a);
        SetEntryItem(*item, sameFiles.at(a));
        item->setVisible(true);
    }
    for (qsizetype a = count; a < m_samefile.size(); ++a)
        m_samefile.at(a)->setVisible(false);
}

void Form1::m_samefile_Click(int Index) {
    if (Index < 0 || Index >= m_samefile.size() || !m_samefile.at(Index)->isVisible())
        return;
    // The page was listed when the menu opened, so it is not looked for again.
    OpenOtherPage(NowDir + m_samefile.at(Index)->data().toString());
}
