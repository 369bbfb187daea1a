// Decoding then encoding gives back the same bytes: for the encoding a page is read in (its
// declaration, else detection), and for each code page that reads the bytes strictly, with the
// forms its decoding noted. A file written again, as it was or with text typed into it, never
// reads back in another encoding than the one it was read in: what encodeFile lets through
// reads back as what was written. (But for a meta typed into a page that either legacy
// encoding reads as well, see encodeFile.) Read in each encoding the user may choose, a page
// is written back as it was and typed text reads back; for typed text the encoding cannot
// hold, references leave nothing it cannot hold, and where a reference is read does not
// depend on the other places asked about.
#include "encoding/CharacterReferences.h"
#include "encoding/CodePage.h"
#include "encoding/EncodingLabels.h"
#include "encoding/TextEncoding.h"
#include "FuzzSupport.h"
#include "PrepareOnce.h"

#include <algorithm>

namespace {

// What is typed: single characters (among them the half-width katakana and the kanji they read
// as in Shift_JIS, twins, a NUL, characters some encodings lack), line ends, charset
// declarations, and the markup that decides where references are read.
const QStringList kTyped =
    fuzz::characters(QStringLiteral("a<>/=\"' \u3042\u65e5\uff76\uff80\u5b9f\u8cea\u53f1\u301c"
                                    "\uff5e\u9ad9\u2460\u00e9\u20ac\u4e2d\ud55c\u0000"
                                    "\U0001F600")) +
    QStringList{QStringLiteral("\r\n"),
                QStringLiteral("\n"),
                QStringLiteral("\r"),
                QStringLiteral("<meta charset=euc-jp>"),
                QStringLiteral("<meta charset=shift_jis>"),
                QStringLiteral("<meta charset=utf-8>"),
                QStringLiteral("<meta charset=latin1>"),
                QStringLiteral("<meta charset=big5>"),
                QStringLiteral("<?xml version='1.0' encoding='gb18030'?>"),
                QStringLiteral("<script>"),
                QStringLiteral("</script>"),
                QStringLiteral("<!--"),
                QStringLiteral("-->"),
                QStringLiteral("<svg>"),
                QStringLiteral("<style>"),
                QStringLiteral("&#x")};

// Typed text at a place in the text (not inside a surrogate pair).
QString typedInto(const QString& text, const QString& typed, uint16_t where) {
    qsizetype at = text.isEmpty() ? 0 : where % (text.size() + 1);
    if (at > 0 && at < text.size() && text.at(at).isLowSurrogate())
        --at;
    return text.left(at) + typed + text.mid(at);
}

// Read in a code page the user chose: written back as it was; typed text reads back, or what
// the page cannot hold is found whole and the places where references are read are found alike
// however they are asked for.
void checkChosen(const QByteArray& bytes, const QByteArray& page, const QString& typed,
                 uint16_t where, const QByteArray& system) {
    const encodings::DetectedText as = encodings::decodeAs(bytes, page);
    if (!as.ok)
        return;
    const QByteArray read = "chosen " + page + "\nbytes:   " + fuzz::shown(bytes);
    const encodings::Encoded again = encodings::encodeFile(as.text, as.encoding, system);
    fuzz::check(again.ok && again.bytes == bytes,
                "a file read in a chosen encoding is written back as it was",
                read + "\nwritten: " + fuzz::shown(again.bytes));
    const QString edited = typedInto(as.text, typed, where);
    const encodings::Encoded written = encodings::encodeFile(edited, as.encoding, system);
    if (written.ok) {
        const encodings::DetectedText reread = encodings::decodeAs(written.bytes, page);
        fuzz::check(reread.ok && fuzz::foldedTwins(reread.text) == fuzz::foldedTwins(edited),
                    "typed text in a chosen encoding reads back as written",
                    read + "\ntyped " + fuzz::shown(typed) +
                        "\nwritten: " + fuzz::shown(written.bytes));
        return;
    }
    const QList<qsizetype> missing = encodings::unencodableCharacters(edited, page);
    fuzz::check(encodings::encode(encodings::withCharacterReferences(edited, missing), page).ok,
                "references leave nothing the encoding cannot hold",
                read + "\nedited: " + fuzz::shown(edited));
    const QList<bool> reads = encodings::referencesReadAt(edited, missing);
    for (qsizetype k = 0; k < missing.size(); ++k)
        fuzz::check(reads.at(k) == encodings::referencesReadAt(edited, {missing.at(k)}).at(0),
                    "where a reference is read does not depend on the other places asked about",
                    "text: " + fuzz::shown(edited) + "\nat " + QByteArray::number(missing.at(k)));
}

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

    const encodings::DetectedText detected = encodings::decodePage(bytes, system);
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

        const QString edited = typedInto(detected.text, typed, where);
        const encodings::Encoded written = encodings::encodeFile(edited, detected.encoding, system);
        if (written.ok) {
            const encodings::DetectedText reread = encodings::decodePage(written.bytes, system);
            // The one exception: ASCII typed into a page that read as well in the other legacy
            // encoding (a meta naming that one), where every byte beyond ASCII is the page's own.
            const bool asciiIntoUncertain =
                detected.encoding.uncertain &&
                std::all_of(typed.cbegin(), typed.cend(), [](QChar c) { return c < u'\x80'; });
            fuzz::check(reread.ok && (reread.encoding.codePage == detected.encoding.codePage ||
                                      reread.text == edited || asciiIntoUncertain),
                        "a file written with typed text reads in the encoding it was read in",
                        read + "\ntyped " + fuzz::shown(typed) + " at " +
                            QByteArray::number(where) + "\nwritten: " + fuzz::shown(written.bytes) +
                            "\nreads as " + reread.encoding.codePage);
            fuzz::check(reread.encoding.codePage != detected.encoding.codePage ||
                            fuzz::foldedTwins(reread.text) == fuzz::foldedTwins(edited),
                        "a file written with typed text reads back as what was written",
                        read + "\ntyped " + fuzz::shown(typed) + " at " +
                            QByteArray::number(where) + "\nwritten: " + fuzz::shown(written.bytes) +
                            "\nreads:   " + fuzz::shown(reread.text));
        }
    }

    for (const QByteArray& page : encodings::readableCodePages()) {
        checkChosen(bytes, page, typed, where, system);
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
