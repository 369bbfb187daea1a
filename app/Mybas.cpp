/*
 * Works out where the program keeps its settings and help, and fills a new settings folder.
 * locateAppFolders decides from its arguments and a look at the disk, while currentAppFolders
 * feeds it the running program's values. The two folder getters ask afresh on each call, as
 * nothing is cached. prepareAppFolder acts on such a result, and only for an installed copy.
 */
#include "app/Mybas.h"

#include "platform/WinNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString withSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

AppFolders locateAppFolders(const QString& programFolder, const QString& marluneHome,
                            const QString& configHome, const QString& home) {
    AppFolders folders;
    // This choice comes before the look at the disk and leaves `installed` false, so
    // prepareAppFolder creates and copies nothing here.
    if (!marluneHome.isEmpty()) {
        folders.settings = folders.help = withSlash(marluneHome);
        return folders;
    }
    const QDir program(programFolder);
    const QString shared = QDir::cleanPath(programFolder + QStringLiteral("/../share/marlune"));
    // Both signs are needed: a program in a folder named bin with no share/marlune beside that
    // folder still counts as portable.
    if (program.dirName() != u"bin" || !QFileInfo(shared).isDir()) {
        folders.settings = folders.help = withSlash(programFolder);
        return folders;
    }
    folders.installed = true;
    folders.help = withSlash(shared);
    folders.starter = folders.help + QStringLiteral("HTML_Tag.txt");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules say.
    const QString config =
        QDir::isAbsolutePath(configHome) ? configHome : home + QStringLiteral("/.config");
    // cleanPath drops a trailing slash, so the slash goes on last.
    folders.settings = withSlash(QDir::cleanPath(config + QStringLiteral("/marlune")));
    return folders;
}

AppFolders currentAppFolders() {
    return locateAppFolders(QCoreApplication::applicationDirPath(),
                            qEnvironmentVariable("MARLUNE_HOME"),
                            qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath());
}

QString AppFolder() {
    return currentAppFolders().settings;
}

QString helpFolder() {
    return currentAppFolders().help;
}

QString prepareAppFolder(const AppFolders& folders) {
    if (!folders.installed)
        return {};
    if (!QDir().mkpath(folders.settings))
        return QStringLiteral("フォルダを作れません: ") + folders.settings;
    const QString target = platform::resolveName(folders.settings + QStringLiteral("HTML_Tag.txt"));
    // A missing starter list is no error either: the settings folder exists by now.
    if (QFileInfo::exists(target) || !QFileInfo::exists(folders.starter))
        return {};
    QFile starter(folders.starter);
    if (!starter.copy(target))
        return starter.errorString();
    // The copy is the user's own list: writable whatever the installed file's mode.
    QFile::setPermissions(target,
                          QFile::permissions(target) | QFile::WriteOwner | QFile::ReadOwner);
    return {};
}
