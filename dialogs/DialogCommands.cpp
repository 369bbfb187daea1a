// The settings dialog, help and the version window.
#include "app/Form1.h"

#include "app/Mybas.h"
#include "dialogs/Form3.h"
#include "dialogs/Form4.h"
#include "platform/WinNames.h"

void Form1::m_settei_Click() {
    if (Form3Window) {
        Form3Window->raise();
        Form3Window->activateWindow();
        return;
    }
    // The dialog has no parent (it has no owner window), so it owns itself: closing deletes it,
    // and the next opening loads a fresh one.
    auto* dialog = new Form3(*this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    Form3Window = dialog;
    // Closed, it is gone for this window at once, not only when its deletion runs.
    connect(dialog, &Form3::closed, this, [this] { Form3Window.clear(); });
    // Still there when this window is destroyed: it goes too.
    connect(this, &QObject::destroyed, dialog, [dialog] { delete dialog; });
    dialog->Form_Load();
    dialog->show();
}

void Form1::deleteForm3Window() {
    delete Form3Window.data();
}

void Form1::m_help_Click() {
    // Best-effort: a missing file or one without a program to show it changes nothing.
    services_.shell.openFile(platform::resolveName(helpFolder() + QStringLiteral("Readme.txt")));
}

void Form1::m_ver_Click() {
    Form4 window;
    window.exec();
}
