#include "editing/Favorites.h"

#include "app/Form1.h"

QStringList ParseFavorites(const QString& value) {
    const QString stored = value.contains(QLatin1Char(',')) ? value : QStringLiteral(",");
    QStringList list{QString()};
    qsizetype start = 0;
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

void Form1::m_addusefile_click() {}
void Form1::m_delusefile_Click() {}
void Form1::RemoveFavorite(const QString& /*path*/) {}
void Form1::m_usefile_Click(int /*Index*/) {}
