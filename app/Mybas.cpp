#include "app/Mybas.h"

#include <QCoreApplication>

QString AppFolder() {
    QString folder = qEnvironmentVariable("MARLUNE_HOME");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}
