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
    const QDir program(programFolder);
    const QString shared = QDir::cleanPath(programFolder + QStringLiteral("/../share/marlune"));
    const bool installed = program.dirName() == u"bin" && QFileInfo(shared).isDir();
    // Where the copy's own tag list and help are.
    const QString own = withSlash(installed ? shared : programFolder);
    if (!marluneHome.isEmpty()) {
        folders.settings = folders.help = withSlash(marluneHome);
        folders.starters = {own + QStringLiteral("HTML_Tag.txt"),
                            own + QStringLiteral("Readme.txt")};
        return folders;
    }
    if (!installed) {
        folders.settings = folders.help = own;
        return folders;
    }
    folders.installed = true;
    folders.help = own;
    folders.starters = {own + QStringLiteral("HTML_Tag.txt")};
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules say.
    const QString config =
        QDir::isAbsolutePath(configHome) ? configHome : home + QStringLiteral("/.config");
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
    if (folders.starters.isEmpty())
        return {};
    if (!QDir().mkpath(folders.settings))
        return QStringLiteral("フォルダを作れません: ") + folders.settings;
    for (const QString& name : folders.starters) {
        const QString target = platform::resolveName(folders.settings + QFileInfo(name).fileName());
        const QFileInfo present(target);
        // A link that leads nowhere is the user's too.
        if (present.exists() || present.isSymLink() || !QFileInfo::exists(name))
            continue;
        QFile starter(name);
        if (!starter.copy(target))
            return starter.errorString();
        // The copy is the user's own file: writable whatever the installed file's mode.
        QFile::setPermissions(target,
                              QFile::permissions(target) | QFile::WriteOwner | QFile::ReadOwner);
    }
    return {};
}
