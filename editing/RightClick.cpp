// The editor's right-click menus.
#include "editing/RightClick.h"
#include "app/Form1.h"
#include "editbox/EditBox.h"
#include "editing/ItemArray.h"
#include "editing/MenuLimits.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

void SetEntryItem(QAction& item, const QString& entry) {
    // The caption shows every "&" as itself instead of as a shortcut marker, and a tab as a
    // blank (a menu shows what follows a tab right-aligned, as a shortcut); the handlers read
    // the entry from the item's data.
    item.setText(QString(entry)
                     .replace(QLatin1Char('&'), QStringLiteral("&&"))
                     .replace(QLatin1Char('\t'), QLatin1Char(' ')));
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
    growItemArray(*RightClick1, m_usefile, n + 1, sep7, QString(),
                  [this](int index) { m_usefile_Click(index); });
    // Blank entries and the layout's spare "File" items stay hidden. Each item's visibility is
    // set once, to its final value: an item that changes makes the menu lay out every item
    // again when it shows.
    for (qsizetype a = 1; a < m_usefile.size(); ++a) {
        QAction* item = m_usefile.at(a);
        if (a <= n)
            SetEntryItem(*item, UseFiles.at(a));
        const QVariant stored = item->data();
        const QString entry = stored.isValid() ? stored.toString() : item->text();
        if (entry.isEmpty() || entry == u"File")
            item->setVisible(false);
        else if (a <= n)
            item->setVisible(true);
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
