#include "encoding/CodePage.h"

#include "encoding/IcuCodePage.h"

#include <algorithm>
#include <langinfo.h>
#include <memory>
#include <type_traits>
#include <unicode/ucnv.h>

namespace encodings {

namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Room for the longest sequence a converter reports as invalid.
constexpr int8_t invalidBufferLength = 32;

// A converter that stops at the first sequence it cannot convert, in either direction.
// Nothing for a name ICU does not know. ICU opens its default converter for an empty name,
// which is not what a caller naming a code page wants, so that is refused too.
Converter openStrict(const QByteArray& codePage) {
    if (codePage.isEmpty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(icuNameFor(codePage).constData(), &status));
    if (U_FAILURE(status) || !converter)
        return {};
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    if (U_FAILURE(status))
        return {};
    return converter;
}

QByteArray codePageForCodeset(const QByteArray& codeset) {
    const QByteArray upper = codeset.toUpper();
    if (upper.isEmpty() || upper == "UTF-8" || upper == "UTF8" || upper == "ANSI_X3.4-1968" ||
        upper == "ASCII" || upper == "US-ASCII")
        return "UTF-8";
    if (upper == "SHIFT_JIS" || upper == "SHIFT-JIS" || upper == "SJIS" || upper == "CP932" ||
        upper == "WINDOWS-31J")
        return "windows-31j";
    if (upper == "EUC-JP" || upper == "EUCJP" || upper == "EUC-JP-MS" || upper == "EUCJP-MS")
        return "EUC-JP";
    return codeset;
}

} // namespace

QByteArray systemCodePage() {
    static const QByteArray codePage = codePageForCodeset(QByteArray(nl_langinfo(CODESET)));
    return codePage;
}

namespace {

// Runs one ICU conversion over the whole input, growing the output until it fits. `step` is
// ucnv_toUnicode or ucnv_fromUnicode. On failure, `invalidLength` is how many units of the bad
// sequence the converter consumed itself: it starts that many units before where it stopped.
template <typename Out, typename In, typename Step, typename Invalid>
bool convertAll(UConverter* converter, Out& output, qsizetype initialSize, const In* source,
                const In* sourceEnd, qsizetype& stoppedAt, Step step, Invalid invalid) {
    using Unit = std::remove_pointer_t<decltype(output.data())>;
    using Target = std::conditional_t<std::is_same_v<Unit, QChar>, UChar, char>;
    const In* const sourceStart = source;
    output.resize(initialSize);
    qsizetype written = 0;
    UErrorCode status = U_ZERO_ERROR;
    for (;;) {
        Target* const targetStart = reinterpret_cast<Target*>(output.data());
        Target* target = targetStart + written;
        status = U_ZERO_ERROR;
        step(converter, &target, targetStart + output.size(), &source, sourceEnd, nullptr, true,
             &status);
        written = target - targetStart;
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        output.resize(output.size() * 2);
    }
    if (U_FAILURE(status)) {
        In bad[invalidBufferLength];
        int8_t badLength = invalidBufferLength;
        UErrorCode invalidStatus = U_ZERO_ERROR;
        invalid(converter, bad, &badLength, &invalidStatus);
        if (U_FAILURE(invalidStatus))
            badLength = 0;
        stoppedAt = (source - sourceStart) - badLength;
        return false;
    }
    output.resize(written);
    if (output.capacity() > 2 * written + 64)
        output.squeeze();
    return true;
}

} // namespace

Decoded decode(const QByteArray& bytes, const QByteArray& codePage) {
    Decoded result;
    if (isJapaneseCodePage(codePage)) {
        JapaneseDecoded d = decodeJapanese(bytes, codePage);
        result.ok = d.ok;
        result.text = std::move(d.text);
        result.errorOffset = d.errorOffset;
        result.preferred = std::move(d.preferred);
        result.mixedForms = d.mixedForms;
        return result;
    }
    if (isOwnTableCodePage(codePage))
        return decodeOwnTable(bytes);
    const Converter converter = openStrict(codePage);
    if (!converter)
        return result;
    // The output only grows past the input's size when a byte yields more than one UTF-16 unit,
    // which the usual code pages never do.
    QString text;
    if (!convertAll(converter.get(), text, bytes.size() + 16, bytes.constData(),
                    bytes.constData() + bytes.size(), result.errorOffset, ucnv_toUnicode,
                    ucnv_getInvalidChars))
        return result;
    result.ok = true;
    result.text = std::move(text);
    noteForms(bytes, codePage, result);
    return result;
}

Encoded encode(const QString& text, const QByteArray& codePage, const PreferredBytes& preferred) {
    Encoded result;
    if (isJapaneseCodePage(codePage)) {
        JapaneseEncoded e = encodeJapanese(text, codePage, preferred);
        result.ok = e.ok;
        result.bytes = std::move(e.bytes);
        result.errorIndex = e.errorIndex;
        return result;
    }
    if (isOwnTableCodePage(codePage))
        return encodeOwnTable(text);
    if (!preferred.isEmpty())
        return encodeKeepingForms(text, codePage, preferred);
    const Converter converter = openStrict(codePage);
    if (!converter)
        return result;
    const UChar* source = reinterpret_cast<const UChar*>(text.constData());
    QByteArray bytes;
    if (!convertAll(
            converter.get(), bytes,
            UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(converter.get())),
            source, source + text.size(), result.errorIndex, ucnv_fromUnicode,
            ucnv_getInvalidUChars))
        return result;
    result.ok = true;
    result.bytes = std::move(bytes);
    return result;
}

qsizetype codePageByteOffset(const QByteArray& bytes, const QByteArray& codePage, qsizetype index) {
    if (isJapaneseCodePage(codePage))
        return japaneseByteOffset(bytes, codePage, index);
    if (isOwnTableCodePage(codePage))
        return std::clamp<qsizetype>(index, 0, bytes.size());
    return icuByteOffset(bytes, codePage, index);
}

} // namespace encodings
