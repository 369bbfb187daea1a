#include "encoding/TextEncoding.h"

#include "encoding/CharsetDeclaration.h"
#include "encoding/EncodingLabels.h"
#include "encoding/JapaneseScore.h"

#include <algorithm>
#include <utility>

namespace encodings {

namespace {

DetectedText decoded(Decoded d, const QByteArray& codePage, qsizetype bomLength = 0,
                     const QByteArray& bytes = {}) {
    DetectedText r;
    r.ok = d.ok;
    r.text = std::move(d.text);
    r.encoding = {codePage, bomLength > 0, std::move(d.preferred)};
    if (d.ok && d.mixedForms)
        r.encoding.original = std::make_shared<const OriginalText>(OriginalText{bytes, r.text});
    r.errorOffset = d.ok ? -1 : d.errorOffset + bomLength;
    return r;
}

bool isLegacyJapanese(const QByteArray& codePage) {
    return codePage == "windows-31j" || codePage == "EUC-JP";
}

constexpr qsizetype kNulWindow = 4096;

// For bytes holding a NUL: "UTF-16LE" or "UTF-16BE" when the first 4 KB look like UTF-16 of
// mostly ASCII text, every other byte NUL (the high bytes of its characters) in more than half
// of the pairs and under a quarter as many in the other bytes; "" otherwise. A character such as
// U+4E00 has a NUL low byte, so a few are allowed; binary files and UTF-32 have NULs on both sides.
QByteArray utf16ByNuls(const QByteArray& bytes) {
    const qsizetype pairs = std::min(bytes.size(), kNulWindow) / 2;
    qsizetype evenNuls = 0;
    qsizetype oddNuls = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        evenNuls += bytes.at(2 * i) == '\0';
        oddNuls += bytes.at(2 * i + 1) == '\0';
    }
    const auto mostlyOn = [pairs](qsizetype nuls, qsizetype others) {
        return 2 * nuls > pairs && 4 * others < nuls;
    };
    if (mostlyOn(oddNuls, evenNuls))
        return "UTF-16LE";
    if (mostlyOn(evenNuls, oddNuls))
        return "UTF-16BE";
    return {};
}

} // namespace

QByteArray metaCharset(const QByteArray& bytes) {
    const QString head = QString::fromLatin1(bytes.left(kDeclarationWindow));
    for (const CharsetDeclaration& d : charsetDeclarations(head)) {
        if (d.kind != CharsetDeclaration::Kind::Meta)
            continue;
        const QByteArray codePage = codePageForLabel(d.label.toLatin1());
        return codePage == "UTF-8" || isLegacyJapanese(codePage) ? codePage : QByteArray();
    }
    return {};
}

