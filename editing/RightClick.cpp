// The editor's right-click menus.
#include "editing/RightClick.h"
#include "app/Form1.h"
#include "editbox/EditBox.h"
#include "editing/ItemArray.h"
#include "editing/MenuLimits.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

namespace {

QAction* addItem(QMenu* menu, const QString& caption) {
    return menu->addAction(caption);
}

} // namespace

void setEntryItem(QAction& item, const QString& entry) {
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
        prepareRightClick1();
        menu = RightClick1;
    } else {
        prepareRightClick2();
        menu = RightClick2;
    }
    if (showPopup)
        showPopup(*menu);
    else
        menu->exec(QCursor::pos());
}

void Form1::prepareRightClick1() {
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
            setEntryItem(*item, UseFiles.at(a));
        const QVariant stored = item->data();
        const QString entry = stored.isValid() ? stored.toString() : item->text();
        if (entry.isEmpty() || entry == u"File")
            item->setVisible(false);
        else if (a <= n)
            item->setVisible(true);
    }

    m_paste2->setEnabled(!services_.clipboard.text().isEmpty());
    buildSameFolderSection();
}

void Form1::prepareRightClick2() {
    const bool selected = !Text1->selText().isEmpty();
    m_cut2->setEnabled(selected);
    m_copy2->setEnabled(selected);
    m_del2->setEnabled(selected);
    m_paste3->setEnabled(!services_.clipboard.text().isEmpty());
}

void Form1::buildRightClickMenus() {
    RightClick1 = new QMenu(QStringLiteral("右クリック1"), this);
    RightClick1->setSeparatorsCollapsible(false); // every separator shows, hidden items or not
    m_addusefile = addItem(RightClick1, QStringLiteral("\"よく使うファイル\"に加える"));
    m_delusefile = addItem(RightClick1, QStringLiteral("”よく使うファイル\"から消す"));
    RightClick1->addSeparator(); // sep4
    m_usefile.append(nullptr);   // item arrays of favourites count from 1
    growItemArray(*RightClick1, m_usefile, 5, nullptr, QStringLiteral("File"),
                  [this](int a) { m_usefile_Click(a); });
    sep7 = RightClick1->addSeparator();
    growItemArray(*RightClick1, m_samefile, 1, nullptr, QStringLiteral("SameFile"),
                  [this](int a) { m_samefile_Click(a); });
    sep9 = RightClick1->addSeparator();
    m_paste2 = addItem(RightClick1, QStringLiteral("張り付け(&P)"));
    connect(m_addusefile, &QAction::triggered, this, &Form1::m_addusefile_click);
    connect(m_delusefile, &QAction::triggered, this, &Form1::m_delusefile_Click);
    connect(m_paste2, &QAction::triggered, this, &Form1::m_paste2_Click);

    RightClick2 = new QMenu(QStringLiteral("右クリック２"), this);
    RightClick2->setSeparatorsCollapsible(false);
    m_cut2 = addItem(RightClick2, QStringLiteral("切り取り(&T)"));
    m_copy2 = addItem(RightClick2, QStringLiteral("コピー(&C)"));
    m_paste3 = addItem(RightClick2, QStringLiteral("張り付け(&P)"));
    m_del2 = addItem(RightClick2, QStringLiteral("削除(&D)"));
    RightClick2->addSeparator(); // sep8
    m_addcommand = addItem(RightClick2, QStringLiteral("HTMLタグに登録"));
    connect(m_cut2, &QAction::triggered, this, &Form1::m_cut2_click);
    connect(m_copy2, &QAction::triggered, this, &Form1::m_copy2_click);
    connect(m_paste3, &QAction::triggered, this, &Form1::m_paste3_click);
    connect(m_del2, &QAction::triggered, this, &Form1::m_del2_click);
    connect(m_addcommand, &QAction::triggered, this, &Form1::m_addcommand_click);
}
