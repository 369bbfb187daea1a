#pragma once

#include "encoding/TextEncoding.h"
#include "encoding/Utf8.h"

#include <QByteArray>
#include <QStringView>

namespace encodings {

// Encodes a file's text a piece at a time, as encodeAs encodes it whole, and tells whether
// detection surely reads the bytes back in their encoding, which spares encodeFile's reading
// them back: UTF-8 without a NUL always does; Shift_JIS and EUC-JP do when they are ASCII
// alone, or when a meta in their first 4 KB names their encoding and they are no UTF-8 (and
// start with no byte-order mark, and hold no NUL). Anything else is for encodeFile to judge.
class FileEncoder {
public:
    // UTF-8, windows-31j and EUC-JP, but not a page whose characters came in two forms or that
    // was read by a guess (those are encoded whole, against the file's own bytes).
    static bool takes(const TextEncoding& encoding);

    explicit FileEncoder(const TextEncoding& encoding);

    // Appends the piece's bytes to `out` (the byte-order mark first, if it has one); false at a
    // character the encoding cannot hold, after which nothing more is encoded.
    bool add(QStringView piece, QByteArray& out);
    // The text's end: false when it ends inside a surrogate pair.
    bool finish();
    // Once finished: whether decodeDetected, under any system code page, reads the bytes as
    // their encoding or as the same text.
    bool readsBackSurely() const;

private:
    void look(const char* from, const char* to);

    TextEncoding encoding_;
    bool utf8_ = true;
    bool started_ = false;
    bool failed_ = false;
    Utf8Encoder toUtf8_;
    // What the bytes hold, so far.
    QByteArray head_; // the first 4 KB
    bool nul_ = false;
    bool beyondAscii_ = false;
    Utf8Validator validUtf8_;
};

} // namespace encodings
