/*
 * Supplies the filter lists for opening and saving and hands both dialogs to the FileDialogService
 * it is given, so the menu code depends on that service alone.
 */
#include "document/FileDialogs.h"

QList<platform::FileFilter> openFilterList() {
    // One pattern serves both endings in the label: "*.htm*" matches a.htm as well as a.html.
    return {{QStringLiteral("HTMLﾌｧｲﾙ(*.html *.htm)"), QStringLiteral("*.htm*")},
            {QStringLiteral("全てのﾌｧｲﾙ(*.*)"), QStringLiteral("*.*")}};
}

QList<platform::FileFilter> saveFilterList() {
    return {{QStringLiteral("HTMLﾌｧｲﾙ(*.htm *.html)"), QStringLiteral("*.htm*")},
            {QStringLiteral("全てのﾌｧｲﾙ(*.*)"), QStringLiteral("*.*")}};
}

QString ShowOpenDialog(platform::FileDialogService& dialogs, QWidget* owner,
                       const QList<platform::FileFilter>& filter, const QString& initialDir) {
    return dialogs.getOpenFileName(owner, filter, initialDir);
}

QString ShowSaveDialog(platform::FileDialogService& dialogs, QWidget* owner,
                       const QList<platform::FileFilter>& filter, const QString& initialDir) {
    return dialogs.getSaveFileName(owner, filter, initialDir);
}
