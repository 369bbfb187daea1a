/*
 * Supplies what the ICU converters do not give by themselves: a table for ISO-8859-16, the byte
 * offset of each decoded unit, and a way to keep the two codes Big5 has for some characters. On
 * reading, noteForms goes over text already decoded and records the unusual codes; on writing,
 * encodeKeepingForms puts those codes back between runs that encode() converts. The offsets come
 * from a second decoding with a converter opened for that call alone, so the calls share no state
 * but a constant table built on first use.
 */
#include "encoding/IcuCodePage.h"

#include "encoding/EncodingLabels.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <QHash>
#include <unicode/ucnv.h>
#include <vector>

namespace encodings {

namespace {

// ISO-8859-16 from A0 to FF; 00 to 9F are U+0000 to U+009F.
constexpr std::array<char16_t, 96> kIso885916High = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB,
    0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

// The byte for each character of ISO-8859-16 above U+009F, 0 for none.
const std::vector<uchar>& iso885916Bytes() {
    // Built once by inverting the decoding table, with an entry for each UTF-16 unit. Zero can
    // mean no byte, since the lowest byte stored is A0. Entry 4 of the source is U+20AC, so
    // b[0x20AC] becomes A4.
    static const std::vector<uchar> bytes = [] {
        std::vector<uchar> b(0x10000, 0);
        for (std::size_t i = 0; i < kIso885916High.size(); ++i)
            b[kIso885916High[i]] = uchar(0xA0 + i);
        return b;
    }();
    return bytes;
}

// Big5's characters that two codes read as (═ A2A4 and F9F9, 十 A2CC and A451, ...): ICU and
// browsers write each in one of them.
constexpr char16_t kBig5Duplicates[] = {0x2550, 0x255E, 0x256A, 0x2561, 0x5341,
                                        0x5345, 0x256D, 0x256E, 0x2570, 0x256F};

bool isBig5Duplicate(char16_t c) {
    return std::find(std::begin(kBig5Duplicates), std::end(kBig5Duplicates), c) !=
           std::end(kBig5Duplicates);
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// The byte offset where each of the first `units` UTF-16 units of the decoded bytes starts
// (fewer when the text is shorter); empty when the bytes do not decode.
std::vector<int32_t> unitOffsets(const QByteArray& bytes, const QByteArray& codePage,
                                 qsizetype units) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterCloser> converter(
        ucnv_open(icuNameFor(codePage).constData(), &status));
    if (U_FAILURE(status) || !converter)
        return {};
    // Without this, ICU would put a substitute character for bad bytes and go on, and the offsets
    // would pass for those of a valid text.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    // Room for a few units more than asked: the converter fills the target before it stops.
    const qsizetype room = units + 8;
    std::vector<UChar> text(room);
    std::vector<int32_t> offsets(room);
    UChar* target = text.data();
    const char* source = bytes.constData();
    ucnv_toUnicode(converter.get(), &target, text.data() + room, &source,
                   bytes.constData() + bytes.size(), offsets.data(), true, &status);
    // Running out of room is expected when only the start of the text was asked for; the units
    // written so far are good.
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR)
        return {};
    offsets.resize(std::min<qsizetype>(target - text.data(), units));
    return offsets;
}

} // namespace

QByteArray icuNameFor(const QByteArray& codePage) {
    const QByteArray converter = icuConverterFor(codePage);
    return converter.isEmpty() ? codePage : converter;
}

bool isOwnTableCodePage(const QByteArray& codePage) {
    return codePage == "ISO-8859-16";
}

// Cannot fail: each byte has a character and becomes exactly one unit, so an index in the text is
// the same index in the bytes. Byte A4 is entry 4, U+20AC.
Decoded decodeOwnTable(const QByteArray& bytes) {
    Decoded d;
    d.ok = true;
    d.text.resize(bytes.size());
    QChar* out = d.text.data();
    for (const char b : bytes) {
        const uchar u = static_cast<uchar>(b);
        *out++ = QChar(u < 0xA0 ? char16_t(u) : kIso885916High[u - 0xA0]);
    }
    return d;
}

Encoded encodeOwnTable(const QString& text) {
    const std::vector<uchar>& table = iso885916Bytes();
    Encoded e;
    e.bytes.resize(text.size());
    char* out = e.bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // The table covers every 16-bit unit, so the lookup needs no range check; a surrogate
        // finds 0 there and is reported as an error at its own index.
        const uchar b = c < 0xA0 ? uchar(c) : table[c];
        if (c >= 0xA0 && b == 0) {
            e.bytes.clear();
            e.errorIndex = i;
            return e;
        }
        *out++ = char(b);
    }
    e.ok = true;
    return e;
}

void noteForms(const QByteArray& bytes, const QByteArray& codePage, Decoded& decoded) {
    if (codePage != "Big5")
        return;
    const QString& text = decoded.text;
    const auto first = std::find_if(text.cbegin(), text.cend(),
                                    [](QChar c) { return isBig5Duplicate(c.unicode()); });
    if (first == text.cend())
        return;
    const std::vector<int32_t> offsets = unitOffsets(bytes, codePage, text.size());
    // Offsets that do not match the text unit for unit would cut out the wrong bytes, so then
    // nothing is noted.
    if (offsets.size() != std::size_t(text.size()))
        return;
    // The form each came in first; one other than the converter's own is noted.
    QHash<char16_t, QByteArray> seen;
    for (qsizetype i = first - text.cbegin(); i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!isBig5Duplicate(c))
            continue;
        const QByteArray form = bytes.mid(offsets[i], 2);
        const auto was = seen.constFind(c);
        if (was != seen.cend()) {
            decoded.mixedForms = decoded.mixedForms || *was != form;
            continue;
        }
        seen.insert(c, form);
        // Say the converter writes ═ as F9F9: a file that first has A2A4 gets that form noted, one
        // that first has F9F9 needs no note.
        if (encode(QString(QChar(c)), codePage).bytes != form)
            decoded.preferred.insert(c, form);
    }
}

Encoded encodeKeepingForms(const QString& text, const QByteArray& codePage,
                           const PreferredBytes& preferred) {
    Encoded result;
    qsizetype runStart = 0;
    const auto flushRun = [&](qsizetype end) {
        Encoded run = encode(text.sliced(runStart, end - runStart), codePage);
        if (!run.ok) {
            // The run's errorIndex counts from the run's start and is made to count from the
            // text's.
            result.errorIndex = runStart + run.errorIndex;
            return false;
        }
        result.bytes += run.bytes;
        return true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto form = preferred.constFind(text.at(i).unicode());
        if (form == preferred.cend())
            continue;
        // With ab═c and a form for ═, ab is flushed at i = 2, the form is appended, and the next
        // run starts at 3.
        if (!flushRun(i)) {
            result.bytes.clear();
            return result;
        }
        result.bytes += *form;
        runStart = i + 1;
    }
    if (!flushRun(text.size())) {
        result.bytes.clear();
        return result;
    }
    result.ok = true;
    return result;
}

qsizetype icuByteOffset(const QByteArray& bytes, const QByteArray& codePage, qsizetype index) {
    if (index <= 0)
        return 0;
    // One unit more than the index is asked for, so that its own offset is among them. Fewer means
    // the index is past the text or the bytes do not decode; both give the end.
    const std::vector<int32_t> offsets = unitOffsets(bytes, codePage, index + 1);
    return qsizetype(offsets.size()) > index ? qsizetype(offsets[index]) : bytes.size();
}

} // namespace encodings
