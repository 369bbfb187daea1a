/*
 * Works out the encoding of a byte string by trial decoding, and turns text back into bytes. A
 * byte-order mark settles the choice even if decoding then fails; otherwise decodeDetected tries
 * candidates in a fixed order and the first that decodes wins. One candidate comes from
 * metaCharset, which reads the page's own markup. The code page and mark flag travel with the
 * text, so passing them to encodeAs writes it in the same form.
 */
#include "platform/TextEncoding.h"

#include <algorithm>

namespace platform {

namespace {

constexpr qsizetype kMetaWindow = 4096;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

QByteArray japaneseCodePageFor(QByteArray name) {
    name = name.trimmed().toLower();
    if (name == "shift_jis" || name == "shift-jis" || name == "sjis" || name == "x-sjis" ||
        name == "windows-31j" || name == "cp932" || name == "ms932" || name == "ms_kanji" ||
        name == "csshiftjis")
        return "windows-31j";
    if (name == "euc-jp" || name == "x-euc-jp" || name == "eucjp" || name == "cseucpkdfmtjapanese")
        return "EUC-JP";
    // Any other name, "utf-8" included, counts as no declaration for decodeDetected.
    return {};
}

// Kana in the decoded text: correct Japanese is full of them, a wrong decoding mostly is not.
qsizetype kanaCount(const QString& text) {
    // Half-width katakana lie outside this range on purpose of the comparison: EUC-JP bytes A4 A2
    // are one hiragana, but read as windows-31j they become two half-width characters and count 0.
    qsizetype n = 0;
    for (const QChar c : text)
        if (c.unicode() >= 0x3041 && c.unicode() <= 0x30FE)
            ++n;
    return n;
}

DetectedText decoded(const Decoded& d, const QByteArray& codePage, bool bom) {
    DetectedText r;
    r.ok = d.ok;
    r.text = d.text;
    r.encoding = {codePage, bom};
    r.errorOffset = d.errorOffset;
    return r;
}

} // namespace

QByteArray metaCharset(const QByteArray& bytes) {
    const QByteArray head = bytes.left(kMetaWindow).toLower();
    for (qsizetype at = head.indexOf("<meta"); at >= 0; at = head.indexOf("<meta", at + 5)) {
        const qsizetype end = head.indexOf('>', at);
        // A tag with no ">" in the window runs to the window's end.
        const QByteArray tag = head.mid(at, end < 0 ? -1 : end - at);
        const qsizetype cs = tag.indexOf("charset");
        if (cs < 0)
            continue;
        qsizetype i = cs + 7;
        while (i < tag.size() && isSpace(tag.at(i)))
            ++i;
        if (i >= tag.size() || tag.at(i) != '=')
            continue;
        ++i;
        // In content="text/html; charset=x-sjis" nothing is skipped here and the closing quote
        // ends the value; in charset="x-sjis" the opening quote is skipped.
        while (i < tag.size() && (isSpace(tag.at(i)) || tag.at(i) == '"' || tag.at(i) == '\''))
            ++i;
        qsizetype j = i;
        while (j < tag.size() && !isSpace(tag.at(j)) && tag.at(j) != '"' && tag.at(j) != '\'' &&
               tag.at(j) != ';' && tag.at(j) != '/' && tag.at(j) != '>')
            ++j;
        // The first tag with a charset value ends the search, even when its name is not
        // recognised.
        return japaneseCodePageFor(tag.mid(i, j - i));
    }
    return {};
}

DetectedText decodeDetected(const QByteArray& bytes, const QByteArray& systemPage) {
    // A byte-order mark decides.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decoded(decode(bytes.mid(3), "UTF-8"), "UTF-8", true);
    if (bytes.startsWith("\xFF\xFE"))
        return decoded(decode(bytes.mid(2), "UTF-16LE"), "UTF-16LE", true);
    if (bytes.startsWith("\xFE\xFF"))
        return decoded(decode(bytes.mid(2), "UTF-16BE"), "UTF-16BE", true);

    const QByteArray meta = metaCharset(bytes);
    const Decoded utf8 = decode(bytes, "UTF-8");
    if (utf8.ok) {
        // Plain ASCII (or nothing) reads the same in every one of them: it keeps the charset its
        // page declares, else the system's, so that Japanese typed into it is saved as expected.
        const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) {
            // Where char is signed, bytes from 0x80 up are negative and would pass as ASCII
            // without the cast.
            return (static_cast<unsigned char>(c)) < 0x80;
        });
        if (ascii)
            return decoded(utf8, meta.isEmpty() ? systemPage : meta, false);
        return decoded(utf8, "UTF-8", false);
    }

    if (!meta.isEmpty()) {
        const Decoded d = decode(bytes, meta);
        if (d.ok)
            return decoded(d, meta, false);
    }

    // UTF-8 has already failed by this point, so its result is reused instead of decoding again.
    const Decoded system = systemPage == "UTF-8" ? utf8 : decode(bytes, systemPage);
    if (system.ok)
        return decoded(system, systemPage, false);

    const Decoded sjis = decode(bytes, "windows-31j");
    const Decoded euc = decode(bytes, "EUC-JP");
    // A tie, such as text with no kana in either reading, goes to windows-31j.
    if (sjis.ok && euc.ok)
        return kanaCount(euc.text) > kanaCount(sjis.text) ? decoded(euc, "EUC-JP", false)
                                                          : decoded(sjis, "windows-31j", false);
    if (sjis.ok)
        return decoded(sjis, "windows-31j", false);
    if (euc.ok)
        return decoded(euc, "EUC-JP", false);

    DetectedText failed = decoded(system, systemPage, false);
    failed.ok = false;
    return failed;
}

Encoded encodeAs(const QString& text, const TextEncoding& encoding) {
    Encoded e = encode(text, encoding.codePage);
    if (e.ok && encoding.bom) {
        // Encoding U+FEFF yields the mark in the right byte order, such as FF FE for UTF-16LE.
        const Encoded mark = encode(QString(QChar(0xFEFF)), encoding.codePage);
        if (mark.ok)
            e.bytes.prepend(mark.bytes);
    }
    return e;
}

QString encodingDisplayName(const QByteArray& codePage) {
    if (codePage == "windows-31j")
        return QStringLiteral("Shift_JIS");
    return QString::fromLatin1(codePage);
}

} // namespace platform
