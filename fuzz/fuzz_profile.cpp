// Writing a setting and reading it back gives the value written, as a value is read (the
// spaces around it and one pair of enclosing quotes removed), and every other key reads as it
// did before, those that the file names before the write and those it names after. A write that
// fails leaves the file as it was.
#include "FuzzSupport.h"
#include "platform/ProfileFile.h"
#include "platform/TextHelpers.h"
#include "PrepareOnce.h"

#include <utility>
#include <vector>

namespace {

QString trimmedBlanks(const QString& s) {
    return platform::trimmedBlanks(s).toString();
}

QString asRead(const QString& value) {
    QString v = trimmedBlanks(value);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

bool sameName(const QString& a, const QString& b) {
    return trimmedBlanks(a).compare(trimmedBlanks(b), Qt::CaseInsensitive) == 0;
}

using Key = std::pair<QString, QString>; // section, key

// The sections and keys that the file's ASCII lines name, as a reader of the file sees them.
std::vector<Key> keysIn(const QByteArray& content) {
    std::vector<Key> keys;
    QString section;
    for (QByteArray line : content.split('\n')) {
        line = line.split('\r').value(0);
        const QString text = QString::fromLatin1(line);
        if (text.contains(QChar(0)) || line.contains('\x80'))
            continue;
        const QString t = trimmedBlanks(text);
        if (t.startsWith(u'[') && t.contains(u']'))
            section = t.mid(1, t.indexOf(u']') - 1);
        else if (const qsizetype eq = t.indexOf(u'='); eq > 0)
            keys.emplace_back(section, t.left(eq));
    }
    return keys;
}

const QStringList kNames = fuzz::characters(QStringLiteral("abAB ;[]=\t\u3042\u00e9"));
const QStringList kValues =
    fuzz::characters(QStringLiteral("ab1 \t\"'=;[]\\\u3042\u65e5\uff76\u301c\u9ad9\u2460\u00e9"));

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::prepareOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const QString section = fuzz::textFrom(in, kNames, 4);
    const QString key = fuzz::textFrom(in, kNames, 4);
    const QString value = fuzz::textFrom(in, kValues, 8);
    const QString otherSection = fuzz::textFrom(in, kNames, 4);
    const QString otherKey = fuzz::textFrom(in, kNames, 4);
    const bool fileExists = in.ConsumeBool();
    const std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();
    QByteArray content = fileExists ? QByteArray("") : QByteArray();
    content.append(reinterpret_cast<const char*>(rest.data()), qsizetype(rest.size()));

    const QString path = fuzz::scratchFolder() + QStringLiteral("/Data.ini");
    fuzz::setFile(path, content);

    std::vector<Key> others = keysIn(content);
    others.emplace_back(otherSection, otherKey);
    others.emplace_back(section, otherKey);
    others.emplace_back(otherSection, key);
    std::vector<QString> before;
    for (const Key& k : others)
        before.push_back(platform::readProfileString(path, k.first, k.second));

    const QByteArray detail = "[" + fuzz::shown(section) + "] " + fuzz::shown(key) + " = " +
                              fuzz::shown(value) + "\nfile before: " + fuzz::shown(content);
    if (!platform::writeProfileString(path, section, key, value)) {
        fuzz::check(fuzz::fileBytes(path) == content, "a failed write leaves the file alone",
                    detail + "\nfile after:  " + fuzz::shown(fuzz::fileBytes(path)));
        return 0;
    }
    const QByteArray after = fuzz::fileBytes(path);
    const QString read = platform::readProfileString(path, section, key);
    fuzz::check(fuzz::foldedTwins(read) == fuzz::foldedTwins(asRead(value)),
                "the value written reads back (or its twin where the encoding lacks it)",
                detail + "\nfile after:  " + fuzz::shown(after) + "\nread: " + fuzz::shown(read));
    // So do the keys that the file's lines name after the write: a damaged line that now reads
    // in another encoding may name one that read as nothing before.
    const QString beforePath = fuzz::scratchFolder() + QStringLiteral("/Before.ini");
    fuzz::setFile(beforePath, content);
    for (const Key& k : keysIn(after)) {
        others.push_back(k);
        before.push_back(platform::readProfileString(beforePath, k.first, k.second));
    }
    for (size_t i = 0; i < others.size(); ++i) {
        const auto& [s, k] = others[i];
        if (sameName(s, section) && sameName(k, key))
            continue;
        const QString now = platform::readProfileString(path, s, k);
        fuzz::check(now == before[i], "the other keys read as before",
                    detail + "\nfile after:  " + fuzz::shown(after) + "\nkey [" + fuzz::shown(s) +
                        "] " + fuzz::shown(k) + " was " + fuzz::shown(before[i]) + ", now " +
                        fuzz::shown(now));
    }
    return 0;
}
