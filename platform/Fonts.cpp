#include "platform/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <vector>

namespace platform {

namespace {

// Windows face names that settings files carry, with the installed faces that stand in for them.
struct Substitution {
    const char16_t* name;
    QStringList faces;
};

const std::vector<Substitution>& substitutions() {
    static const QStringList gothic{QStringLiteral("IPAGothic"),
                                    QStringLiteral("Noto Sans Mono CJK JP"),
                                    QStringLiteral("monospace")};
    static const QStringList pgothic{QStringLiteral("IPAPGothic"),
                                     QStringLiteral("Noto Sans CJK JP"),
                                     QStringLiteral("sans-serif")};
    static const QStringList mincho{QStringLiteral("IPAMincho"), QStringLiteral("serif")};
    static const std::vector<Substitution> table{
        {u"ＭＳ ゴシック", gothic}, {u"MS Gothic", gothic}, {u"ＭＳ Ｐゴシック", pgothic},
        {u"MS PGothic", pgothic},   {u"ＭＳ 明朝", mincho}, {u"FixedSys", gothic}};
    return table;
}

} // namespace

void installFontSubstitutions() {
    for (const Substitution& s : substitutions())
        QFont::insertSubstitutions(QString::fromUtf16(s.name), s.faces);
}

QStringList screenFontFamilies() {
    QStringList families = QFontDatabase::families();
    for (const Substitution& s : substitutions()) {
        const QString name = QString::fromUtf16(s.name);
        // The list names each face in the locale's language where fontconfig has one
        // (IPAゴシック under ja_JP.UTF-8); hasFamily knows the face by any of its names.
        if (!families.contains(name, Qt::CaseInsensitive) &&
            QFontDatabase::hasFamily(s.faces.first()))
            families << name;
    }
    return families;
}

} // namespace platform
