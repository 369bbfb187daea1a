#pragma once

#include "encoding/CodePage.h"

#include <QByteArray>
#include <QString>

namespace encodings {

// The code pages of the list beyond UTF-8, UTF-16 and the Japanese ones (EncodingLabels.h) are
// read and written by ICU's converter for each, opened by its exact name. Every byte of them
// reads back as it was written but for Big5's ten duplicate codes, whose form each file used is
// noted as PreferredBytes, as the Japanese code pages do. ISO-8859-16, which Debian's ICU lacks,
// has a table of its own (glibc's iconv and browsers read it alike).

// The name to hand ucnv_open for a code page: the exact converter for one of the list, the name
// itself for any other.
QByteArray icuNameFor(const QByteArray& codePage);

// ISO-8859-16: read and written with the table of our own.
bool isOwnTableCodePage(const QByteArray& codePage);
Decoded decodeOwnTable(const QByteArray& bytes);
Encoded encodeOwnTable(const QString& text);

// For a code page with duplicate codes (Big5), notes in `decoded` the form each such character
// first came in, and whether one came in two forms. `decoded` holds the text of `bytes`.
void noteForms(const QByteArray& bytes, const QByteArray& codePage, Decoded& decoded);

// The text in an ICU code page, each character that `preferred` names written in its form.
Encoded encodeKeepingForms(const QString& text, const QByteArray& codePage,
                           const PreferredBytes& preferred);

// Where the character at `index` (UTF-16 units) of the decoded text starts in `bytes`, which
// decode in the ICU code page; the end of `bytes` for an index past the text.
qsizetype icuByteOffset(const QByteArray& bytes, const QByteArray& codePage, qsizetype index);

} // namespace encodings
