#pragma once

// A main window on the offscreen platform with its own application folder (MARLUNE_HOME), a
// private HOME and XDG folders (the rescued texts' folder among them), and scripted services.

#include "app/Form1.h"
#include "support/Doubles.h"
#include "support/PrivateEnvironment.h"

#include <memory>
#include <QByteArray>
#include <QTemporaryDir>

struct MainWindowFixture {
    testsupport::PrivateEnvironment environment;
    QTemporaryDir home;
    ScriptedMessageBox messages;
    MemoryClipboard clipboard;
    ScriptedFileDialog dialogs;
    RecordingShell shell;
    std::unique_ptr<Form1> form;

    MainWindowFixture();
    ~MainWindowFixture();

    // Creates the window and runs its start-up with the given argument; the page read ahead,
    // when one is given, is offered to it as main() offers it.
    Form1& start(const QString& argument = QString(), StartupRead* readAhead = nullptr);
    // Asks the window to close, as its close box does; true when it closed.
    bool close();

    QString path(const QString& name) const { return home.filePath(name); }
    void writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;
};
