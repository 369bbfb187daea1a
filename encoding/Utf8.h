#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

namespace encodings {

// Strict UTF-8 a block at a time, as ICU's converter reads and writes it: every well-formed
// sequence and nothing else (no overlong forms, no surrogates, nothing above U+10FFFF). Runs of
// ASCII go 16 bytes at a time.

// Decodes bytes into UTF-16, the sequence cut off at a block's end carried into the next block.
class Utf8Decoder {
public:
    // Decodes [from, to) to `out`, which has room for one unit per byte plus 20 (the fast path
    // stores 16 units at a time, a carried sequence may end in this block); returns the end of
    // what it wrote. A sequence the block ends inside is kept for the next call; with `last` it
    // is an error. After an error nothing more is decoded. With `marks`, the offset from `out`
    // of every CR, LF and NUL written is appended to it.
    char16_t* decode(const uchar* from, const uchar* to, char16_t* out, bool last,
                     std::vector<quint32>* marks = nullptr);
    bool failed() const { return failed_; }
    // Whether any byte above ASCII was decoded.
    bool beyondAscii() const { return beyondAscii_; }

private:
    uchar carried_[4] = {};
    int carriedLength_ = 0;
    bool failed_ = false;
    bool beyondAscii_ = false;
};

// Whether bytes given a block at a time are well-formed UTF-8, looking no further than the
// first sequence that is not.
class Utf8Validator {
public:
    void add(const uchar* from, const uchar* to);
    // Whether all the bytes added are UTF-8, a sequence cut off at the end counting as not.
    bool valid() const { return !failed_ && carriedLength_ == 0; }

private:
    uchar carried_[4] = {};
    int carriedLength_ = 0;
    bool failed_ = false;
};

// Encodes UTF-16 into UTF-8 a piece at a time; a surrogate pair may be split between pieces.
class Utf8Encoder {
public:
    // Appends the piece's bytes; false at an unpaired surrogate, whose index in the piece
    // `errorIndex` gives (-1 for one left at the end of the previous piece).
    bool add(const char16_t* from, const char16_t* to, QByteArray& out);
    // Whether a high surrogate was left waiting for its pair: the end of the text is an error.
    bool waiting() const { return high_ != 0; }
    qsizetype errorIndex() const { return errorIndex_; }

private:
    char16_t high_ = 0;
    qsizetype errorIndex_ = -1;
};

} // namespace encodings
