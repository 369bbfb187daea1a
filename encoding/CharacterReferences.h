#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace encodings {

// Characters a page's encoding cannot hold can still reach the page as numeric character
// references ("&#x1F600;"), but only where an HTML parser reads references: in text, in the
// text of <title> and <textarea>, and in attribute values. Anywhere else (<script>, <style> and
// the other elements whose text is raw, comments, tag and attribute names, DOCTYPE, CDATA, after
// <plaintext>) a reference would stay as its letters and change the page.

// Where the characters of the text stand that the code page cannot hold (a surrogate pair is
// one character, at its first unit), in order.
QList<qsizetype> unencodableCharacters(const QString& text, const QByteArray& codePage);

// For each of the positions (in order), whether a reference written there reads back as the
// character that stands there: the parser reads a reference at that place, and the character
// is one a reference gives back (not a lone surrogate, NUL or a C1 control, which parsers read
// as other characters). Where the page leaves the parser's state in doubt (a <frameset>, table
// tags or a <template> inside a <select>, CDATA inside an SVG <foreignObject>), no place after
// it is.
QList<bool> referencesReadAt(QStringView text, const QList<qsizetype>& positions);

// The text with the character at each position (in order) written as "&#xHEX;", hexadecimal
// digits in capitals.
QString withCharacterReferences(QStringView text, const QList<qsizetype>& positions);

// The reference for a character: "&#x1F600;".
QString characterReference(char32_t c);

} // namespace encodings
