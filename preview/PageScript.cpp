// The script added to the pages the preview sends.
#include "preview/PageScript.h"

#include <QFile>

namespace preview {

namespace {

// Inserts the preview's script into a page's bytes, in the page's own encoding. withPageScript
// takes the script element from pageScript; if the page starts with a UTF-16 byte order mark, it
// widens both the script and the tag it looks for with utf16, which is right only for ASCII input.
QByteArray utf16(const QByteArray& ascii, bool littleEndian) {
    QByteArray out;
    out.reserve(ascii.size() * 2);
    for (const char c : ascii) {
        if (littleEndian) {
            out.append(c);
            out.append('\0');
        } else {
            out.append('\0');
            out.append(c);
        }
    }
    return out;
}

} // namespace

QByteArray pageScript(const QByteArray& version) {
    // Read from the program's resources on the first call and kept for later ones; a missing
    // resource ends the program.
    static const QByteArray script = [] {
        QFile f(QStringLiteral(":/preview/preview.js"));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("the preview's script is not in the program");
        return f.readAll() + "</script>";
    }();
    if (version.isEmpty())
        return "<script>" + script;
    return "<script data-marlune=\"" + version + "\">" + script;
}

QByteArray withPageScript(const QByteArray& page, const QByteArray& version) {
    QByteArray tag = QByteArrayLiteral("</body");
    QByteArray script = pageScript(version);
    qsizetype unit = 1;
    const bool little = page.startsWith("\xFF\xFE");
    if (little || page.startsWith("\xFE\xFF")) {
        tag = utf16(tag, little);
        script = utf16(script, little);
        unit = 2;
    }
    // Lowering changes no lengths, so a position found in the copy holds in the page.
    const QByteArray lowered = page.toLower();
    qsizetype at = lowered.lastIndexOf(tag);
    // In UTF-16 a match at an odd offset straddles two characters, and inserting there would break
    // the text, so the search goes on backwards.
    while (at > 0 && at % unit != 0)
        at = lowered.lastIndexOf(tag, at - 1);
    // Without the tag, the script goes at the end.
    if (at < 0)
        at = page.size();
    QByteArray out;
    out.reserve(page.size() + script.size());
    out.append(page.constData(), at);
    out.append(script);
    out.append(page.constData() + at, page.size() - at);
    return out;
}

} // namespace preview
