// The editor's right-click menus.
#include "editing/RightClick.h"
#include "app/Form1.h"
#include "editbox/EditBox.h"
#include "editing/ItemArray.h"
#include "editing/MenuLimits.h"
#include "editing/PopupMenu.h"

#include <QAction>
#include <QCursor>

void setEntryItem(QAction& item, const QString& entry) {
    // The caption shows every "&" as itself instead of as a shortcut marker, and a tab as a
    // blank (a menu shows what follows a tab right-aligned, as a shortcut); the handlers read
    // the entry from the item's data. Most names hold neither and are shown as they are.
    if (entry.contains(QLatin1Char('&')) || entry.contains(QLatin1Char('\t')))
        item.setText(QString(entry)
                         .replace(QLatin1Char('&'), QStringLiteral("&&"))
                         .replace(QLatin1Char('\t'), QLatin1Char(' ')));
    else
        item.setText(entry);
    item.setData(entry);
}

void Form1::Text1_MouseDown(int Button, int /*Shift*/, QPoint /*pos*/) {
    if (Button != 2)
        return;
    // The press must not start anything in the box itself; only these menus open.
    Text1->setEnabled(false);
    Text1->setEnabled(true);
    Text1->setFocus();

    PopupMenu* menu = nullptr;
    if (Text1->selLength() == 0) {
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

    m_paste2->setEnabled(services_.clipboard.hasText());
    buildSameFolderSection();
}

void Form1::prepareRightClick2() {
    const bool selected = Text1->selLength() > 0;
    m_cut2->setEnabled(selected);
    m_copy2->setEnabled(selected);
    m_del2->setEnabled(selected);
    m_paste3->setEnabled(services_.clipboard.hasText());
}

void Form1::buildRightClickMenus() {
    // Menus of their own: one column that scrolls when taller than the screen, every
    // separator shown whatever items are hidden.
    RightClick1 = new PopupMenu(QStringLiteral("右クリック1"), this);
    m_addusefile = RightClick1->addItem(QStringLiteral("\"よく使うファイル\"に加える"));
    m_delusefile = RightClick1->addItem(QStringLiteral("”よく使うファイル\"から消す"));
    RightClick1->addSeparator(); // sep4
    m_usefile.append(nullptr);   // item arrays of favourites count from 1
    growItemArray(*RightClick1, m_usefile, 5, nullptr, QStringLiteral("File"),
                  [this](int a) { m_usefile_Click(a); });
    sep7 = RightClick1->addSeparator();
    growItemArray(*RightClick1, m_samefile, 1, nullptr, QStringLiteral("SameFile"),
                  [this](int a) { m_samefile_Click(a); });
    sep9 = RightClick1->addSeparator();
    m_paste2 = RightClick1->addItem(QStringLiteral("張り付け(&P)"));
    connect(m_addusefile, &QAction::triggered, this, &Form1::m_addusefile_click);
    connect(m_delusefile, &QAction::triggered, this, &Form1::m_delusefile_Click);
    connect(m_paste2, &QAction::triggered, this, &Form1::m_paste2_Click);

    RightClick2 = new PopupMenu(QStringLiteral("右クリック２"), this);
    m_cut2 = RightClick2->addItem(QStringLiteral("切り取り(&T)"));
    m_copy2 = RightClick2->addItem(QStringLiteral("コピー(&C)"));
    m_paste3 = RightClick2->addItem(QStringLiteral("張り付け(&P)"));
    m_del2 = RightClick2->addItem(QStringLiteral("削除(&D)"));
    RightClick2->addSeparator(); // sep8
    m_addcommand = RightClick2->addItem(QStringLiteral("HTMLタグに登録"));
    connect(m_cut2, &QAction::triggered, this, &Form1::m_cut2_click);
    connect(m_copy2, &QAction::triggered, this, &Form1::m_copy2_click);
    connect(m_paste3, &QAction::triggered, this, &Form1::m_paste3_click);
    connect(m_del2, &QAction::triggered, this, &Form1::m_del2_click);
    connect(m_addcommand, &QAction::triggered, this, &Form1::m_addcommand_click);
}