DetectedText decodeDetected(const QByteArray& bytes, const QByteArray& systemPage) {
    // A byte-order mark decides.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decoded(decode(bytes.mid(3), "UTF-8"), "UTF-8", 3);
    if (bytes.startsWith("\xFF\xFE"))
        return decoded(decode(bytes.mid(2), "UTF-16LE"), "UTF-16LE", 2);
    if (bytes.startsWith("\xFE\xFF"))
        return decoded(decode(bytes.mid(2), "UTF-16BE"), "UTF-16BE", 2);

    // NULs: UTF-16 without a mark where their pattern says so; any other file with a NUL is no
    // text of ours (UTF-8 and the legacy encodings would read it, and writing it back would not
    // give what it was).
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) {
        const QByteArray wide = utf16ByNuls(bytes);
        if (!wide.isEmpty())
            return decoded(decode(bytes, wide), wide);
        DetectedText refused;
        refused.encoding = {"UTF-8", false};
        refused.errorOffset = nul;
        return refused;
    }

    const QByteArray meta = metaCharset(bytes);
    Decoded utf8 = decode(bytes, "UTF-8");
    if (utf8.ok) {
        // Plain ASCII (or nothing) reads the same in every one of them: it keeps the charset its
        // page declares, else the system's, so that Japanese typed into it is saved as expected.
        const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) {
            return (static_cast<unsigned char>(c)) < 0x80;
        });
        return decoded(std::move(utf8), ascii ? (meta.isEmpty() ? systemPage : meta) : "UTF-8");
    }

    if (isLegacyJapanese(meta)) {
        Decoded d = decode(bytes, meta);
        if (d.ok)
            return decoded(std::move(d), meta, 0, bytes);
    }

    Decoded sjis = decode(bytes, "windows-31j");
    Decoded euc = decode(bytes, "EUC-JP");
    // Bytes that Shift_JIS leaves unassigned are far likelier broken UTF-8 or EUC-JP: a reading
    // that needs them is taken only when the page's meta names Shift_JIS.
    const qsizetype unassigned = sjis.ok ? firstUnassignedShiftJis(sjis.text) : -1;
    if (unassigned >= 0) {
        sjis.ok = false;
        sjis.errorOffset = japaneseByteOffset(bytes, "windows-31j", unassigned);
        sjis.text.clear();
    }
    if (sjis.ok && euc.ok) {
        // A run of the kanji that EUC-JP half-width katakana read as in Shift_JIS counts
        // against the Shift_JIS reading: each is worth what a wrong half-width kana is (-3)
        // rather than a common kanji (+2).
        const int sjisScore = japaneseScore(sjis.text) - 5 * eucKatakanaKanji(sjis.text);
        const int eucScore = japaneseScore(euc.text);
        const bool eucWins = eucScore != sjisScore ? eucScore > sjisScore : systemPage == "EUC-JP";
        DetectedText r = eucWins ? decoded(std::move(euc), "EUC-JP", 0, bytes)
                                 : decoded(std::move(sjis), "windows-31j", 0, bytes);
        if (eucScore == sjisScore) {
            r.encoding.uncertain = true;
            if (!r.encoding.original)
                r.encoding.original =
                    std::make_shared<const OriginalText>(OriginalText{bytes, r.text});
        }
        return r;
    }
    if (sjis.ok)
        return decoded(std::move(sjis), "windows-31j", 0, bytes);
    if (euc.ok)
        return decoded(std::move(euc), "EUC-JP", 0, bytes);

    if (systemPage == "windows-31j")
        return decoded(std::move(sjis), systemPage);
    if (systemPage == "EUC-JP")
        return decoded(std::move(euc), systemPage);
    if (systemPage != "UTF-8") {
        Decoded system = decode(bytes, systemPage);
        if (system.ok)
            return decoded(std::move(system), systemPage);
    }
    return decoded(std::move(utf8), "UTF-8");
}

