// Decoding then encoding gives back the same bytes: for the detected encoding of a file, and
// for each code page that reads the bytes strictly, with the forms its decoding noted. A file
// written again, as it was or with text typed into it, never reads back in another encoding
// than the one it was read in: what encodeFile lets through reads back as what was written.
// (But for a meta typed into a page that either legacy encoding reads as well, see encodeFile.)
#include "encoding/CodePage.h"
#include "encoding/TextEncoding.h"
#include "FuzzSupport.h"
#include "PrepareOnce.h"

#include <algorithm>

namespace {

// What is typed: single characters (among them the half-width katakana and the kanji they read
// as in Shift_JIS, twins, a NUL, characters some encodings lack), line ends, and charset
// declarations.
const QStringList kTyped =
    fuzz::characters(QStringLiteral("a<>/ \u3042\u65e5\uff76\uff80\u5b9f\u8cea\u53f1\u301c"
                                    "\uff5e\u9ad9\u2460\u00e9\u0000\U0001F600")) +
    QStringList{QStringLiteral("\r\n"),
                QStringLiteral("\n"),
                QStringLiteral("\r"),
                QStringLiteral("<meta charset=euc-jp>"),
                QStringLiteral("<meta charset=shift_jis>"),
                QStringLiteral("<meta charset=utf-8>")};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::prepareOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const QByteArray system = fuzz::systemPageFrom(in);
    const QString typed = fuzz::textFrom(in, kTyped, 6);
    const uint16_t where = in.ConsumeIntegral<uint16_t>();
    const std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();
    const QByteArray bytes(reinterpret_cast<const char*>(rest.data()), qsizetype(rest.size()));

    const encodings::DetectedText detected = encodings::decodeDetected(bytes, system);
    if (detected.ok) {
        const QByteArray read = "system " + system + ", read as " + detected.encoding.codePage +
                                (detected.encoding.bom ? " with BOM" : "") +
                                "\nbytes:   " + fuzz::shown(bytes);
        const encodings::Encoded again = encodings::encodeAs(detected.text, detected.encoding);
        fuzz::check(again.ok && again.bytes == bytes,
                    "a detected file encodes back to its own bytes",
                    read + "\nwritten: " + fuzz::shown(again.bytes));
        const encodings::Encoded file =
            encodings::encodeFile(detected.text, detected.encoding, system);
        fuzz::check(file.ok && file.bytes == bytes, "a file written unchanged is never refused",
                    read);

        // Typed text at a place in the text (not inside a surrogate pair).
        qsizetype at = detected.text.isEmpty() ? 0 : where % (detected.text.size() + 1);
        if (at > 0 && at < detected.text.size() && detected.text.at(at).isLowSurrogate())
            --at;
        const QString edited = detected.text.left(at) + typed + detected.text.mid(at);
        const encodings::Encoded written = encodings::encodeFile(edited, detected.encoding, system);
        if (written.ok) {
            const encodings::DetectedText reread = encodings::decodeDetected(written.bytes, system);
            // The one exception: ASCII typed into a page that read as well in the other legacy
            // encoding (a meta naming that one), where every byte beyond ASCII is the page's own.
            const bool asciiIntoUncertain =
                detected.encoding.uncertain &&
                std::all_of(typed.cbegin(), typed.cend(), [](QChar c) { return c < u'\x80'; });
            fuzz::check(reread.ok && (reread.encoding.codePage == detected.encoding.codePage ||
                                      reread.text == edited || asciiIntoUncertain),
                        "a file written with typed text reads in the encoding it was read in",
                        read + "\ntyped " + fuzz::shown(typed) + " at " + QByteArray::number(at) +
                            "\nwritten: " + fuzz::shown(written.bytes) + "\nreads as " +
                            reread.encoding.codePage);
            fuzz::check(reread.encoding.codePage != detected.encoding.codePage ||
                            fuzz::foldedTwins(reread.text) == fuzz::foldedTwins(edited),
                        "a file written with typed text reads back as what was written",
                        read + "\ntyped " + fuzz::shown(typed) + " at " + QByteArray::number(at) +
                            "\nwritten: " + fuzz::shown(written.bytes) +
                            "\nreads:   " + fuzz::shown(reread.text));
        }
    }

    for (const QByteArray page : {"UTF-8", "windows-31j", "EUC-JP"}) {
        const encodings::Decoded decoded = encodings::decode(bytes, page);
        // A character that came in two forms needs the whole original (see encodeAs above);
        // otherwise the forms the decoding noted give every byte back.
        if (!decoded.ok || decoded.mixedForms)
            continue;
        const encodings::Encoded again = encodings::encode(decoded.text, page, decoded.preferred);
        fuzz::check(again.ok && again.bytes == bytes, "decoded bytes encode back to themselves",
                    page + "\nbytes:   " + fuzz::shown(bytes) +
                        "\nwritten: " + fuzz::shown(again.bytes));
    }
    return 0;
}
