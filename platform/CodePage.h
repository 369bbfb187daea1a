#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The system's multibyte code page: the locale's codeset as an ICU converter name
// ("UTF-8", "windows-31j", "EUC-JP", ...). The C/POSIX (ASCII) locale counts as UTF-8.
QByteArray systemCodePage();

struct Decoded {
    bool ok = false;
    QString text;
    qsizetype errorOffset = -1; // byte offset of the first invalid sequence when !ok
};

// Strict conversion: invalid input is reported, never replaced.
Decoded decode(const QByteArray& bytes, const QByteArray& codePage);

struct Encoded {
    bool ok = false;
    QByteArray bytes;
    qsizetype errorIndex = -1; // index (in UTF-16 units) of the first character that cannot be held
};

Encoded encode(const QString& text, const QByteArray& codePage);

} // namespace platform
