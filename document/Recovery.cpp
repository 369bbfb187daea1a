#include "document/Recovery.h"

#include "document/TextFile.h"
#include "platform/SafeFile.h"
#include "platform/SafeFileCopy.h"

#include <QDir>
#include <QFile>

namespace {

QString withSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// The home folder holds the user's own files: it is not made private, a rescue there says
// whose it is, and its note is hidden.
bool isHome(const QString& folder) {
    return folder == withSlash(QDir::homePath());
}

// The list of rescued files that the next start has still to name, one path a line (UTF-8).
QString noteIn(const QString& folder, bool home) {
    return folder +
           (home ? QStringLiteral(".marlune-recovered.list") : QStringLiteral("recovered.list"));
}

} // namespace

QString stateFolder() {
    return platform::stateFolderPath();
}

QStringList rescueFoldersFor(const QString& stateHome, const QString& runtimeDir,
                             const QString& home) {
    QStringList folders{platform::stateFolderPathFor(stateHome, home)};
    if (QDir::isAbsolutePath(runtimeDir))
        folders << withSlash(runtimeDir) + QStringLiteral("marlune/");
    folders << withSlash(home);
    return folders;
}

QStringList rescueFolders() {
    return rescueFoldersFor(qEnvironmentVariable("XDG_STATE_HOME"),
                            qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::homePath());
}

QStringList takeRecoveredFiles(const QStringList& folders) {
    QStringList paths;
    for (const QString& folder : folders) {
        const QString note = noteIn(folder, isHome(folder));
        QByteArray bytes;
        if (!platform::readRegularFile(note, bytes, qint64(1) << 20))
            continue;
        QFile::remove(note);
        for (const QByteArray& line : bytes.split('\n'))
            if (!line.isEmpty())
                paths << QString::fromUtf8(line);
    }
    return paths;
}

QString recoveredFilesMessage(const QStringList& paths) {
    return QStringLiteral(
               "前回の終了時に保存されていなかったテキストを、次のファイルに書き出しました") +
           QStringLiteral("\r\n") + paths.join(QStringLiteral("\r\n"));
}
