#pragma once

#include <QChar>
#include <QStringView>

#include <algorithm>

// Small text tests shared by the readers of settings and numbers, the clipboard and the
// document reader.
namespace platform {

// A space or a tab: what surrounds names and values in settings and numbers.
inline bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// An ASCII decimal digit.
inline bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The text without the spaces and tabs around it.
inline QStringView trimmedBlanks(QStringView s) {
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && isBlank(s[from]))
        ++from;
    while (to > from && isBlank(s[to - 1]))
        --to;
    return s.sliced(from, to - from);
}

// The noncharacters U+FDD2 to U+FDD6, which the editor's text never holds: a page that holds
// one is not opened, and a pasted one becomes U+FFFD.
inline bool isReservedCharacter(QChar c) {
    return c.unicode() >= 0xFDD2 && c.unicode() <= 0xFDD6;
}

inline bool holdsReservedCharacter(QStringView text) {
    return std::any_of(text.begin(), text.end(), isReservedCharacter);
}

} // namespace platform