namespace {

// How many characters `now` and `was` share at their start, and then at their end.
std::pair<qsizetype, qsizetype> commonEnds(QStringView now, QStringView was) {
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(now.size(), was.size());
    while (prefix < shorter && now[prefix] == was[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           now[now.size() - 1 - suffix] == was[was.size() - 1 - suffix])
        ++suffix;
    return {prefix, suffix};
}

// The text encoded with the original bytes copied for what it shares with the original text at
// its start and its end.
Encoded encodeAgainst(const QString& text, const TextEncoding& encoding,
                      const OriginalText& original) {
    const QStringView was(original.text);
    const auto [prefix, suffix] = commonEnds(text, was);
    Encoded middle = encode(text.sliced(prefix, text.size() - prefix - suffix), encoding.codePage,
                            encoding.preferred);
    if (!middle.ok) {
        middle.errorIndex += prefix;
        return middle;
    }
    const qsizetype head = codePageByteOffset(original.bytes, encoding.codePage, prefix);
    const qsizetype tail =
        codePageByteOffset(original.bytes, encoding.codePage, was.size() - suffix);
    Encoded e;
    e.ok = true;
    e.bytes.reserve(head + middle.bytes.size() + original.bytes.size() - tail);
    e.bytes += QByteArrayView(original.bytes).first(head);
    e.bytes += middle.bytes;
    e.bytes += QByteArrayView(original.bytes).sliced(tail);
    return e;
}

} // namespace

Encoded encodeAs(const QString& text, const TextEncoding& encoding) {
    Encoded e = encoding.original ? encodeAgainst(text, encoding, *encoding.original)
                                  : encode(text, encoding.codePage, encoding.preferred);
    if (e.ok && encoding.bom) {
        const Encoded mark = encode(QString(QChar(0xFEFF)), encoding.codePage);
        if (mark.ok)
            e.bytes.prepend(mark.bytes);
    }
    return e;
}

namespace {

bool isAscii(QStringView text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// The part of `now` that differs from `was`: what lies between their common start and end.
QStringView changedPart(QStringView now, QStringView was) {
    const auto [prefix, suffix] = commonEnds(now, was);
    return now.sliced(prefix, now.size() - prefix - suffix);
}

} // namespace

Encoded encodeFile(const QString& text, const TextEncoding& encoding,
                   const QByteArray& systemPage) {
    Encoded e = encodeAs(text, encoding);
    if (!e.ok)
        return e;
    if (encoding.chosen) {
        // It reads back in the encoding chosen, but for a NUL, which only UTF-16 reads.
        if (encoding.codePage.startsWith("UTF-16") || !e.bytes.contains('\0'))
            return e;
        Encoded refused;
        refused.readsOtherwise = true;
        return refused;
    }
    const bool asciiChanged = encoding.uncertain && encoding.original &&
                              isAscii(changedPart(text, encoding.original->text));
    if (encoding.uncertain && !asciiChanged && metaCharset(e.bytes) != encoding.codePage) {
        Encoded refused;
        refused.uncertain = true;
        return refused;
    }
    const DetectedText again = decodePage(e.bytes, systemPage);
    if (again.ok &&
        (again.encoding.codePage == encoding.codePage || again.text == text || asciiChanged))
        return e;
    Encoded refused;
    refused.readsOtherwise = true;
    refused.readsAs = again.ok ? again.encoding.codePage : QByteArray();
    return refused;
}

QString unencodableCharacterText(const QString& text, qsizetype index) {
    const qsizetype at = std::clamp<qsizetype>(index, 0, std::max<qsizetype>(0, text.size() - 1));
    const QString ch =
        at + 1 < text.size() && text.at(at).isHighSurrogate() ? text.mid(at, 2) : text.mid(at, 1);
    return QStringLiteral("「%1」(U+%2)")
        .arg(ch, QString::number(ch.toUcs4().value(0), 16).toUpper().rightJustified(4, u'0'));
}

QString encodingDisplayName(const QByteArray& codePage) {
    return encodingNameOf(codePage);
}

namespace {

bool startsWithMark(const QByteArray& bytes) {
    return bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
           bytes.startsWith("\xFE\xFF");
}

} // namespace

DetectedText decodePage(const QByteArray& bytes, const QByteArray& systemPage) {
    const QByteArray declared = declaredCodePage(bytes);
    // What detection reads by itself: no declaration, a meta naming UTF-8 or a Japanese code
    // page, and bytes that a mark or NULs decide.
    if (declared.isEmpty() || declared == metaCharset(bytes) || startsWithMark(bytes) ||
        bytes.contains('\0'))
        return decodeDetected(bytes, systemPage);
    Decoded utf8 = decode(bytes, "UTF-8");
    if (utf8.ok) {
        const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) {
            return (static_cast<unsigned char>(c)) < 0x80;
        });
        // Every one of them reads ASCII as ASCII; UTF-8 beyond it is UTF-8, as in detection.
        return ascii ? decoded(std::move(utf8), declared) : decodeDetected(bytes, systemPage);
    }
    Decoded d = decode(bytes, declared);
    if (d.ok)
        return decoded(std::move(d), declared, 0, bytes);
    return decodeDetected(bytes, systemPage);
}

DetectedText decodeAs(const QByteArray& bytes, const QByteArray& codePage) {
    qsizetype mark = 0;
    if (codePage == "UTF-8" && bytes.startsWith("\xEF\xBB\xBF"))
        mark = 3;
    else if ((codePage == "UTF-16LE" && bytes.startsWith("\xFF\xFE")) ||
             (codePage == "UTF-16BE" && bytes.startsWith("\xFE\xFF")))
        mark = 2;
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0 && !codePage.startsWith("UTF-16")) {
        DetectedText refused;
        refused.encoding = {codePage, false};
        refused.errorOffset = nul;
        return refused;
    }
    const QByteArray content = bytes.sliced(mark);
    DetectedText r = decoded(decode(content, codePage), codePage, mark, content);
    r.encoding.chosen = true;
    return r;
}

} // namespace encodings
