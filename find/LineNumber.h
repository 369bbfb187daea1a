#pragma once

#include <QString>

#include <optional>

// The line that a typed line number names, counted from 0, in a text of `lines` lines: a whole
// number in either width of digits, with spaces around it; past the last line it names the
// last one, below 1 the first. None when the text is no whole number.
std::optional<qsizetype> lineNumberTarget(const QString& typed, qsizetype lines);
