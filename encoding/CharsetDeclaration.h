#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace encodings {

// How far into a page its encoding is declared: a declaration further in is not read.
constexpr qsizetype kDeclarationWindow = 4096;

// A place where a page names its encoding: a <meta charset=...> or <meta http-equiv=
// "Content-Type" content="...; charset=..."> tag (the first "charset" of the tag, then "="),
// or the encoding of an XML declaration at the very start of the page.
struct CharsetDeclaration {
    enum class Kind { Meta, Xml };
    Kind kind = Kind::Meta;
    qsizetype start = 0; // the label's place in the text
    qsizetype length = 0;
    QString label;
};

// Every declaration that starts in the first kDeclarationWindow characters, in order.
QList<CharsetDeclaration> charsetDeclarations(QStringView text);

// The code page that the bytes declare (EncodingLabels.h): the first meta tag's, else the XML
// declaration's; "" for none or a label of another encoding. A UTF-16 label reads as UTF-8, as
// browsers read it: a page whose bytes are read by a declaration is no UTF-16.
QByteArray declaredCodePage(const QByteArray& bytes);

// Whether a declared label names the code page; the two UTF-16 forms count as one, since the
// byte-order mark tells them apart.
bool labelNames(const QString& label, const QByteArray& codePage);

// The declarations of the text that name another encoding than the code page (or one this
// program does not know).
QList<CharsetDeclaration> staleDeclarations(QStringView text, const QByteArray& codePage);

// The part of the text from `from` to `to` with each of the declarations, which lie inside it,
// naming `label` instead.
QString withDeclarations(QStringView text, qsizetype from, qsizetype to,
                         const QList<CharsetDeclaration>& declarations, const QString& label);

// The label a declaration of the code page is written with: its name ("Shift_JIS"), and
// "UTF-16" for either UTF-16 form.
QString declarationLabelFor(const QByteArray& codePage);

} // namespace encodings
