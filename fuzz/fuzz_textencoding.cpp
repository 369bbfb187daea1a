// Decoding then encoding gives back the same bytes: for the encoding a page is read in (its
// declaration, else detection), and for each code page that reads the bytes strictly, with the
// forms its decoding noted. A file written again, as it was or with text typed into it, never
// reads back in another encoding than the one it was read in: what encodeFile lets through
// reads back as what was written. (But for a meta typed into a page that either legacy
// encoding reads as well, see encodeFile.) Read in each encoding the user may choose, a page
// is written back as it was and typed text reads back; for typed text the encoding cannot
// hold, references leave nothing it cannot hold, and where a reference is read does not
// depend on the other places asked about. The one-pass reader reads a file as the whole file
// reads, wherever its blocks are cut, and declines no valid UTF-8; a text written from the edit
// box's chunks is the bytes encodeFile writes, and what it lets through without reading back
// encodeFile lets through too.
#include "document/DocumentBytes.h"
#include "document/TextFile.h"
#include "encoding/CharacterReferences.h"
#include "encoding/CharsetDeclaration.h"
#include "encoding/CodePage.h"
#include "encoding/EditorTextReader.h"
#include "encoding/EncodingLabels.h"
#include "encoding/TextEncoding.h"
#include "FuzzSupport.h"
#include "PrepareOnce.h"

#include <algorithm>
#include <optional>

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

// The reader fed the first `head` bytes, then blocks of `block`, again from the start when it
// asks; nothing when it declines.
std::optional<encodings::EditorText> readInBlocks(const QByteArray& bytes, const QByteArray& system,
                                                  qsizetype head, qsizetype block) {
    encodings::EditorTextReader reader(system, bytes.size(), head);
    for (int pass = 0; pass < 2; ++pass) {
        for (qsizetype at = 0;;) {
            const qsizetype size = std::min(bytes.size() - at, at == 0 ? head : block);
            const bool last = at + size == bytes.size();
            const auto step = reader.feed(QByteArrayView(bytes).sliced(at, size), last);
            at += size;
            if (step == encodings::EditorTextReader::Step::Done)
                return reader.take();
            if (step == encodings::EditorTextReader::Step::Declined)
                return std::nullopt;
            fuzz::check(!last || step == encodings::EditorTextReader::Step::Again,
                        "the reader is done after the last block");
            if (step == encodings::EditorTextReader::Step::Again)
                break;
        }
    }
    fuzz::check(false, "the reader asks for the file again once at most");
    return std::nullopt;
}

void checkReader(const QByteArray& bytes, const QByteArray& system,
                 const encodings::DetectedText& detected, uint16_t where) {
    // Every join cut somewhere: a small first block (then a meta must lie in it), or the 4 KB
    // a meta may stand in.
    const qsizetype head = where & 1 ? encodings::EditorTextReader::kHead : 3 + (where >> 1) % 5;
    const qsizetype block = 1 + (where >> 4) % 23;
    const std::optional<encodings::EditorText> read = readInBlocks(bytes, system, head, block);
    const QByteArray shown = "system " + system + ", head " + QByteArray::number(head) +
                             ", blocks of " + QByteArray::number(block) +
                             "\nbytes: " + fuzz::shown(bytes);
    if (!read) {
        // A page that declares an encoding detection does not read by itself is read whole.
        const bool plainUtf8 =
            encodings::decode(bytes, "UTF-8").ok && !bytes.contains('\0') &&
            !bytes.startsWith("\xff\xfe") && !bytes.startsWith("\xfe\xff") &&
            (bytes.startsWith("\xef\xbb\xbf") || encodings::declaredCodePage(bytes.left(head)) ==
                                                     encodings::metaCharset(bytes.left(head)));
        fuzz::check(!plainUtf8, "the reader takes UTF-8 without a NUL", shown);
        return;
    }
    if (encodings::metaCharset(bytes.left(head)) != encodings::metaCharset(bytes) ||
        encodings::declaredCodePage(bytes.left(head)) != encodings::declaredCodePage(bytes))
        return; // its declaration lies beyond the first block, where the reader does not look
    fuzz::check(detected.ok && !detected.encoding.uncertain && !detected.encoding.original,
                "the reader reads only what detection reads for sure", shown);
    const LineEnds lineEnds = lineEndsOf(detected.text);
    const QString text = joinLoadedLines(detected.text, lineEnds);
    fuzz::check(read->text == text && read->lineEnds == lineEnds,
                "the reader reads the text and line ends the whole file reads as",
                shown + "\nread:  " + fuzz::shown(read->text) + "\nwhole: " + fuzz::shown(text));
    fuzz::check(read->encoding == detected.encoding,
                "the reader finds the encoding detection finds",
                shown + "\nread as " + read->encoding.codePage);
    std::vector<quint32> breaks;
    for (qsizetype i = text.indexOf(u"\r\n"); i >= 0; i = text.indexOf(u"\r\n", i + 2))
        breaks.push_back(quint32(i));
    fuzz::check(read->breaks == breaks, "the reader finds every CR LF of the text", shown);
}

// The bytes the pieces make, and whether they need no reading back.
std::pair<QByteArray, bool> piecesOf(DocumentBytes& source) {
    QByteArray all;
    QByteArray piece;
    while (source.next(piece))
        all += piece;
    return {all, bool(source.complete())};
}

void checkPieces(const QString& text, const encodings::TextEncoding& encoding,
                 const QByteArray& system, uint16_t where) {
    if (!encodings::FileEncoder::takes(encoding))
        return;
    const LineEnds lineEnds = where & 2 ? LineEnds::Lf : LineEnds::CrLf;
    editbox::TextStore store(8 + (where >> 5) % 13);
    store.setText(text);
    DocumentBytes source(store, encoding, lineEnds);
    const auto [bytes, sure] = piecesOf(source);
    const QString written = textToWrite(text, lineEnds);
    const encodings::Encoded whole = encodings::encodeAs(written, encoding);
    const QByteArray shown = "system " + system + ", " + encoding.codePage +
                             (encoding.bom ? " with BOM" : "") +
                             (lineEnds == LineEnds::Lf ? ", LF" : "") +
                             "\ntext:   " + fuzz::shown(text) + "\npieces: " + fuzz::shown(bytes);
    if (whole.ok)
        fuzz::check(bytes == whole.bytes, "the pieces are the bytes of the whole text",
                    shown + "\nwhole:  " + fuzz::shown(whole.bytes));
    if (sure) {
        const encodings::Encoded file = encodings::encodeFile(written, encoding, system);
        fuzz::check(file.ok, "pieces let through without reading back are never refused", shown);
    }
    source.restart();
    fuzz::check(piecesOf(source) == std::make_pair(bytes, sure), "the pieces are made again alike",
                shown);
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
    checkReader(bytes, system, detected, where);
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
        checkPieces(edited, detected.encoding, system, where);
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
