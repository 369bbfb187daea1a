/*
 * Builds a Form1 on the scripted services and handles files in the test's home folder. The
 * constructor sets the environment before start() creates the window, and close() needs a start()
 * before it.
 */
#include "support/MainWindowFixture.h"

#include <QFile>

MainWindowFixture::MainWindowFixture() {
    qputenv("MARLUNE_HOME", home.path().toUtf8());
    // Journals, rescued text and copies kept by in-place writes go to the window's own state
    // folder.
    environment.set("XDG_STATE_HOME", home.filePath(QStringLiteral("state")).toUtf8());
}

MainWindowFixture::~MainWindowFixture() {
    // The window is destroyed while MARLUNE_HOME is still set.
    form.reset();
    qunsetenv("MARLUNE_HOME");
}

Form1& MainWindowFixture::start(const QString& argument, StartupRead* readAhead) {
    form = std::make_unique<Form1>(Services{messages, clipboard, dialogs, shell}, argument);
    // Handed over before Form_Load() runs the start-up.
    form->setStartupRead(readAhead);
    form->Form_Load();
    return *form;
}

bool MainWindowFixture::close() {
    return form->close();
}

void MainWindowFixture::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile f(path(name));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

QByteArray MainWindowFixture::readFile(const QString& name) const {
    QFile f(path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
