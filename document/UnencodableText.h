#pragma once

#include "encoding/LineEnds.h"

#include <functional>
#include <QByteArray>
#include <QList>
#include <QString>

// The characters of a text to be saved that its encoding cannot hold.
struct UnencodableText {
    QList<qsizetype> positions; // where each stands in the text, in order
    qsizetype refused = -1;     // the first where a reference would change the page; -1: none
};

// Finds them, and whether each stands where HTML reads a numeric character reference.
UnencodableText findUnencodable(const QString& text, const QByteArray& codePage);

// The line (from 1) that the character at `at` of a text to write stands on.
qsizetype lineOfCharacter(const QString& text, qsizetype at, LineEnds lineEnds);

// The question asked before they are written as references: 「%1 行目の「%2」など %3 文字は
// %4 で保存できません。数値文字参照 (&#x%5;) に置き換えて保存しますか？」, for the first of them.
QString referenceQuestion(const QString& text, const UnencodableText& found,
                          const QByteArray& codePage, LineEnds lineEnds);

// Asks the question; true writes them as references.
using ReferenceQuestion = std::function<bool(const QString& question)>;
