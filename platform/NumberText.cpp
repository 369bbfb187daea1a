#include "platform/NumberText.h"

#include "platform/TextHelpers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

using platform::isBlank;
using platform::isDigit;

QString singleText(float value) {
    if (!std::isfinite(value) || value == 0.0f)
        return QStringLiteral("0");

    // Seven significant digits, rounded from the exact value: "d.dddddde±x".
    char buffer[32];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(std::fabs(value)),
                      std::chars_format::scientific, 6);
    if (error != std::errc())
        return QStringLiteral("0");
    const std::string text(buffer, end);
    const auto e = text.find('e');
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    // Lay the digits out around the decimal point without an exponent.
    const int count = static_cast<int>(digits.size());
    const int integerDigits = exponent + 1;
    std::string out = value < 0 ? "-" : "";
    if (integerDigits <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-integerDigits), '0');
        out += digits;
    } else if (integerDigits >= count) {
        out += digits;
        out.append(static_cast<size_t>(integerDigits - count), '0');
    } else {
        out += digits.substr(0, static_cast<size_t>(integerDigits));
        out += '.';
        out += digits.substr(static_cast<size_t>(integerDigits));
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

QString integerText(int value) {
    return QString::number(value);
}

// Reads the number exactly from its digits, so that rounding and the range check never suffer
// from binary floating point, and a text of any length is read in one pass. Accepted, after the
// surrounding spaces and tabs: an optional sign, digits with an optional "." and fraction
// ("12", "12.5", ".5", "12."), and an optional decimal exponent ("1E+07", "2.5e-1").
int readInteger(const QString& text) {
    const QStringView s = platform::trimmedBlanks(text);
    qsizetype i = 0;
    const qsizetype n = s.size();

    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }

    // The significant digits (leading zeros dropped) and the position of the decimal point.
    std::string digits;
    qsizetype integerCount = 0; // digits before the point, leading zeros excluded
    qsizetype leadingFractionZeros = 0;
    qsizetype digitsSeen = 0;
    while (i < n && isDigit(s[i])) {
        if (!digits.empty() || s[i] != u'0') {
            digits += static_cast<char>(s[i].unicode());
            ++integerCount;
        }
        ++i;
        ++digitsSeen;
    }
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && isDigit(s[i])) {
            if (!digits.empty() || s[i] != u'0')
                digits += static_cast<char>(s[i].unicode());
            else
                ++leadingFractionZeros;
            ++i;
            ++digitsSeen;
        }
    }
    if (digitsSeen == 0)
        return 0;

    // Decimal exponent, saturated far beyond any value that could be in range.
    constexpr std::int64_t exponentLimit = 1'000'000'000'000;
    std::int64_t exponent = 0;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool exponentNegative = false;
        if (i < n && (s[i] == u'+' || s[i] == u'-')) {
            exponentNegative = s[i] == u'-';
            ++i;
        }
        if (i == n || !isDigit(s[i]))
            return 0;
        while (i < n && isDigit(s[i])) {
            if (exponent < exponentLimit)
                exponent = exponent * 10 + (s[i].unicode() - u'0');
            ++i;
        }
        if (exponentNegative)
            exponent = -exponent;
    }
    if (i != n || digits.empty())
        return 0;

    // value = 0.digits × 10^point
    const std::int64_t point =
        (integerCount > 0 ? integerCount : -static_cast<std::int64_t>(leadingFractionZeros)) +
        exponent;
    if (point > 10) // at least 10^10
        return 0;
    if (point < 0) // below 0.1: rounds to 0
        return 0;

    std::int64_t whole = 0;
    for (std::int64_t k = 0; k < point; ++k)
        whole = whole * 10 + (k < static_cast<std::int64_t>(digits.size())
                                  ? digits[static_cast<size_t>(k)] - '0'
                                  : 0);

    // Round half to even on the first dropped digit and whether anything follows it.
    if (point < static_cast<std::int64_t>(digits.size())) {
        const char first = digits[static_cast<size_t>(point)];
        bool roundUp = first > '5';
        if (first == '5') {
            const bool moreAfter =
                digits.find_first_not_of('0', static_cast<size_t>(point) + 1) != std::string::npos;
            roundUp = moreAfter || (whole % 2 != 0);
        }
        if (roundUp)
            ++whole;
    }

    const std::int64_t result = negative ? -whole : whole;
    if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(result);
}
