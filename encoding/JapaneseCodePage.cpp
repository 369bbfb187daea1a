/*
 * Converts between text and the two Japanese encodings through tables that run both ways, built
 * from iconv once per encoding on first use. Decoding looks each byte sequence up by number, block
 * by block, carrying a character cut by a block's end over to the next; encoding looks each UTF-16
 * unit up in the reverse table. Where several codes read as one character, the decoder records the
 * first one met if it is not the usual one, and the encoder writes that one again. When the tables
 * could not be built, ready stays false and the conversions fail.
 */
#include "encoding/JapaneseCodePage.h"

#include "encoding/AsciiRuns.h"

#include <algorithm>
#include <cstring>
#include <iconv.h>
#include <optional>
#include <QSet>
#include <vector>

namespace encodings {

namespace {

constexpr char16_t kNone = 0xFFFF;             // no character: the bytes are not valid
// A reverse entry packs three things in 32 bits: this flag on top, the length from bit 24 up, the
// bytes below. Shift_JIS 82 A0 is 0x020082A0. The length is never 0, so an entry of 0 can mean
// that the character has no bytes; even NUL has one, 0x01000000.
constexpr quint32 kAmbiguous = 0x80000000u;    // more than one byte sequence reads as it
constexpr quint32 kBytesMask = 0x00FFFFFFu;    // the bytes, the first one highest
constexpr int kLengthShift = 24;               // the number of bytes, 1-3
constexpr qsizetype kCodeSpace = 0x20000;      // EUC-JP's 0x8F rows sit above 0xFFFF
constexpr qsizetype kCharacterSpace = 0x10000; // every character of both tables is in the BMP

enum class Kind { ShiftJis, EucJp };

} // namespace

// Both directions for one encoding. A byte sequence is indexed as a number: one byte as
// itself, two bytes as lead * 256 + trail, EUC-JP's three (8F, b2, b3) as 0x10000 + b2 * 256 + b3.
struct JapaneseTable {
    bool ready = false;
    std::vector<char16_t> toUnicode = std::vector<char16_t>(kCodeSpace, kNone);
    std::vector<quint32> fromUnicode = std::vector<quint32>(kCharacterSpace, 0);
};

namespace {

using Table = JapaneseTable;

// Takes one to three bytes. For 8F A2 B7 the index is 0x1A2B7: the 8F is dropped, as no other lead
// starts three bytes.
qsizetype indexOf(const QByteArray& bytes) {
    const auto at = [&bytes](qsizetype i) { return qsizetype(static_cast<uchar>(bytes.at(i))); };
    switch (bytes.size()) {
    case 1:
        return at(0);
    case 2:
        return at(0) << 8 | at(1);
    default:
        return 0x10000 | at(1) << 8 | at(2);
    }
}

quint32 packed(const QByteArray& bytes) {
    quint32 value = 0;
    for (const char b : bytes)
        value = value << 8 | static_cast<uchar>(b);
    return value | quint32(bytes.size()) << kLengthShift;
}

// Every byte sequence that could be a character of the encoding.
std::vector<QByteArray> candidates(Kind kind) {
    std::vector<QByteArray> codes;
    const auto add = [&codes](std::initializer_list<int> bytes) {
        QByteArray code;
        for (const int b : bytes)
            code.append(char(b));
        codes.push_back(code);
    };
    if (kind == Kind::ShiftJis) {
        for (int a = 0; a < 0x100; ++a)
            add({a});
        for (int a = 0x81; a <= 0xFC; ++a) {
            // A0 to DF stand alone in Shift_JIS (A1 to DF are the half-width katakana) and lead no
            // pair.
            if (a >= 0xA0 && a <= 0xDF)
                continue;
            for (int b = 0x40; b <= 0xFC; ++b)
                if (b != 0x7F)
                    add({a, b});
        }
        return codes;
    }
    for (int a = 0; a < 0x80; ++a)
        add({a});
    for (int b = 0xA1; b <= 0xFE; ++b)
        add({0x8E, b});
    for (int a = 0xA1; a <= 0xFE; ++a)
        for (int b = 0xA1; b <= 0xFE; ++b)
            add({a, b});
    for (int a = 0xA1; a <= 0xFE; ++a)
        for (int b = 0xA1; b <= 0xFE; ++b)
            add({0x8F, a, b});
    return codes;
}

// One conversion with iconv; a closed or failed conversion gives nothing.
class Iconv {
public:
    Iconv(const char* to, const char* from)
        : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::optional<QByteArray> convert(const QByteArray& in) {
        // Puts the converter back in its initial state, which an earlier failed conversion may
        // have left.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[16];
        char* source = const_cast<char*>(in.constData());
        size_t sourceLeft = size_t(in.size());
        char* target = buffer;
        size_t targetLeft = sizeof buffer;
        if (iconv(cd_, &source, &sourceLeft, &target, &targetLeft) == size_t(-1) ||
            sourceLeft != 0 || iconv(cd_, nullptr, nullptr, &target, &targetLeft) == size_t(-1))
            return std::nullopt;
        return QByteArray(buffer, target - buffer);
    }

private:
    iconv_t cd_;
};

// The tables are read from glibc's converters once: they read every code of both encodings
// (ICU has no eucJP-ms table, and its windows-31j swaps the control codes 1A, 1C and 7F).
// Their own choice of bytes for a character is its usual form.
Table buildTable(Kind kind) {
    Table table;
    const char* name = kind == Kind::ShiftJis ? "CP932" : "EUC-JP-MS";
    Iconv toUtf16("UTF-16LE", name);
    Iconv fromUtf16(name, "UTF-16LE");
    if (!toUtf16.ok() || !fromUtf16.ok())
        return table;

    std::vector<QByteArray> firstCode(kCharacterSpace);
    std::vector<int> codeCount(kCharacterSpace, 0);
    for (const QByteArray& code : candidates(kind)) {
        const std::optional<QByteArray> unit = toUtf16.convert(code);
        // Keeps codes that give exactly one UTF-16 unit: a surrogate pair or two characters would
        // be four bytes and have no place in a table of single units.
        if (!unit || unit->size() != 2)
            continue;
        const char16_t c = char16_t(uchar(unit->at(0)) | uchar(unit->at(1)) << 8);
        if ((c >= 0xD800 && c <= 0xDFFF) || c == kNone)
            continue;
        // ASCII reads as itself whatever the converter's table says.
        if (code.size() == 1 && uchar(code.at(0)) < 0x80 && c != uchar(code.at(0)))
            continue;
        table.toUnicode[indexOf(code)] = c;
        // candidates() lists shorter codes first and lower ones before higher, so this keeps the
        // lowest of the shortest, used below if the converter's own choice is no help.
        if (codeCount[c]++ == 0)
            firstCode[c] = code;
    }
    // ASCII is set by hand over whatever came before, with a count of 1, so it is never ambiguous
    // and its form is the byte itself.
    for (int a = 0; a < 0x80; ++a) {
        table.toUnicode[a] = char16_t(a);
        codeCount[a] = 1;
        firstCode[a] = QByteArray(1, char(a));
    }
    // The single bytes Shift_JIS leaves unassigned, as Windows reads them; glibc's CP932 has
    // none of them, nor these characters.
    if (kind == Kind::ShiftJis) {
        static constexpr char16_t unassigned[][2] = {
            {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3},
        };
        for (const auto& [b, c] : unassigned) {
            if (table.toUnicode[b] != kNone || codeCount[c] != 0)
                continue;
            table.toUnicode[b] = c;
            codeCount[c] = 1;
            firstCode[c] = QByteArray(1, char(b));
        }
    }

    for (qsizetype c = 0; c < kCharacterSpace; ++c) {
        if (codeCount[c] == 0)
            continue;
        QByteArray usual = firstCode[c];
        if (codeCount[c] > 1) {
            const char16_t unit[1] = {char16_t(c)};
            const std::optional<QByteArray> bytes =
                fromUtf16.convert(QByteArray(reinterpret_cast<const char*>(unit), 2));
            // The converter's choice is accepted only if it reads back as the same character;
            // otherwise the first code found stays the usual one.
            if (bytes && bytes->size() >= 1 && bytes->size() <= 3 &&
                table.toUnicode[indexOf(*bytes)] == c)
                usual = *bytes;
        }
        table.fromUnicode[c] = packed(usual) | (codeCount[c] > 1 ? kAmbiguous : 0);
    }
    table.ready = true;
    return table;
}

// Each table is built when its encoding is first needed, and a local static is built once even
// with several threads. A table that could not be built is kept as well and not tried again.
const Table& tableFor(Kind kind) {
    if (kind == Kind::ShiftJis) {
        static const Table shiftJis = buildTable(Kind::ShiftJis);
        return shiftJis;
    }
    static const Table eucJp = buildTable(Kind::EucJp);
    return eucJp;
}

Kind kindOf(const QByteArray& codePage) {
    return codePage == "EUC-JP" ? Kind::EucJp : Kind::ShiftJis;
}

// How many bytes the character starting with `b` takes; 0 when no character starts so.
int sequenceLength(Kind kind, uchar b) {
    // Only the lead is looked at; a bad trail shows as kNone in the table. Shift_JIS never gives
    // 0: a byte such as 80 or FD, which leads no pair, counts as one.
    if (b < 0x80)
        return 1;
    if (kind == Kind::ShiftJis)
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
    if (b == 0x8F)
        return 3;
    return b == 0x8E || (b >= 0xA1 && b <= 0xFE) ? 2 : 0;
}

// The JIS and Microsoft readings of the same codes: U+301C 〜 and U+FF5E ～, ...
char16_t twinOf(char16_t c) {
    static constexpr char16_t pairs[][2] = {
        {0x301C, 0xFF5E}, {0x2016, 0x2225}, {0x2212, 0xFF0D}, {0x00A2, 0xFFE0},
        {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2}, {0x2014, 0x2015}, {0x00A6, 0xFFE4},
    };
    for (const auto& pair : pairs) {
        if (pair[0] == c)
            return pair[1];
        if (pair[1] == c)
            return pair[0];
    }
    return 0;
}

} // namespace

bool isJapaneseCodePage(const QByteArray& codePage) {
    return codePage == "windows-31j" || codePage == "EUC-JP";
}

JapaneseDecoder::JapaneseDecoder(const QByteArray& codePage)
    : shiftJis_(kindOf(codePage) == Kind::ShiftJis)
    , table_(&tableFor(kindOf(codePage))) {}

// Reads one whole character and keeps the record of forms. The length must be the one
// sequenceLength gave for the first byte. A sequence the encoding lacks gives kNone and leaves the
// record untouched.
char16_t JapaneseDecoder::character(const uchar* bytes, int length) {
    const Table& table = *table_;
    const uchar b = bytes[0];
    const qsizetype index = length == 1   ? b
                            : length == 2 ? qsizetype(b) << 8 | bytes[1]
                                          : 0x10000 | qsizetype(bytes[1]) << 8 | bytes[2];
    const char16_t c = table.toUnicode[index];
    if (c == kNone)
        return c;
    const quint32 form = table.fromUnicode[c];
    if (form & kAmbiguous) {
        quint32 used = quint32(length) << kLengthShift;
        for (int k = 0; k < length; ++k)
            used |= quint32(bytes[k]) << (8 * (length - 1 - k));
        const quint32 usual = form & ~kAmbiguous;
        // Only the first meeting decides the preferred form; a usual first form is remembered by
        // being in seen_ without being in preferred_.
        if (!seen_.contains(c)) {
            seen_.insert(c);
            if (used != usual)
                preferred_.insert(c, QByteArray(reinterpret_cast<const char*>(bytes), length));
        } else {
            // Compared with its first form: the noted one, else the usual one.
            const auto noted = preferred_.constFind(c);
            if (used != (noted != preferred_.constEnd() ? packed(*noted) : usual))
                mixedForms_ = true;
        }
    }
    return c;
}

// Decodes one block to out and returns the end of what it wrote. Each unit uses up at least one
// byte of the block, even one whose character began in the block before, so the text is never
// longer than the block. After a failure, further calls write nothing.
char16_t* JapaneseDecoder::decode(const uchar* from, const uchar* to, char16_t* out, bool last,
                                  std::vector<quint32>* marks) {
    if (failed_)
        return out;
    char16_t* const start = out;
    const Kind kind = shiftJis_ ? Kind::ShiftJis : Kind::EucJp;
    if (!table_->ready) {
        failed_ = true;
        return out;
    }
    const auto fail = [&](qsizetype at) {
        failed_ = true;
        errorOffset_ = at;
        return out;
    };
    const uchar* p = from;
    // A failure in a carried character is reported where it starts, in an earlier block: with 100
    // bytes consumed and 1 carried, at offset 99.
    if (carriedLength_ > 0) {
        // The character the block before ended inside.
        const qsizetype at = consumed_ - carriedLength_;
        const int length = sequenceLength(kind, carried_[0]);
        const int take = int(std::min<qsizetype>(length - carriedLength_, to - p));
        std::copy(p, p + take, carried_ + carriedLength_);
        carriedLength_ += take;
        p += take;
        // A block can be too short to complete it even now, as when 8F, A2 and B7 come in three
        // blocks; then the bytes wait on, unless this is the last block.
        if (carriedLength_ < length) {
            consumed_ += to - from;
            return last ? fail(at) : out;
        }
        carriedLength_ = 0;
        const char16_t c = character(carried_, length);
        if (c == kNone)
            return fail(at);
        *out++ = c;
    }
    while (p < to) {
        const uchar b = *p;
        if (b < 0x80) {
#if defined(__SSE2__)
            if (to - p >= ascii::kRun) {
                const int run = ascii::widen(p, out, quint32(out - start), marks);
                p += run;
                out += run;
                continue;
            }
#endif
            // Positions in marks count from the first unit this call writes, not from the start of
            // the file.
            if (marks && ascii::marked(b))
                marks->push_back(quint32(out - start));
            *out++ = b;
            ++p;
            continue;
        }
        const int length = sequenceLength(kind, b);
        if (length == 0)
            return fail(consumed_ + (p - from));
        if (p + length > to) {
            if (last)
                return fail(consumed_ + (p - from));
            carriedLength_ = int(to - p);
            std::copy(p, to, carried_);
            break;
        }
        const char16_t c = character(p, length);
        if (c == kNone)
            return fail(consumed_ + (p - from));
        *out++ = c;
        p += length;
    }
    consumed_ += to - from;
    return out;
}

JapaneseDecoded decodeJapanese(const QByteArray& bytes, const QByteArray& codePage) {
    JapaneseDecoded result;
    JapaneseDecoder decoder(codePage);
    const uchar* data = reinterpret_cast<const uchar*>(bytes.constData());
    QString text(bytes.size() + 16, Qt::Uninitialized);
    char16_t* const out = reinterpret_cast<char16_t*>(text.data());
    const char16_t* const end = decoder.decode(data, data + bytes.size(), out, true);
    if (decoder.failed()) {
        result.errorOffset = decoder.errorOffset();
        return result;
    }
    text.truncate(end - out);
    result.ok = true;
    result.text = std::move(text);
    result.mixedForms = decoder.mixedForms();
    result.preferred = decoder.takePreferred();
    return result;
}

// Appends the bytes of the text and returns -1, or the index of the first unit that has none; then
// the bytes of the units before it stay appended.
qsizetype encodeJapaneseInto(QStringView text, const QByteArray& codePage,
                             const PreferredBytes& preferred, QByteArray& bytes) {
    const Table& table = tableFor(kindOf(codePage));
    if (!table.ready)
        return 0; // without the tables no character is held
    // No character takes more than three bytes.
    const qsizetype n = text.size();
    const qsizetype start = bytes.size();
    bytes.resize(start + n * 3);
    char* const base = bytes.data();
    char* out = base + start;
    const char16_t* in = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = in[i];
        if (c < 0x80) {
            *out++ = char(c);
            continue;
        }
        quint32 form = c >= 0xD800 && c <= 0xDFFF ? 0 : table.fromUnicode[c];
        if (form == 0) {
            // U+301C and U+FF5E are two readings of one code; if the table knows only the other
            // one, its bytes are written, and the text reads back with that one.
            const char16_t twin = twinOf(c);
            form = twin ? table.fromUnicode[twin] : 0;
            if (form == 0) {
                bytes.truncate(out - base);
                return i;
            }
            c = twin;
        }
        // Where a twin was used, c is the twin by now, so the preference looked up is that of the
        // character the bytes read as.
        if (form & kAmbiguous) {
            const auto it = preferred.constFind(c);
            if (it != preferred.constEnd()) {
                out = std::copy(it->cbegin(), it->cend(), out);
                continue;
            }
        }
        const int length = int(form >> kLengthShift & 3);
        for (int k = length - 1; k >= 0; --k)
            *out++ = char(form >> (8 * k) & 0xFF);
    }
    bytes.truncate(out - base);
    return -1;
}

