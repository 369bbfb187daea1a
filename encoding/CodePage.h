#pragma once

#include "encoding/JapaneseCodePage.h"

#include <QByteArray>
#include <QString>

namespace encodings {

// The system's multibyte code page: the locale's codeset as a converter name
// ("UTF-8", "windows-31j", "EUC-JP", ...). The C/POSIX (ASCII) locale counts as UTF-8.
QByteArray systemCodePage();

struct Decoded {
    bool ok = false;
    QString text;
    qsizetype errorOffset = -1; // byte offset of the first invalid sequence when !ok
    PreferredBytes preferred;   // windows-31j and EUC-JP: the forms the bytes used
    bool mixedForms = false;    // and a character came in two forms, which no note can keep
};

// Strict conversion: invalid input is reported, never replaced. windows-31j and EUC-JP use the
// program's own tables (see JapaneseCodePage.h), every other code page ICU's converter (the
// exact one for the code pages of EncodingLabels.h, see IcuCodePage.h).
Decoded decode(const QByteArray& bytes, const QByteArray& codePage);

struct Encoded {
    bool ok = false;
    QByteArray bytes;
    qsizetype errorIndex = -1; // index (in UTF-16 units) of the first character that cannot be held
    bool readsOtherwise = false; // encodeFile: the file would read in another encoding, or none
    QByteArray readsAs;          // and the one it would read in ("" for none)
    bool uncertain = false;      // encodeFile: typed Japanese in a page that reads either way
};

// `preferred`: the forms a decoding noted, so that unchanged characters get their bytes back.
Encoded encode(const QString& text, const QByteArray& codePage,
               const PreferredBytes& preferred = {});

// Where the character at `index` (UTF-16 units) of the decoded text starts in `bytes`, which
// decode in the code page.
qsizetype codePageByteOffset(const QByteArray& bytes, const QByteArray& codePage, qsizetype index);

} // namespace encodings
