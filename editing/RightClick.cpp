// The editor's right-click menus.
#include "editing/RightClick.h"
#include "app/Form1.h"
#include "editing/MenuLimits.h"
#include "platform/EditBox.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

void SetEntryItem(QAction& item, const QString& entry) {
    // The caption shows every "&" as itself instead of as a shortcut marker; the handlers
    // read the entry from the item's data.
    item.setText(QString(entry).replace(QLatin1Char('&'), QStringLiteral("&&")));
    item.setData(entry);
}

void Form1::Text1_MouseDown(int Button, int /*Shift*/, QPoint /*pos*/) {
    if (Button != 2)
        return;
    // The press must not start anything in the box itself; only these menus open.
    Text1->setEnabled(false);
    Text1->setEnabled(true);
    Text1->setFocus();

    QMenu* menu = nullptr;
    if (Text1->selText().isEmpty()) {
        PrepareRightClick1();
        menu = RightClick1;
    } else {
        PrepareRightClick2();
        menu = RightClick2;
    }
    if (showPopup)
        showPopup(*menu);
    else
        menu->exec(QCursor::pos());
}

void Form1::PrepareRightClick1() {
    // Item a shows favourite a; items once created stay for the run, so the array only grows.
    const qsizetype n = std::min<qsizetype>(UseFiles.size() - 1, kMaxItemIndex);
    for (qsizetype a = 1; a <= n; ++a) {
        if (a == m_usefile.size()) {
            auto* item = new QAction(RightClick1);
            const int index = int(a);
            connect(item, &QAction::triggered, this, [this, index] { m_usefile_Click(index); });
            RightClick1->insertAction(sep7, item);
            m_usefile.append(item);
        }
        SetEntryItem(*m_usefile.at(a), UseFiles.at(a));
        m_usefile.at(a)->setVisible(true);
    }
    // Blank entries and the layout's spare "File" items stay hidden.
    for (qsizetype a = 1; a < m_usefile.size(); ++a) {
        const QVariant stored = m_usefile.at(a)->data();
        const QString entry = stored.isValid() ? stored.toString() : m_usefile.at(a)->text();
        if (entry.isEmpty() || entry == u"File")
            m_usefile.at(a)->setVisible(false);
    }

    m_paste2->setEnabled(!services_.clipboard.text().isEmpty());
    BuildSameFolderSection();
}

void Form1::PrepareRightClick2() {
    const bool selected = !Text1->selText().isEmpty();
    m_cut2->setEnabled(selected);
    m_copy2->setEnabled(selected);
    m_del2->setEnabled(selected);
    m_paste3->setEnabled(!services_.clipboard.text().isEmpty());
}
