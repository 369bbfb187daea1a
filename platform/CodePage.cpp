#include "platform/CodePage.h"

#include <langinfo.h>
#include <memory>
#include <unicode/ucnv.h>

namespace platform {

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
    Converter converter(ucnv_open(codePage.constData(), &status));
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
    if (upper == "EUC-JP" || upper == "EUCJP")
        return "EUC-JP";
    return codeset;
}

} // namespace

QByteArray systemCodePage() {
    static const QByteArray codePage = codePageForCodeset(QByteArray(nl_langinfo(CODESET)));
    return codePage;
}

Decoded decode(const QByteArray& bytes, const QByteArray& codePage) {
    Decoded result;
    const Converter converter = openStrict(codePage);
    if (!converter)
        return result;

    // One pass over the whole input; the output only grows when a byte yields more than one
    // UTF-16 unit, which the usual code pages never do.
    QString text;
    text.resize(bytes.size() + 16);
    const char* source = bytes.constData();
    const char* const sourceEnd = source + bytes.size();
    qsizetype written = 0;
    UErrorCode status = U_ZERO_ERROR;
    for (;;) {
        UChar* const targetStart = reinterpret_cast<UChar*>(text.data());
        UChar* target = targetStart + written;
        status = U_ZERO_ERROR;
        ucnv_toUnicode(converter.get(), &target, targetStart + text.size(), &source, sourceEnd,
                       nullptr, true, &status);
        written = target - targetStart;
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        text.resize(text.size() * 2);
    }

    if (U_FAILURE(status)) {
        // The converter has consumed the bad sequence itself and holds it as "invalid chars":
        // the sequence starts that many bytes before where the input stopped.
        char invalid[invalidBufferLength];
        int8_t invalidLength = invalidBufferLength;
        UErrorCode invalidStatus = U_ZERO_ERROR;
        ucnv_getInvalidChars(converter.get(), invalid, &invalidLength, &invalidStatus);
        if (U_FAILURE(invalidStatus))
            invalidLength = 0;
        result.errorOffset = (source - bytes.constData()) - invalidLength;
        return result;
    }

    text.resize(written);
    if (text.capacity() > 2 * written + 64)
        text.squeeze();
    result.ok = true;
    result.text = std::move(text);
    return result;
}

Encoded encode(const QString& text, const QByteArray& codePage) {
    Encoded result;
    const Converter converter = openStrict(codePage);
    if (!converter)
        return result;

    QByteArray bytes;
    bytes.resize(UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(converter.get())));
    const UChar* source = reinterpret_cast<const UChar*>(text.constData());
    const UChar* const sourceStart = source;
    const UChar* const sourceEnd = source + text.size();
    qsizetype written = 0;
    UErrorCode status = U_ZERO_ERROR;
    for (;;) {
        char* const targetStart = bytes.data();
        char* target = targetStart + written;
        status = U_ZERO_ERROR;
        ucnv_fromUnicode(converter.get(), &target, targetStart + bytes.size(), &source, sourceEnd,
                         nullptr, true, &status);
        written = target - targetStart;
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        bytes.resize(bytes.size() * 2);
    }

    if (U_FAILURE(status)) {
        // As in decode: the character that could not be held (one unit, or a surrogate pair)
        // lies just before where the input stopped.
        UChar invalid[invalidBufferLength];
        int8_t invalidLength = invalidBufferLength;
        UErrorCode invalidStatus = U_ZERO_ERROR;
        ucnv_getInvalidUChars(converter.get(), invalid, &invalidLength, &invalidStatus);
        if (U_FAILURE(invalidStatus))
            invalidLength = 0;
        result.errorIndex = (source - sourceStart) - invalidLength;
        return result;
    }

    bytes.resize(written);
    if (bytes.capacity() > 2 * written + 64)
        bytes.squeeze();
    result.ok = true;
    result.bytes = std::move(bytes);
    return result;
}

} // namespace platform
