#include "encoding/JapaneseScore.h"

#include "encoding/JapaneseCodePage.h"

#include <algorithm>

namespace encodings {

namespace {

bool isUnassignedShiftJis(char16_t c) {
    return c == 0x0080 || (c >= 0xF8F0 && c <= 0xF8F3);
}

bool isHalfWidthKatakana(char16_t c) {
    return c >= 0xFF61 && c <= 0xFF9F;
}

bool isKana(char16_t c) {
    return (c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E ||
           (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x30FC && c <= 0x30FE);
}

bool isJapanesePunctuation(char16_t c) {
    return (c >= 0x3000 && c <= 0x3003) || (c >= 0x3008 && c <= 0x3011) || c == 0x301C ||
           c == 0x30FB || (c >= 0xFF01 && c <= 0xFF5E);
}

// Half-width katakana: ｡｢｣､･ (FF61-FF65), small kana and ｰ (FF67-FF70), letters (FF66,
// FF71-FF9D), voicing marks ﾞﾟ (FF9E-FF9F).
bool isHalfWidthLetter(char16_t c) {
    return c == 0xFF66 || (c >= 0xFF71 && c <= 0xFF9D);
}

// Whether a half-width voicing mark can follow the half-width letter `c`.
bool takesVoicingMark(char16_t c, char16_t mark) {
    const bool ha = c >= 0xFF8A && c <= 0xFF8E; // ﾊ-ﾎ take both marks
    if (mark == 0xFF9F)
        return ha;
    return ha || (c >= 0xFF76 && c <= 0xFF84) || c == 0xFF73; // ｶ-ﾄ, ｳ
}

// A half-width katakana where Japanese puts it (+1), or where only a wrong reading does (-3):
// right after a wide character, a small kana or ｰ not after a letter, a voicing mark on a letter
// that takes none. EUC-JP kana read as Shift_JIS come out as ､ or ･ before each letter.
int halfWidthScore(char16_t c, char16_t previous) {
    if (previous != 0 && !isHalfWidthKatakana(previous))
        return -3;
    if (c <= 0xFF65)
        return 0;
    if (c == 0xFF9E || c == 0xFF9F)
        return takesVoicingMark(previous, c) ? 1 : -3;
    if (c >= 0xFF67 && c <= 0xFF70) {
        const bool afterLetter =
            isHalfWidthLetter(previous) || previous == 0xFF9E || previous == 0xFF9F;
        return afterLetter || (c == 0xFF70 && previous >= 0xFF67 && previous <= 0xFF6F) ? 1 : -3;
    }
    return previous >= 0xFF61 && previous <= 0xFF65 ? 0 : 1;
}

// A kanji or symbol by where JIS puts it, found from its EUC-JP bytes.
int jisScore(char16_t c) {
    const quint32 euc = eucForm(c);
    if (euc == 0)
        return -4;
    if (euc > 0xFFFF) // JIS X 0212, or the IBM extensions at its rows F3-F4
        return ((euc >> 8) & 0xFF) >= 0xF3 ? -4 : -1;
    const quint32 lead = euc >> 8;
    if (lead >= 0xB0 && lead <= 0xCF)
        return 2; // level 1
    if (lead >= 0xD0 && lead <= 0xF4)
        return -1; // level 2
    if (lead == 0xAD)
        return -4; // NEC row 13
    return 0;      // symbols, Greek, Cyrillic, box drawing
}

// Whether Shift_JIS writes the character as 8E A1-DF.
bool isEucKatakanaKanji(char16_t c) {
    static const QString kanji = [] {
        QByteArray bytes;
        for (int trail = 0xA1; trail <= 0xDF; ++trail)
            bytes += QByteArray("\x8e") + char(trail);
        return decodeJapanese(bytes, "windows-31j").text;
    }();
    return c >= 0x4E00 && QStringView(kanji).contains(QChar(c));
}

} // namespace

int japaneseScore(QStringView text) {
    int score = 0;
    char16_t previous = 0; // the previous character, 0 after ASCII
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80) {
            previous = 0;
            continue;
        }
        if (c >= 0xE000 && c <= 0xF8FF) {
            score -= 10;
        } else if (isHalfWidthKatakana(c)) {
            score += halfWidthScore(c, previous);
        } else if (isKana(c)) {
            score += 3;
        } else if (isJapanesePunctuation(c)) {
            score += 1;
        } else {
            score += jisScore(c);
        }
        previous = c;
    }
    return score;
}

int eucKatakanaKanji(QStringView text) {
    int count = 0;
    qsizetype run = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && isEucKatakanaKanji(text[i].unicode())) {
            ++run;
            continue;
        }
        if (run >= 2)
            count += int(run);
        run = 0;
    }
    return count;
}

qsizetype firstUnassignedShiftJis(QStringView text) {
    const auto at = std::find_if(text.cbegin(), text.cend(),
                                 [](QChar c) { return isUnassignedShiftJis(c.unicode()); });
    return at == text.cend() ? -1 : at - text.cbegin();
}

} // namespace encodings
