#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/SessionEnd.h"
#include "platform/Fonts.h"
#include "platform/PathCheck.h"

#include <clocale>
#include <cstdio>
#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[]) {
    std::setlocale(LC_ALL, "");
    // Every word is the page's name: Qt is given none of them, and takes its options from its
    // environment variables.
    const CommandLine commandLine = parseCommandLine(commandLineWords(argc, argv));
    if (commandLine.action != CommandLine::Action::Open) {
        const QString text =
            commandLine.action == CommandLine::Action::Help ? usageText() : versionText();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Made absolute now: the file dialogs move the current folder later.
    if (const QString home = qEnvironmentVariable("MARLUNE_HOME"); !home.isEmpty())
        qputenv("MARLUNE_HOME", QFile::encodeName(platform::absolutePath(home)));
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};

    // The browser's window is brought forward and sent its reload key, which only X11 allows:
    // prefer it wherever an X display is there (XWayland included). On Wayland alone the tag
    // popup still opens at the caret, as a popup surface of the main window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication app(qtArgc, qtArgv);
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
    form.Form_Load();
    sessionEnd.watch();
    return QApplication::exec();
}
