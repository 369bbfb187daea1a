#pragma once

#include <QString>

// The position (from 1) of the last occurrence of `Char` in `Letters`, 0 when absent.
// Occurrences may overlap: "aa" in "aaa" is at 2.
int LastChar(const QString& Letters, const QString& Char);
