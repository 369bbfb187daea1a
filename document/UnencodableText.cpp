/*
 * Finds the characters a save cannot encode and words the question asked before they become
 * numeric references. The positions found are offsets into one text, and the line count and the
 * question must be given that same text.
 */
#include "document/UnencodableText.h"

#include "encoding/CharacterReferences.h"
#include "encoding/TextEncoding.h"

#include <algorithm>

UnencodableText findUnencodable(const QString& text, const QByteArray& codePage) {
    UnencodableText found;
    found.positions = encodings::unencodableCharacters(text, codePage);
    // One answer per position in the same order, so an index into reads also serves for positions.
    const QList<bool> reads = encodings::referencesReadAt(text, found.positions);
    const auto first = std::find(reads.cbegin(), reads.cend(), false);
    if (first != reads.cend())
        found.refused = found.positions.at(first - reads.cbegin());
    return found;
}

qsizetype lineOfCharacter(const QString& text, qsizetype at, LineEnds lineEnds) {
    const QStringView before = QStringView(text).left(at);
    return (lineEnds == LineEnds::Lf ? before.count(u'\n') : before.count(u"\r\n")) + 1;
}

QString referenceQuestion(const QString& text, const UnencodableText& found,
                          const QByteArray& codePage, LineEnds lineEnds) {
    const qsizetype at = found.positions.value(0);
    // Two code units are taken because a character outside the Basic Multilingual Plane is a
    // surrogate pair; toUcs4 joins them.
    const char32_t c = QStringView(text).mid(at, 2).toUcs4().value(0);
    const QString reference = encodings::characterReference(c);
    return QStringLiteral("%1 行目の「%2」など %3 文字は %4 で保存できません。"
                          "数値文字参照 (&#x%5;) に置き換えて保存しますか？")
        .arg(QString::number(lineOfCharacter(text, at, lineEnds)), QString::fromUcs4(&c, 1),
             QString::number(found.positions.size()), encodings::encodingDisplayName(codePage),
             reference.mid(3, reference.size() - 4));
}
