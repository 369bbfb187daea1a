#pragma once

#include "encoding/CodePage.h"

#include <memory>
#include <QByteArray>
#include <QString>

namespace encodings {

// A file's bytes (after any byte-order mark) and their text, kept for a file where one character
// came in two forms: what is written again unchanged is copied from these bytes.
struct OriginalText {
    QByteArray bytes;
    QString text;
};

// How a text file's bytes are to be read back and written again: the converter name, whether
// the file starts with a byte-order mark, and for the characters a legacy Japanese encoding holds
// in more than one form, the form the file used (and the file itself when it used two).
struct TextEncoding {
    TextEncoding() = default;
    TextEncoding(QByteArray page, bool withBom, PreferredBytes forms = {})
        : codePage(std::move(page))
        , bom(withBom)
        , preferred(std::move(forms)) {}

    QByteArray codePage;
    bool bom = false;
    PreferredBytes preferred;
    std::shared_ptr<const OriginalText> original;
    // Read by a guess between Shift_JIS and EUC-JP that both read it equally well (no meta, no
    // mark): `original` holds the file, so that a write can tell what was typed.
    bool uncertain = false;
    // Read in the encoding the user chose, not the one detection finds: writes are not checked
    // against detection (see encodeFile).
    bool chosen = false;

    bool operator==(const TextEncoding&) const = default;
};

struct DetectedText {
    bool ok = false;
    QString text;               // without the byte-order mark
    TextEncoding encoding;      // what was found
    qsizetype errorOffset = -1; // in the file's bytes, a byte-order mark included
};

// Reads Japanese text in whichever of UTF-8, Shift_JIS (windows-31j) and EUC-JP it is in:
// a byte-order mark decides; bytes with a NUL are UTF-16 without a mark when every other byte of
// the first 4 KB is mostly NUL (as in UTF-16 of mostly ASCII text), else read in nothing; text of
// ASCII alone takes the charset its <meta> tag names (UTF-8 too), else the system code page; valid
// UTF-8 is UTF-8; then the charset a <meta> tag in the first 4 KB names, when it decodes the file;
// then whichever of windows-31j and EUC-JP decodes it, the more plausible Japanese when both do
// (japaneseScore, with a run of the kanji that EUC-JP half-width katakana spell counting against
// Shift_JIS), the system code page deciding a tie. A system code page other than these is tried
// last. Nothing decodes it: !ok, with the system code page's error offset (UTF-8's when it is
// another).
DetectedText decodeDetected(const QByteArray& bytes, const QByteArray& systemPage);

// The bytes of the text in the encoding, the mark first when it has one; characters the
// encoding holds in several forms take the form noted in `encoding.preferred`. With
// `encoding.original`, the text the two have in common at their start and end is written as the
// original bytes, and only the rest is encoded.
Encoded encodeAs(const QString& text, const TextEncoding& encoding);

// The bytes of a whole file's text, as encodeAs gives them, when detection under the system code
// page reads them back in the same encoding or as the same text. Otherwise they are refused
// (!ok with readsOtherwise, and readsAs the code page they would read in, "" for none): typed
// text can tip a reading that was a guess over to the other encoding, which would then read
// the whole file, the old text and the new, as other characters. Detection here is decodePage.
// An encoding the user chose (`chosen`) is checked only for a NUL (refused as reading in no
// encoding, but in UTF-16): detection did not read the page, and it reads back in that one.
// For an uncertain reading, text beyond ASCII written where the file had none of it is refused
// too (!ok with `uncertain`), unless the bytes declare the encoding in a meta: if the guess was
// wrong, the file would hold two encodings. What changed only in ASCII is written, even when a
// meta typed into it makes the file read in the other encoding: every byte beyond ASCII is
// then the file's own.
Encoded encodeFile(const QString& text, const TextEncoding& encoding, const QByteArray& systemPage);

// A page's bytes as decodeDetected reads them, but that a page declaring another encoding of
// EncodingLabels.h in a meta tag or an XML declaration (windows-1252, GB18030, ...) takes that
// one where detection would take a meta: when the bytes are not UTF-8 beyond ASCII, and the
// encoding reads them; ASCII alone takes it too.
DetectedText decodePage(const QByteArray& bytes, const QByteArray& systemPage);

// The bytes read in the code page the user chose (a byte-order mark of it left out and kept in
// mind), with `chosen` set; a NUL outside UTF-16 fails, as in detection.
DetectedText decodeAs(const QByteArray& bytes, const QByteArray& codePage);

// The name users know an encoding by: "Shift_JIS", "EUC-JP", "UTF-8", ...
QString encodingDisplayName(const QByteArray& codePage);

// The character at `index` of `text` (both halves of a surrogate pair) as a message names one
// that an encoding cannot hold: 「😀」(U+1F600).
QString unencodableCharacterText(const QString& text, qsizetype index);

// The charset named by a <meta charset=...> or <meta http-equiv="Content-Type"
// content="...; charset=..."> tag in the first 4 KB, mapped to UTF-8, windows-31j or EUC-JP
// (other charsets: ""). Exposed for tests.
QByteArray metaCharset(const QByteArray& bytes);

} // namespace encodings
