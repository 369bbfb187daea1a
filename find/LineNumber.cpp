/*
 * Normalizes the typed text, reads it as a number clamped to the text's lines, and checks for
 * plain digits when that conversion fails.
 */
#include "find/LineNumber.h"

#include <algorithm>

std::optional<qsizetype> lineNumberTarget(const QString& typed, qsizetype lines) {
    // NFKC turns full-width digits into ASCII ones, which the digit check below needs.
    const QString text = typed.normalized(QString::NormalizationForm_KC).trimmed();
    if (text.isEmpty() || lines < 1)
        return std::nullopt;
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    if (ok)
        return qsizetype(std::clamp<qlonglong>(n, 1, lines) - 1);
    // Digits too many for a number: far past the last line.
    const QStringView digits = QStringView(text).mid(text.front() == u'+' ? 1 : 0);
    if (!digits.isEmpty() &&
        std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return lines - 1;
    return std::nullopt;
}
