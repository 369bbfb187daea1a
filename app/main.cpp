#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/SessionEnd.h"
#include "document/ExpandShortPath.h"
#include "document/StartupRead.h"
#include "platform/DisplayCheck.h"
#include "platform/FontConfiguration.h"
#include "platform/Fonts.h"
#include "platform/PathCheck.h"
#include "platform/ProcessLimits.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Writes the text to the standard output; a write that fails (a full disk, a closed pipe) is
// told on the error output and ends with the failure status, as GNU programs do.
int printAndEnd(const QString& text) {
    errno = 0;
    const bool written = std::fputs(text.toLocal8Bit().constData(), stdout) >= 0;
    if (written && std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    const int error = errno;
    std::fprintf(stderr, "marlune: write error%s%s\n", error ? ": " : "",
                 error ? std::strerror(error) : "");
    return kExitFailure;
}

} // namespace

int main(int argc, char* argv[]) {
    std::setlocale(LC_ALL, "");
    // Every word is the program's own: Qt is given none of them, and takes its options from
    // its environment variables.
    const CommandLine commandLine = parseCommandLine(commandLineWords(argc, argv));
    switch (commandLine.action) {
    case CommandLine::Action::Error:
        std::fputs(commandLineErrorText(commandLine.error).toLocal8Bit().constData(), stderr);
        return kExitUsage;
    case CommandLine::Action::Help:
        return printAndEnd(usageText());
    case CommandLine::Action::Version:
        return printAndEnd(versionText());
    case CommandLine::Action::Open:
        break;
    }
    // Made absolute now: the file dialogs move the current folder later.
    if (const QString home = qEnvironmentVariable("MARLUNE_HOME"); !home.isEmpty())
        qputenv("MARLUNE_HOME", QFile::encodeName(platform::absolutePath(home)));
    // The preview's server and the desktop's services share the descriptors with every save.
    platform::raiseOpenFileLimit();
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};

    // The browser's window is brought forward and sent its reload key, which only X11 allows:
    // prefer it wherever an X display is there (XWayland included). On Wayland alone the tag
    // popup still opens at the caret, as a popup surface of the main window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    // Qt aborts the program when it finds no display: say so plainly instead.
    auto probe = std::make_unique<platform::DisplayProbe>();
    if (const QString problem = probe->problem(); !problem.isEmpty()) {
        std::fprintf(stderr, "marlune: %s\n", problem.toLocal8Bit().constData());
        return kExitFailure;
    }
    // The page named on the command line is read and decoded on a thread of its own while
    // Qt connects to the display and the window is made; the window takes the text when it
    // opens the page, and says there whatever the open has to say.
    QString startupPage;
    if (QString named; !startupDocumentPath(commandLine.argument, startupPage, named))
        startupPage.clear();
    StartupRead startupRead(startupPage);
    // The font configuration is read while Qt connects to the display: the window's first
    // text needs it. Nothing but Qt changes the environment from here on.
    const platform::FontConfiguration fontConfiguration;
    QApplication app(qtArgc, qtArgv);
    probe.reset(); // Qt has its own connection now
    QApplication::setApplicationName(QStringLiteral("Marlune"));
    QApplication::setApplicationVersion(QStringLiteral(MARLUNE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.marlune.Marlune"));
    platform::installFontSubstitutions();

    // Message boxes and dialogs answer in Japanese: はい / いいえ / キャンセル.
    QTranslator qtJapanese;
    if (qtJapanese.load(QStringLiteral("qtbase_ja"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtJapanese);

    platform::QtMessageBox messages;
    platform::QtClipboard clipboard;
    platform::QtFileDialog dialogs;
    platform::DesktopShell shell;
    Form1 form(Services{messages, clipboard, dialogs, shell}, commandLine.argument);
    SessionEnd sessionEnd(app, form);
    form.setStartupRead(&startupRead);
    form.Form_Load();
    sessionEnd.watch();
    return QApplication::exec();
}
