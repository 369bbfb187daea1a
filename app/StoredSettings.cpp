#include "app/StoredSettings.h"

#include "platform/NumberText.h"

#include <algorithm>
#include <QHash>

namespace {

// Keeps the span [start, start + length) within [low, low + room).
void clampSpan(double& start, double& length, double low, double room) {
    // The length is cut first, because std::clamp needs an upper bound that is not below the lower
    // one. With low 0 and room 1000, start 900 and length 300 give start 700.
    length = std::min(length, room);
    start = std::clamp(start, low, low + room - length);
}

// How often each path appears among the entries 1..N, blanks left out.
QHash<QString, int> counts(const QStringList& list) {
    QHash<QString, int> out;
    for (qsizetype i = 1; i < list.size(); ++i)
        if (!list.at(i).isEmpty())
            ++out[list.at(i)];
    return out;
}

} // namespace

Placement clampPlacement(const Placement& stored, const QRectF& area) {
    if (area.isEmpty())
        return stored;
    Placement out = stored;
    clampSpan(out.left, out.width, area.left(), area.width());
    clampSpan(out.top, out.height, area.top(), area.height());
    return out;
}

int clampFontSize(int points) {
    if (points < 1)
        return 11;
    return std::min(points, int(kLargestFontSize));
}

QStringList ParseFavorites(const QString& value) {
    const QString stored = value.contains(QLatin1Char(',')) ? value : QStringLiteral(",");
    QStringList list{QString()};
    qsizetype start = 0;
    // Only text that ends in a comma becomes an entry: "a,b,c" gives a and b after slot 0, and c
    // is dropped.
    for (qsizetype p = stored.indexOf(QLatin1Char(',')); p >= 0;
         p = stored.indexOf(QLatin1Char(','), p + 1)) {
        list.append(stored.mid(start, p - start));
        start = p + 1;
    }
    return list;
}

QString JoinFavorites(const QStringList& useFiles) {
    QString out;
    for (qsizetype i = 1; i < useFiles.size(); ++i) {
        const QString& entry = useFiles.at(i);
        if (entry.isEmpty() || entry.contains(QLatin1Char(',')) ||
            entry.contains(QLatin1Char('\n')) || entry.contains(QLatin1Char('\r')))
            continue;
        out += entry + QLatin1Char(',');
    }
    return out.isEmpty() ? QStringLiteral(",") : out;
}

QStringList mergeFavorites(const QStringList& atStart, const QStringList& now,
                           const QStringList& inFile) {
    const QHash<QString, int> before = counts(atStart);
    const QHash<QString, int> after = counts(now);

    QStringList merged{QString()};
    for (qsizetype i = 1; i < inFile.size(); ++i) {
        const QString& entry = inFile.at(i);
        // A path this copy removed goes everywhere, as the remove command blanks every entry.
        if (entry.isEmpty() || (before.contains(entry) && !after.contains(entry)))
            continue;
        merged.append(entry);
    }
    QHash<QString, int> held = counts(merged);
    for (qsizetype i = 1; i < now.size(); ++i) {
        const QString& entry = now.at(i);
        // Counts decide, so a deliberate duplicate survives. With one at the start, two now and
        // one in the file, one is appended; with two in the file already, none is.
        if (entry.isEmpty() || after.value(entry) <= before.value(entry))
            continue; // not one this copy added
        if (held.value(entry) >= after.value(entry))
            continue; // the file holds it as often already
        merged.append(entry);
        // Counting the new entry stops its next duplicate in `now` from being appended beyond the
        // wanted number.
        ++held[entry];
    }
    return merged;
}

bool isFindOptionKey(QStringView key) {
    return std::any_of(std::begin(kFindOptionKeys), std::end(kFindOptionKeys),
                       [key](const FindOptionKey& k) { return k.key == key; });
}

bool readCheckBox(const QString& stored) {
    return readInteger(stored) == 1;
}
