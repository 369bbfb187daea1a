// Decoding then encoding gives back the same bytes: for the detected encoding of a file, and
// for each code page that reads the bytes strictly, with the forms its decoding noted.
#include "encoding/CodePage.h"
#include "encoding/TextEncoding.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::prepareOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const QByteArray system = fuzz::systemPageFrom(in);
    const std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();
    const QByteArray bytes(reinterpret_cast<const char*>(rest.data()), qsizetype(rest.size()));

    const encodings::DetectedText detected = encodings::decodeDetected(bytes, system);
    if (detected.ok) {
        const encodings::Encoded again = encodings::encodeAs(detected.text, detected.encoding);
        fuzz::check(
            again.ok && again.bytes == bytes, "a detected file encodes back to its own bytes",
            "system " + system + ", read as " + detected.encoding.codePage +
                (detected.encoding.bom ? " with BOM" : "") + "\nbytes:   " + fuzz::shown(bytes) +
                "\nwritten: " + fuzz::shown(again.bytes));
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
