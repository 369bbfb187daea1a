/*
 * Puts unsaved text into a new file in the state folder and adds its path to a list there;
 * takeRecoveredFiles later reads and removes that list, and recoveredFilesMessage words it for the
 * user. Writer and reader must be given the same folder, ending in "/", because file names are
 * appended to it directly.
 */
#include "document/Recovery.h"

#include "document/TextFile.h"
#include "platform/SafeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The list of rescued files that the next start has still to name, one path a line (UTF-8).
const QString kNoteName = QStringLiteral("recovered.list");

} // namespace

// marluneHome wins and is used as given; stateHome counts only when absolute. With marluneHome
// empty and home "/h", stateHome "/s" gives "/s/marlune/", while "s" gives
// "/h/.local/state/marlune/".
QString stateFolderFor(const QString& marluneHome, const QString& stateHome, const QString& home) {
    QString folder = marluneHome;
    if (folder.isEmpty())
        folder =
            (QDir::isAbsolutePath(stateHome) ? stateHome : home + QStringLiteral("/.local/state")) +
            QStringLiteral("/marlune");
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString stateFolder() {
    return stateFolderFor(qEnvironmentVariable("MARLUNE_HOME"),
                          qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath());
}

platform::IoResult writeRecoveryFile(const QString& folder, const QString& text,
                                     const encodings::TextEncoding& encoding, LineEnds lineEnds,
                                     QString& path) {
    if (!QDir().mkpath(folder))
        return platform::IoResult::failure(QStringLiteral("フォルダを作れません: ") + folder);
    // A name no earlier rescue holds: the time, then a number if need be.
    const QString stem = folder + QStringLiteral("unsaved-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    path = stem + QStringLiteral(".txt");
    // A second rescue within the same second gets "-2" before ".txt", a third "-3".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral("-%1.txt").arg(n);
    platform::IoResult r = writeDocument(path, text, encoding, lineEnds);
    // When the page's own encoding fails, the text is tried once more as UTF-8 without a byte
    // order mark.
    if (!r)
        r = writeDocument(path, text, encodings::TextEncoding{QByteArrayLiteral("UTF-8"), false},
                          lineEnds);
    if (!r)
        return r;
    // A failure here concerns the list alone: the text is already on disk and path names it.
    return platform::appendToFile(folder + kNoteName, path.toUtf8() + '\n');
}

QStringList takeRecoveredFiles(const QString& folder) {
    QByteArray note;
    if (!platform::readWholeFile(folder + kNoteName, note))
        return {};
    // Removed once read, so that the files are named to the user a single time.
    QFile::remove(folder + kNoteName);
    QStringList paths;
    for (const QByteArray& line : note.split('\n'))
        if (!line.isEmpty())
            paths << QString::fromUtf8(line);
    return paths;
}

QString recoveredFilesMessage(const QStringList& paths) {
    return QStringLiteral(
               "前回の終了時に保存されていなかったテキストを、次のファイルに書き出しました") +
           QStringLiteral("\r\n") + paths.join(QStringLiteral("\r\n"));
}
