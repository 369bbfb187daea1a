#include "app/Form1.h"
#include "app/SessionEnd.h"
#include "platform/Fonts.h"

#include <clocale>
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[]) {
    std::setlocale(LC_ALL, "");
    // The tag popup is placed by the program and the browser's window is brought forward,
    // which only X11 allows: prefer it wherever an X display is there (XWayland included).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Marlune"));
    QApplication::setApplicationVersion(QStringLiteral(MARLUNE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.marlune.Marlune"));
    platform::installFontSubstitutions();

    // Message boxes and dialogs answer in Japanese: はい / いいえ / キャンセル.
    QTranslator qtJapanese;
    if (qtJapanese.load(QStringLiteral("qtbase_ja"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtJapanese);

    // The start-up argument is one path, however many words the shell split it into.
    QStringList words = QApplication::arguments();
    words.removeFirst();
    const QString argument = words.join(QLatin1Char(' '));

    platform::QtMessageBox messages;
    platform::QtClipboard clipboard;
    platform::QtFileDialog dialogs;
    platform::DesktopShell shell;
    Form1 form(Services{messages, clipboard, dialogs, shell}, argument);
    SessionEnd sessionEnd(app, form);
    form.Form_Load();
    sessionEnd.watch();
    return QApplication::exec();
}
