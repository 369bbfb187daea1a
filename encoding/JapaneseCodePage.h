#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include <vector>

namespace encodings {

// For characters that more than one byte sequence of a legacy Japanese encoding reads as (纊 is
// both ED 40 and FA 5C in Shift_JIS), the sequence a file used, so that writing the character
// again gives the file's bytes rather than the encoding's usual ones.
using PreferredBytes = QHash<char16_t, QByteArray>;

// The two legacy Japanese encodings read and written with tables of their own:
// "windows-31j" (Shift_JIS with the NEC and IBM extensions, glibc's CP932 table, and the single
// bytes 80, A0, FD-FF as Windows reads them: U+0080, U+F8F0-F8F3) and "EUC-JP" (JIS X 0208,
// JIS X 0212, half-width katakana and the eucJP-ms extension rows, glibc's EUC-JP-MS table).
// Bytes 00-7F are ASCII, the control codes included.
bool isJapaneseCodePage(const QByteArray& codePage);

struct JapaneseDecoded {
    bool ok = false;
    QString text;
    qsizetype errorOffset = -1;
    PreferredBytes preferred; // the form each ambiguous character first came in
    bool mixedForms = false;  // some character came in two different forms
};

JapaneseDecoded decodeJapanese(const QByteArray& bytes, const QByteArray& codePage);

struct JapaneseTable;

// Decodes windows-31j or EUC-JP a block at a time, a character cut off at a block's end carried
// into the next block, noting the forms as decodeJapanese does.
class JapaneseDecoder {
public:
    explicit JapaneseDecoder(const QByteArray& codePage);
    // Decodes [from, to) to `out`, which has room for one unit per byte plus 16; returns the end
    // of what it wrote. With `last`, a character the bytes end inside is an error. After an
    // error nothing more is decoded. With `marks`, the offset from `out` of every CR, LF and
    // NUL written is appended to it (those bytes are never part of a longer sequence).
    char16_t* decode(const uchar* from, const uchar* to, char16_t* out, bool last,
                     std::vector<quint32>* marks = nullptr);
    bool failed() const { return failed_; }
    // Where the first invalid sequence starts in all the bytes given; -1 without the tables.
    qsizetype errorOffset() const { return errorOffset_; }
    bool mixedForms() const { return mixedForms_; }
    PreferredBytes takePreferred() { return std::move(preferred_); }

private:
    char16_t character(const uchar* bytes, int length);

    bool shiftJis_ = true;
    const JapaneseTable* table_;
    uchar carried_[3] = {};
    int carriedLength_ = 0;
    qsizetype consumed_ = 0; // bytes given before this block
    bool failed_ = false;
    qsizetype errorOffset_ = -1;
    PreferredBytes preferred_;
    QSet<char16_t> seen_; // the ambiguous characters met so far
    bool mixedForms_ = false;
};

struct JapaneseEncoded {
    bool ok = false;
    QByteArray bytes;
    qsizetype errorIndex = -1;
};

// A character the encoding lacks is written as its JIS or Microsoft twin when the encoding has
// that (U+301C as U+FF5E, U+2212 as U+FF0D, ...).
JapaneseEncoded encodeJapanese(const QString& text, const QByteArray& codePage,
                               const PreferredBytes& preferred);

// Appends the text's bytes to `out`, as encodeJapanese encodes them: -1, or the index of the
// first character the encoding lacks (`out` then ends with part of the text).
qsizetype encodeJapaneseInto(QStringView text, const QByteArray& codePage,
                             const PreferredBytes& preferred, QByteArray& out);

// Where the character at `index` (UTF-16 units) of the decoded text starts in `bytes`, which
// decode in the encoding (each character one unit).
qsizetype japaneseByteOffset(const QByteArray& bytes, const QByteArray& codePage, qsizetype index);

// A character above ASCII as EUC-JP bytes in their usual form, one number (0xB0A1, 0x8FB0A1,
// 0x8EB1); 0 when EUC-JP has no such character. It tells where in JIS a character stands.
quint32 eucForm(char16_t c);

} // namespace encodings
