#pragma once

#include "platform/CodePage.h"

#include <QByteArray>
#include <QString>

namespace platform {

// How a text file's bytes are to be read back and written again: the ICU converter name and
// whether the file starts with a byte-order mark.
struct TextEncoding {
    QByteArray codePage;
    bool bom = false;

    bool operator==(const TextEncoding&) const = default;
};

struct DetectedText {
    bool ok = false;
    QString text;          // without the byte-order mark
    TextEncoding encoding; // what was found
    qsizetype errorOffset = -1;
};

// Reads Japanese text in whichever of UTF-8, Shift_JIS (windows-31j) and EUC-JP it is in:
// a byte-order mark decides; valid UTF-8 is UTF-8; then a charset named in a <meta> tag in the
// first 4 KB, when it decodes the file; then the system code page, when it decodes the file;
// then whichever of windows-31j and EUC-JP decodes it, the one showing more kana winning.
// Nothing decodes it: !ok, with the system code page's error offset.
DetectedText decodeDetected(const QByteArray& bytes, const QByteArray& systemPage);

// The bytes of the text in the encoding, the mark first when it has one.
Encoded encodeAs(const QString& text, const TextEncoding& encoding);

// The name users know an encoding by: "Shift_JIS", "EUC-JP", "UTF-8", ...
QString encodingDisplayName(const QByteArray& codePage);

// The charset named by a <meta charset=...> or <meta http-equiv="Content-Type"
// content="...; charset=..."> tag in the first 4 KB, mapped to windows-31j or EUC-JP (other
// charsets: ""). Exposed for tests.
QByteArray metaCharset(const QByteArray& bytes);

} // namespace platform
