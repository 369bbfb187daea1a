#pragma once

#include <QStringView>

namespace encodings {

// How much a decoded text looks like Japanese, to choose between its Shift_JIS and EUC-JP
// readings: kana, common (JIS level 1) kanji, Japanese punctuation and half-width katakana in
// the places Japanese puts them count for it; rare (level 2 and JIS X 0212) kanji, vendor and
// private-use codes, and half-width katakana where only a wrong reading puts them count against.
int japaneseScore(QStringView text);

// How many characters of a Shift_JIS reading are kanji that EUC-JP's half-width katakana spell
// (Shift_JIS 8E A1-8E DF: 治爾璽...釈) standing next to another of them. Every EUC-JP
// half-width katakana is 8E and a byte A1-DF, so an EUC-JP run of them reads in Shift_JIS as a run
// of these 63 kanji, which real Shift_JIS text almost never holds two of in a row (謝辞, 実質).
int eucKatakanaKanji(QStringView text);

// Where the text first holds what Shift_JIS's unassigned single bytes 80, A0 and FD-FF read as
// (U+0080, U+F8F0-F8F3); -1 when nowhere. Japanese text never holds them, while Shift_JIS
// readings of EUC-JP or of broken UTF-8 easily do.
qsizetype firstUnassignedShiftJis(QStringView text);

} // namespace encodings
