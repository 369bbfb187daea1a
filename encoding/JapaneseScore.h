#pragma once

#include <QStringView>

namespace encodings {

// How much a decoded text looks like Japanese, to choose between its Shift_JIS and EUC-JP
// readings: kana, common (JIS level 1) kanji, Japanese punctuation and half-width katakana in
// the places Japanese puts them count for it; rare (level 2 and JIS X 0212) kanji, vendor and
// private-use codes, and half-width katakana where only a wrong reading puts them count against.
int japaneseScore(QStringView text);

// Where the text first holds what Shift_JIS's unassigned single bytes 80, A0 and FD-FF read as
// (U+0080, U+F8F0-F8F3); -1 when nowhere. Japanese text never holds them, while Shift_JIS
// readings of EUC-JP or of broken UTF-8 easily do.
qsizetype firstUnassignedShiftJis(QStringView text);

} // namespace encodings
