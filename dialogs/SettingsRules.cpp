/*
 * Translates between what the settings controls hold and what the editor takes. The size box's
 * text goes through one reader, leadingNumber, for both the spinner step and "OK!", so the two
 * agree on which number was typed and differ only in rounding and limits. The font list is built
 * first, and the preselected row is then looked up in that same list. The colour scheme maps to a
 * check state and back. Apart from a C locale made once, nothing is kept between calls.
 */
#include "dialogs/SettingsRules.h"

#include "app/StoredSettings.h"

#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

bool isSkipped(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

// ASCII digits only: QChar::isDigit also accepts full-width ones, which the narrowing to char
// would garble.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Decimal text in the C locale, whatever the user's locale writes as the decimal point.
double parseCDecimal(const QByteArray& text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(text.constData(), nullptr, cLocale);
}

} // namespace

// Reads as far as the text makes a number and ignores the rest: "1 2pt" gives 12, "-3.5x" gives
// -3.5, and text without a leading number gives 0. A huge exponent gives infinity, which the
// callers limit.
double leadingNumber(const QString& text) {
    // The characters that form the number, blanks taken out.
    QString chars;
    for (const QChar c : text)
        if (!isSkipped(c))
            chars += c;

    QByteArray number;
    qsizetype i = 0;
    const qsizetype n = chars.size();
    if (i < n && (chars[i] == u'+' || chars[i] == u'-'))
        number += char(chars[i++].unicode());
    qsizetype digits = 0;
    while (i < n && isDigit(chars[i])) {
        number += char(chars[i++].unicode());
        ++digits;
    }
    if (i < n && chars[i] == u'.') {
        number += '.';
        ++i;
        while (i < n && isDigit(chars[i])) {
            number += char(chars[i++].unicode());
            ++digits;
        }
    }
    if (digits == 0)
        return 0;

    // An exponent counts only when digits follow its letter.
    if (i < n && QStringLiteral("eEdD").contains(chars[i])) {
        qsizetype j = i + 1;
        // Written as "e" whichever letter was typed, since strtod does not know "D": "1d2" reads
        // as 100.
        QByteArray exponent = "e";
        if (j < n && (chars[j] == u'+' || chars[j] == u'-'))
            exponent += char(chars[j++].unicode());
        if (j < n && isDigit(chars[j])) {
            while (j < n && isDigit(chars[j]))
                exponent += char(chars[j++].unicode());
            number += exponent;
        }
    }
    return parseCDecimal(number);
}

QString sizeBoxText(double points) {
    // Halves go up: 9.75 shows as 10 and 10.5 as 11.
    return QString::number(static_cast<long long>(std::floor(points + 0.5)));
}

int steppedSize(const QString& sizeText, int previous, int position) {
    // Rounded half to even, held inside the range of a whole number.
    const double read = std::rint(leadingNumber(sizeText));
    // Limited while still a double, because converting one out of range is undefined. The wider
    // type leaves room for the step beyond INT_MAX.
    long long size = static_cast<long long>(std::clamp(read, double(INT_MIN), double(INT_MAX)));
    // A falling position enlarges: from 50 to 49, "10" becomes 11. However far the position moves,
    // the step is one.
    if (position < previous)
        ++size;
    else if (position > previous)
        --size;
    return static_cast<int>(std::clamp<long long>(size, 1, INT_MAX));
}

QString plainFamilyName(const QString& family) {
    // Qt names a family offered by several foundries "Family [Foundry]".
    if (!family.endsWith(u']'))
        return family;
    const qsizetype open = family.lastIndexOf(QStringLiteral(" ["));
    // A name that would be left empty is kept whole.
    return open > 0 ? family.left(open) : family;
}

QStringList fontListItems(const QStringList& screenFonts) {
    QStringList items;
    QSet<QString> seen;
    for (const QString& name : screenFonts) {
        // On Windows a leading "@" marks a font's variant for vertical writing.
        if (name.startsWith(u'@'))
            continue;
        const QString plain = plainFamilyName(name);
        if (!seen.contains(plain)) {
            seen.insert(plain);
            items << plain;
        }
    }
    return items;
}

int fontListSelection(const QStringList& items, const QString& editorFont) {
    const qsizetype last = items.lastIndexOf(editorFont);
    if (last >= 0)
        return static_cast<int>(last);
    // -1 is a combo box's "no item"; the dialog tests for it before taking a font name.
    return items.isEmpty() ? -1 : 0;
}

std::optional<double> fontSizeToApply(const QString& sizeText) {
    const double size = leadingNumber(sizeText);
    // Also covers an empty box, which reads as 0.
    if (!(size > 0))
        return std::nullopt;
    return std::min(size, kLargestFontSize);
}

// Values other than 1 and 2 show as unchecked, so they come back as 0 on "OK!".
Qt::CheckState checkStateForBlack(int black) {
    switch (black) {
    case 1:
        return Qt::Checked;
    case 2:
        return Qt::PartiallyChecked;
    default:
        return Qt::Unchecked;
    }
}

int blackForCheckState(Qt::CheckState state) {
    switch (state) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}
