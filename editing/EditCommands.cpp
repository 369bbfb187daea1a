// The edit menu and its right-click twins.
#include "app/Form1.h"
#include "editbox/EditBox.h"

#include <QAction>

void Form1::m_hensyu_click() {
    m_moto->setEnabled(Text1->canUndo());
    const bool selected = Text1->selLength() > 0;
    m_cut->setEnabled(selected);
    m_copy->setEnabled(selected);
    m_del->setEnabled(selected);
    m_paste->setEnabled(services_.clipboard.hasText());
}

void Form1::m_moto_Click() {
    // The editor keeps one step: after an undo there is nothing more to take back, not even
    // the undo itself, until the next edit.
    if (Text1->canUndo()) {
        Text1->undoOnce();
        Text1->emptyUndoBuffer();
        return;
    }
    services_.messages.show(this, QStringLiteral("UNDO処理不可"), QStringLiteral("Marlune"),
                            platform::mb::IconInformation);
}

void Form1::m_cut_Click() {
    services_.clipboard.setText(Text1->selText());
    Text1->setSelText(QString());
}

void Form1::m_copy_Click() {
    services_.clipboard.setText(Text1->selText());
}

void Form1::m_paste_Click() {
    Text1->setSelText(services_.clipboard.text());
}

void Form1::m_del_Click() {
    Text1->setSelText(QString());
}

void Form1::m_paste2_Click() {
    m_paste_Click();
}

void Form1::m_cut2_click() {
    m_cut_Click();
}

void Form1::m_copy2_click() {
    m_copy_Click();
}

void Form1::m_paste3_click() {
    m_paste_Click();
}

void Form1::m_del2_click() {
    m_del_Click();
}