JapaneseEncoded encodeJapanese(const QString& text, const QByteArray& codePage,
                               const PreferredBytes& preferred) {
    JapaneseEncoded result;
    if (!tableFor(kindOf(codePage)).ready)
        return result;
    QByteArray bytes;
    result.errorIndex = encodeJapaneseInto(text, codePage, preferred, bytes);
    if (result.errorIndex >= 0)
        return result;
    // Three bytes per unit were set aside, and truncating does not give them back. For 1000 ASCII
    // characters, at least 3000 bytes against a limit of 2064 are released; for 1000 two-byte ones
    // the limit is 4064.
    if (bytes.capacity() > 2 * bytes.size() + 64)
        bytes.squeeze();
    result.ok = true;
    result.bytes = std::move(bytes);
    return result;
}

qsizetype japaneseByteOffset(const QByteArray& bytes, const QByteArray& codePage, qsizetype index) {
    const Kind kind = kindOf(codePage);
    const qsizetype n = bytes.size();
    qsizetype at = 0;
    // One character is one unit in these encodings, so as many characters as the index says are
    // stepped over. A byte that starts none counts as one to keep the walk moving, and a character
    // cut off at the end may step past it, hence the qMin.
    for (qsizetype k = 0; k < index && at < n; ++k)
        at += qMax(1, sequenceLength(kind, uchar(bytes.at(at))));
    return qMin(at, n);
}

quint32 eucForm(char16_t c) {
    const Table& table = tableFor(Kind::EucJp);
    // The length and the ambiguity flag are masked off, leaving the usual bytes as a number:
    // U+3042 gives 0xA4A2. A character without a code gives 0, and so does a table that is not
    // ready.
    return table.ready ? table.fromUnicode[c] & kBytesMask : 0;
}

} // namespace encodings
