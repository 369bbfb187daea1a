// The redirect file that leads the browser to the preview's address.
#include "preview/RedirectFile.h"

#include "platform/SafeFileCopy.h"

#include <QDir>
#include <QRandomGenerator>

namespace preview {

platform::IoResult writeRedirectFile(const QString& folder, const QByteArray& address,
                                     QString& path) {
    // A folder that cannot be prepared ends the call here, before any page is built or written.
    if (const platform::IoResult r = platform::preparePrivateFolder(folder); !r)
        return r;
    QByteArray escaped = address;
    // The ampersand must go first: replaced later, it would also hit those of the entities just
    // written, turning a quote into &amp;quot; instead of &quot;.
    escaped.replace('&', "&amp;").replace('"', "&quot;").replace('<', "&lt;");
    const QByteArray page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
                            "<meta http-equiv=\"refresh\" content=\"0;url=" +
                            escaped +
                            "\">\n<title>Marlune</title></head>\n"
                            "<body><p><a href=\"" +
                            escaped + "\">" + escaped + "</a></p></body></html>\n";
    // The number is padded to 16 hex digits, so 255 gives "preview-00000000000000ff" and every
    // stem has the same length.
    const QString stem = QStringLiteral("preview-%1")
                             .arg(QRandomGenerator::system()->generate64(), 16, 16, QChar(u'0'));
    return platform::writePrivateFile(folder, stem, QStringLiteral(".html"), page, path);
}

QString redirectFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset variable reads as an empty string, which is not absolute either, so one test covers
    // both cases.
    if (!QDir::isAbsolutePath(runtime))
        return QString();
    return QDir(runtime).filePath(QStringLiteral("marlune"));
}

} // namespace preview
