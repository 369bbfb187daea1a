// The settings dialog, help and the version window.
#include "app/Form1.h"

#include "app/Mybas.h"
#include "dialogs/Form3.h"
#include "dialogs/Form4.h"
#include "platform/WinNames.h"

// The pictures (the window icon, the logo) are compiled into the core library; a static library
// drops their registration unless something refers to it, so register them at start-up.
static int registerPictures() {
    Q_INIT_RESOURCE(resources);
    return 0;
}
static const int picturesRegistered = registerPictures();

void Form1::destroyForm3(Form3* dialog) {
    delete dialog;
}

void Form1::m_settei_Click() {
    if (Form3Window) {
        Form3Window->raise();
        Form3Window->activateWindow();
        return;
    }
    Form3Window.reset(new Form3(*this));
    // Closing destroys the dialog; the next opening loads a fresh one.
    connect(Form3Window.get(), &Form3::closed, this, [this] {
        if (Form3Window)
            Form3Window.release()->deleteLater();
    });
    Form3Window->Form_Load();
    Form3Window->show();
}

void Form1::m_help_Click() {
    // Best-effort: a missing file or one without a program to show it changes nothing.
    services_.shell.openFile(platform::resolveName(AppFolder() + QStringLiteral("Readme.txt")));
}

void Form1::m_ver_Click() {
    Form4 window;
    window.exec();
}
