#pragma once

#include <QString>

// The text forms of the numbers kept in Data.ini.

// Shortest decimal text of a single-precision value with at most seven significant digits:
// "-" for a negative value, no sign otherwise, no exponent, a "." and fraction digits only when
// there is a fraction, no trailing zeros. 1200 -> "1200", 10.5 -> "10.5".
QString singleText(float value);

// Decimal digits, "-" in front of a negative value.
QString integerText(int value);

// A decimal number (surrounding spaces, a sign and a fraction allowed) rounded to the nearest
// whole number, halves to the even neighbour. Empty text, text that is not a number and
// numbers outside the signed 32-bit range read as 0.
int readInteger(const QString& text);
