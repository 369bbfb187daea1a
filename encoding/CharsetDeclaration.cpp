/*
 * Finds the places where a page's text names its encoding, judges those labels against a code
 * page, and rewrites them in place. One scan, charsetDeclarations, feeds both the choice of a code
 * page for raw bytes and the list of stale labels; withDeclarations then splices a new label over
 * such a list. No state is kept between calls, but start and length are offsets into the scanned
 * text, so a list fits only that same text.
 */
#include "encoding/CharsetDeclaration.h"

#include "encoding/EncodingLabels.h"

#include <algorithm>

namespace encodings {

namespace {

bool isSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f';
}

bool isQuote(QChar c) {
    return c == u'"' || c == u'\'';
}

qsizetype skipSpaces(QStringView s, qsizetype i) {
    while (i < s.size() && isSpace(s[i]))
        ++i;
    return i;
}

// The label of a meta tag (from "<meta" to its ">"): after its first "charset", spaces, "=",
// spaces and quotes, up to a space, quote, ";", "/" or ">". Its start in `tag`, or -1.
qsizetype metaLabel(QStringView tag, qsizetype& length) {
    // Only the first "charset" counts: if no "=" follows it, the tag has no label, even when a
    // later one would fit. For <meta charset="utf-8" the word is at 6, "=" at 13, the label starts
    // at 15 and its length is 5.
    const qsizetype cs = tag.indexOf(u"charset", 0, Qt::CaseInsensitive);
    if (cs < 0)
        return -1;
    qsizetype i = skipSpaces(tag, cs + 7);
    if (i >= tag.size() || tag[i] != u'=')
        return -1;
    ++i;
    while (i < tag.size() && (isSpace(tag[i]) || isQuote(tag[i])))
        ++i;
    qsizetype j = i;
    while (j < tag.size() && !isSpace(tag[j]) && !isQuote(tag[j]) && tag[j] != u';' &&
           tag[j] != u'/' && tag[j] != u'>')
        ++j;
    length = j - i;
    return i;
}

// The XML declaration's encoding, when the text starts with one: <?xml ... encoding="..." ?>.
bool xmlLabel(QStringView text, CharsetDeclaration& out) {
    // The space after "<?xml" keeps out other targets such as "<?xml-stylesheet"; the size test
    // must come before text[5] is read.
    if (!text.startsWith(u"<?xml") || text.size() < 6 || !isSpace(text[5]))
        return false;
    const qsizetype end = text.indexOf(u"?>");
    const QStringView decl = text.first(end < 0 ? text.size() : end);
    const qsizetype at = decl.indexOf(u"encoding");
    if (at < 0)
        return false;
    qsizetype i = skipSpaces(decl, at + 8);
    if (i >= decl.size() || decl[i] != u'=')
        return false;
    i = skipSpaces(decl, i + 1);
    if (i >= decl.size() || !isQuote(decl[i]))
        return false;
    // The label ends at the same kind of quote that opened it. `out` stays untouched until this
    // last check has passed.
    const qsizetype close = decl.indexOf(decl[i], i + 1);
    if (close < 0)
        return false;
    out.kind = CharsetDeclaration::Kind::Xml;
    out.start = i + 1;
    out.length = close - i - 1;
    out.label = decl.sliced(out.start, out.length).toString();
    return true;
}

} // namespace

QList<CharsetDeclaration> charsetDeclarations(QStringView text) {
    QList<CharsetDeclaration> found;
    CharsetDeclaration xml;
    if (xmlLabel(text, xml))
        found << xml;
    // The window limits where a tag starts, not where it ends.
    const qsizetype window = std::min(text.size(), kDeclarationWindow);
    for (qsizetype at = text.indexOf(u"<meta", 0, Qt::CaseInsensitive); at >= 0 && at < window;
         at = text.indexOf(u"<meta", at + 5, Qt::CaseInsensitive)) {
        const qsizetype end = text.indexOf(u'>', at);
        const QStringView tag = text.sliced(at, (end < 0 ? text.size() : end) - at);
        qsizetype length = 0;
        const qsizetype start = metaLabel(tag, length);
        if (start < 0)
            continue;
        found << CharsetDeclaration{CharsetDeclaration::Kind::Meta, at + start, length,
                                    tag.sliced(start, length).toString()};
    }
    return found;
}

QByteArray declaredCodePage(const QByteArray& bytes) {
    // Latin-1 gives one character for each byte, so this cannot fail on bytes of a still unknown
    // encoding.
    const QString head = QString::fromLatin1(bytes.left(kDeclarationWindow));
    const QList<CharsetDeclaration> found = charsetDeclarations(head);
    if (found.isEmpty())
        return {};
    const auto meta = std::find_if(found.cbegin(), found.cend(), [](const CharsetDeclaration& d) {
        return d.kind == CharsetDeclaration::Kind::Meta;
    });
    // A meta tag wins although the XML declaration is first in the list. The choice precedes the
    // label lookup, so an unknown meta label does not fall back to the XML one.
    const CharsetDeclaration& chosen = meta != found.cend() ? *meta : found.first();
    const QByteArray codePage = codePageForLabel(chosen.label.toLatin1());
    return codePage.startsWith("UTF-16") ? QByteArray("UTF-8") : codePage;
}

bool labelNames(const QString& label, const QByteArray& codePage) {
    const QByteArray named = codePageForLabel(label.toLatin1());
    return named == codePage || (named.startsWith("UTF-16") && codePage.startsWith("UTF-16"));
}

QList<CharsetDeclaration> staleDeclarations(QStringView text, const QByteArray& codePage) {
    QList<CharsetDeclaration> stale = charsetDeclarations(text);
    // Removal keeps the order of the rest, which withDeclarations relies on.
    stale.removeIf([&](const CharsetDeclaration& d) { return labelNames(d.label, codePage); });
    return stale;
}

QString withDeclarations(QStringView text, qsizetype from, qsizetype to,
                         const QList<CharsetDeclaration>& declarations, const QString& label) {
    QString out;
    // `at` is the end of what is already copied, so the declarations must be ascending and must
    // not overlap, or a slice length turns negative. With <meta charset="sjis"> from 0 to 21, it
    // copies 15 units, writes the label, moves to 19 and copies the last 2.
    qsizetype at = from;
    for (const CharsetDeclaration& d : declarations) {
        out += text.sliced(at, d.start - at);
        out += label;
        at = d.start + d.length;
    }
    out += text.sliced(at, to - at);
    return out;
}

QString declarationLabelFor(const QByteArray& codePage) {
    return codePage.startsWith("UTF-16") ? QStringLiteral("UTF-16") : encodingNameOf(codePage);
}

} // namespace encodings
