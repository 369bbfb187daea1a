/*
 * Splits a file's raw bytes into lines and decodes them one by one, so that a damaged line leaves
 * the others readable. The encoding is chosen first, because it sets both the width of the units
 * searched for line ends and the code page the lines are read in. Line ranges are offsets into the
 * byte array they were made from and must be used with that same array. Choosing the encoding and
 * reading a line go through the same decoding test, so the two agree on what counts as readable.
 */
#include "encoding/TextLines.h"

#include "encoding/CodePage.h"
#include "encoding/JapaneseScore.h"

namespace encodings {

namespace {

qsizetype bomLength(const TextEncoding& encoding) {
    if (!encoding.bom)
        return 0;
    return encoding.codePage == "UTF-8" ? 3 : 2;
}

bool isUtf16(const QByteArray& codePage) {
    return codePage.startsWith("UTF-16");
}

bool hasHighBytes(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

bool readsLine(QByteArrayView line, const QByteArray& codePage) {
    return decodeLine(line, codePage).has_value();
}

} // namespace

std::optional<QString> decodeLine(QByteArrayView line, const QByteArray& codePage) {
    Decoded d = decode(line.toByteArray(), codePage);
    if (!d.ok || (codePage == "windows-31j" && firstUnassignedShiftJis(d.text) >= 0))
        return std::nullopt;
    return std::move(d.text);
}

QList<ByteLine> byteLines(const QByteArray& bytes, const TextEncoding& encoding) {
    QList<ByteLine> lines;
    const bool wide = isUtf16(encoding.codePage);
    const qsizetype unit = wide ? 2 : 1;
    const bool bigEndian = encoding.codePage == "UTF-16BE";
    // Leaves out an odd last byte of UTF-16, so that at() never reads past the end: 7 bytes with a
    // 2-byte mark give n = 6. That byte still goes into the last line below, which runs to
    // bytes.size().
    const qsizetype n = bytes.size() - (bytes.size() - bomLength(encoding)) % unit;
    const auto at = [&](qsizetype i) -> char16_t {
        const auto b = [&](qsizetype k) { return char16_t(uchar(bytes.at(k))); };
        if (!wide)
            return b(i);
        return bigEndian ? char16_t(b(i) << 8 | b(i + 1)) : char16_t(b(i + 1) << 8 | b(i));
    };
    qsizetype start = bomLength(encoding);
    qsizetype i = start;
    while (i < n) {
        const char16_t c = at(i);
        if (c != u'\r' && c != u'\n') {
            i += unit;
            continue;
        }
        qsizetype endLength = unit;
        // CR LF is taken as one end, or it would give an extra empty line: "a\r\nb" gives {0, 1,
        // 2} and then {3, 1, 0}.
        if (c == u'\r' && i + unit < n && at(i + unit) == u'\n')
            endLength = 2 * unit;
        lines.push_back({start, i - start, endLength});
        i += endLength;
        start = i;
    }
    // Bytes that end in a line end add no empty line after it.
    if (start < bytes.size())
        lines.push_back({start, bytes.size() - start, 0});
    return lines;
}

TextEncoding lineFileEncoding(const QByteArray& bytes, const QByteArray& systemPage) {
    if (bytes.isEmpty())
        return {systemPage, false};
    DetectedText whole = decodeDetected(bytes, systemPage);
    if (whole.ok)
        return whole.encoding;
    if (whole.encoding.bom)
        return TextEncoding(whole.encoding.codePage, true);

    // Some line is damaged: the encoding that reads the most of the others.
    const TextEncoding bytewise("UTF-8", false);
    const QList<ByteLine> lines = byteLines(bytes, bytewise);
    const QByteArray candidates[] = {"UTF-8", "windows-31j", "EUC-JP"};
    // Below any count, so that the first candidate is taken even when no line reads.
    int best = -1;
    QList<QByteArray> tied;
    for (const QByteArray& codePage : candidates) {
        int read = 0;
        for (const ByteLine& line : lines) {
            // Lines of ASCII alone are not counted, as they would read in all three and say
            // nothing about which is right.
            const QByteArrayView lineBytes = QByteArrayView(bytes).sliced(line.start, line.length);
            if (hasHighBytes(lineBytes) && readsLine(lineBytes, codePage))
                ++read;
        }
        if (read > best) {
            best = read;
            tied = {codePage};
        } else if (read == best) {
            tied << codePage;
        }
    }
    if (tied.size() == 1)
        return {tied.front(), false};

    // Several read as many lines: detection decides on the lines that all of them read.
    QByteArray common;
    for (const ByteLine& line : lines) {
        const QByteArray lineBytes = bytes.sliced(line.start, line.length);
        bool all = true;
        for (const QByteArray& codePage : tied)
            all = all && readsLine(lineBytes, codePage);
        // The line end is put back, or the last bytes of one line and the first of the next would
        // be judged as one text.
        if (all)
            common += lineBytes + '\n';
    }
    const DetectedText detected = decodeDetected(common, systemPage);
    if (detected.ok && tied.contains(detected.encoding.codePage))
        return {detected.encoding.codePage, false};
    // Detection may name a code page that is not among the tied ones. Without the system page
    // among them either, the order of `candidates` decides, UTF-8 first.
    return {tied.contains(systemPage) ? systemPage : tied.front(), false};
}

std::optional<QString> lineText(const QByteArray& bytes, const ByteLine& line,
                                const TextEncoding& encoding) {
    return decodeLine(QByteArrayView(bytes).sliced(line.start, line.length), encoding.codePage);
}

QString lineTextShown(const QByteArray& bytes, const ByteLine& line, const TextEncoding& encoding,
                      const QByteArray& systemPage) {
    const QByteArrayView lineBytes = QByteArrayView(bytes).sliced(line.start, line.length);
    if (std::optional<QString> text = decodeLine(lineBytes, encoding.codePage))
        return *std::move(text);
    QByteArray other;
    if (encoding.codePage == "windows-31j") {
        other = "EUC-JP";
    } else if (encoding.codePage == "EUC-JP") {
        other = "windows-31j";
    } else {
        const DetectedText detected = decodeDetected(lineBytes.toByteArray(), systemPage);
        if (detected.ok && isJapaneseCodePage(detected.encoding.codePage))
            other = detected.encoding.codePage;
    }
    // Detection can accept a line that decodeLine refuses, such as one whose meta names Shift_JIS
    // but which holds unassigned bytes; it then falls through to Latin-1.
    if (!other.isEmpty())
        if (std::optional<QString> text = decodeLine(lineBytes, other))
            return *std::move(text);
    return QString::fromLatin1(lineBytes);
}

QString lineEndFor(const QByteArray& bytes, const TextEncoding& encoding) {
    bool lf = false;
    for (const ByteLine& line : byteLines(bytes, encoding)) {
        if (line.endLength == 0)
            continue;
        const QByteArray end = bytes.sliced(line.start + line.length, line.endLength);
        // One CR anywhere settles it, even after many LF lines. In UTF-16 the end is sliced as
        // whole units, so a 0D byte in it can only come from a CR.
        if (end.contains('\r'))
            return QStringLiteral("\r\n");
        lf = true;
    }
    return lf ? QStringLiteral("\n") : QStringLiteral("\r\n");
}

} // namespace encodings
