#include "document/Recovery.h"

#include "document/TextFile.h"
#include "platform/SafeFile.h"
#include "platform/SafeFileCopy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cstdio>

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

void tell(const QString& line) {
    std::fputs((QStringLiteral("marlune: ") + line + u'\n').toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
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

platform::IoResult writeRecoveryFile(const QStringList& folders, const QString& text,
                                     const encodings::TextEncoding& encoding, LineEnds lineEnds,
                                     QString& path) {
    const QString written = textToWrite(text, lineEnds);
    encodings::Encoded encoded = encodings::encodeAs(written, encoding);
    if (!encoded.ok)
        encoded = encodings::encodeAs(written,
                                      encodings::TextEncoding{QByteArrayLiteral("UTF-8"), false});
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    platform::IoResult result =
        platform::IoResult::failure(QStringLiteral("書き出せるフォルダがありません"));
    for (const QString& folder : folders) {
        const bool home = isHome(folder);
        if (!home) {
            if (result = platform::preparePrivateFolder(folder); !result) {
                tell(QStringLiteral("%1 には書き出せません: %2").arg(folder, result.reason));
                continue;
            }
        }
        const QString stem =
            (home ? QStringLiteral("marlune-unsaved-") : QStringLiteral("unsaved-")) + time;
        if (result = platform::writePrivateFile(folder, stem, QStringLiteral(".txt"), encoded.bytes,
                                                path);
            !result) {
            tell(QStringLiteral("%1 には書き出せません: %2").arg(folder, result.reason));
            continue;
        }
        tell(QStringLiteral("保存されていなかったテキストを次のファイルに書き出しました: ") + path);
        // The text is safe now; a note that cannot be written only keeps the next start quiet.
        platform::appendToFile(noteIn(folder, home), path.toUtf8() + '\n', 0600);
        return platform::IoResult::success();
    }
    path.clear();
    tell(QStringLiteral("保存されていなかったテキストを書き出せませんでした: ") + result.reason);
    return result;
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
