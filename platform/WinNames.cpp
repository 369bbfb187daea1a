#include "platform/WinNames.h"

#include <QFile>

#include <dirent.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace platform {
namespace {

// ---- paths and folders ----

struct SplitPath {
    QString folder; // the folder to scan: "." when the path has no "/"
    QString name;   // the last component
    QString prefix; // the path up to and including its last "/", as given
};

SplitPath splitPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {QStringLiteral("."), path, QString()};
    return {slash == 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1),
            path.left(slash + 1)};
}

struct CloseFolder {
    void operator()(DIR* folder) const { closedir(folder); }
};
using FolderHandle = std::unique_ptr<DIR, CloseFolder>;

FolderHandle openFolder(const QString& folder) {
    return FolderHandle(opendir(QFile::encodeName(folder).constData()));
}

bool isHidden(const dirent* entry) {
    return entry->d_name[0] == '.';
}

enum class Kind { Folder, File, Other };

// The kind of a folder entry with symbolic links followed. readdir's type is used when it
// tells; only links and entries of unknown type cost a stat.
Kind entryKind(DIR* folder, const dirent* entry) {
    switch (entry->d_type) {
    case DT_DIR:
        return Kind::Folder;
    case DT_REG:
        return Kind::File;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return Kind::Other;
    }
    struct stat st {};
    if (fstatat(dirfd(folder), entry->d_name, &st, 0) != 0)
        return Kind::Other; // a dangling link
    if (S_ISDIR(st.st_mode))
        return Kind::Folder;
    return S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
}

// Whether readdir's type already rules the entry out as a regular file (links not followed yet).
bool cannotBeFile(const dirent* entry) {
    return entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN;
}

// ---- characters ----

// Calls f(codePoint) for each character; a surrogate pair is one character.
template <typename F> void forEachCodePoint(QStringView text, F f) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        f(c);
    }
}

// Bytes the character takes in Shift_JIS: ASCII and half-width katakana one, the rest two.
int sjisWidth(char32_t c) {
    return (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F)) ? 1 : 2;
}

int sjisWidth(std::u32string_view text) {
    int width = 0;
    for (const char32_t c : text)
        width += sjisWidth(c);
    return width;
}

// Characters allowed in a short name besides the base/extension dot. Characters beyond ASCII
// are taken as they are (Japanese names keep their characters).
bool isShortNameChar(char32_t c) {
    if (c >= 0x80)
        return true;
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
        return true;
    return std::u32string_view(U"$%'-_@~`!(){}^#&").find(c) != std::u32string_view::npos;
}

std::u32string codePoints(QStringView text) {
    std::u32string out;
    out.reserve(static_cast<size_t>(text.size()));
    forEachCodePoint(text, [&](char32_t c) { out.push_back(c); });
    return out;
}

QString fromCodePoints(std::u32string_view text) {
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

// ---- 8.3 aliases ----

// A name that fits 8.3 as it stands: base of 1-8 bytes, optionally "." and an extension of
// 1-3 bytes (Shift_JIS width, as Windows counts in the OEM code page), only short-name
// characters, no spaces, one dot at most.
bool isValidShortName(std::u32string_view name) {
    const size_t dot = name.find(U'.');
    const std::u32string_view base = name.substr(0, dot);
    const std::u32string_view ext =
        dot == std::u32string_view::npos ? std::u32string_view() : name.substr(dot + 1);
    if (base.empty() || sjisWidth(base) > 8)
        return false;
    if (dot != std::u32string_view::npos && (ext.empty() || sjisWidth(ext) > 3))
        return false;
    for (const std::u32string_view part : {base, ext})
        for (const char32_t c : part)
            if (!isShortNameChar(c))
                return false;
    return true;
}

// One part (base or extension) of a long name made fit for an alias: spaces and dots dropped,
// "+,;=[]" turned into "_", other invalid characters dropped, upper case, cut to `maxBytes`
// of Shift_JIS width without splitting a character.
QString aliasPart(std::u32string_view part, int maxBytes) {
    std::u32string kept;
    for (const char32_t c : part) {
        if (c == U' ' || c == U'.')
            continue;
        if (std::u32string_view(U"+,;=[]").find(c) != std::u32string_view::npos)
            kept.push_back(U'_');
        else if (isShortNameChar(c))
            kept.push_back(c);
    }
    const std::u32string upper = codePoints(fromCodePoints(kept).toUpper());
    int width = 0;
    size_t length = 0;
    for (; length < upper.size(); ++length) {
        width += sjisWidth(upper[length]);
        if (width > maxBytes)
            break;
    }
    return fromCodePoints(std::u32string_view(upper).substr(0, length));
}

// ---- wildcards ----

// A wildcard pattern folded once, matched against many names.
class Pattern {
public:
    explicit Pattern(const QString& pattern)
        : everything_(pattern == u"*" || pattern == u"*.*")
        , folded_(folded(pattern)) {}

    bool matches(QStringView name) const { return everything_ || match(folded(name)); }

private:
    static std::u32string folded(QStringView text) {
        std::u32string out;
        out.reserve(static_cast<size_t>(text.size()));
        forEachCodePoint(text, [&](char32_t c) { out.push_back(QChar::toCaseFolded(c)); });
        return out;
    }

    // Greedy matching that remembers only the last "*": linear in practice, never exponential.
    bool match(std::u32string_view name) const {
        const std::u32string_view pat = folded_;
        size_t p = 0;
        size_t n = 0;
        size_t star = std::u32string_view::npos; // position of the last "*" seen
        size_t resume = 0;                       // where the name goes on after that "*"
        while (n < name.size()) {
            if (p < pat.size() && pat[p] == U'*') {
                star = p++;
                resume = n;
            } else if (p < pat.size() && (pat[p] == U'?' || pat[p] == name[n])) {
                ++p;
                ++n;
            } else if (star != std::u32string_view::npos) {
                p = star + 1;
                n = ++resume; // let the last "*" take one more character
            } else {
                return false;
            }
        }
        while (p < pat.size() && pat[p] == U'*')
            ++p;
        return p == pat.size();
    }

    bool everything_;
    std::u32string folded_;
};

} // namespace

QString resolveName(const QString& path) {
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) == 0)
        return path;
    const SplitPath split = splitPath(path);
    if (split.name.isEmpty())
        return path;
    const FolderHandle folder = openFolder(split.folder);
    if (!folder)
        return path;
    QString best;
    while (const dirent* entry = readdir(folder.get())) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == u"." || name == u"..")
            continue;
        if ((best.isEmpty() || name < best) && name.compare(split.name, Qt::CaseInsensitive) == 0)
            best = name;
    }
    return best.isEmpty() ? path : split.prefix + best;
}

QString entryName(const QString& path, bool includeFolders) {
    const SplitPath split = splitPath(path);
    if (split.name.isEmpty() || split.name.contains(u'*') || split.name.contains(u'?'))
        return {};
    const FolderHandle folder = openFolder(split.folder);
    if (!folder)
        return {};
    // An exact match wins at once; otherwise the first matching name in sorted order, so that
    // the answer does not depend on the order of the folder.
    QString found;
    while (const dirent* entry = readdir(folder.get())) {
        if (isHidden(entry))
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        const bool exact = name == split.name;
        if (!exact) {
            if (!found.isEmpty() && !(name < found))
                continue;
            if (name.compare(split.name, Qt::CaseInsensitive) != 0 &&
                shortAlias(name).compare(split.name, Qt::CaseInsensitive) != 0)
                continue;
        }
        const Kind kind = entryKind(folder.get(), entry);
        if (kind == Kind::Other || (kind == Kind::Folder && !includeFolders))
            continue;
        if (exact)
            return name;
        found = name;
    }
    return found;
}

std::optional<int> attributes(const QString& path) {
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    int bits = S_ISDIR(st.st_mode) ? 16 : 0;
    // The name is the last non-empty component ("dir/" names "dir").
    QStringView trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const QStringView name = trimmed.sliced(trimmed.lastIndexOf(u'/') + 1);
    if (name.startsWith(u'.') && name != u"." && name != u"..")
        bits |= 2;
    return bits;
}

QString shortAlias(const QString& name) {
    const std::u32string chars = codePoints(name);
    if (isValidShortName(chars))
        return name.toUpper();
    // The extension is what follows the last dot, unless that dot starts the name.
    const size_t dot = chars.rfind(U'.');
    const bool hasExt = dot != std::u32string::npos && dot > 0;
    const std::u32string_view all = chars;
    const QString base = aliasPart(hasExt ? all.substr(0, dot) : all, 6);
    const QString ext = hasExt ? aliasPart(all.substr(dot + 1), 3) : QString();
    // Windows numbers aliases that collide in a folder ~2, ~3, ...; one name alone cannot know
    // its neighbours, so the number is always 1.
    QString alias = base + QStringLiteral("~1");
    if (!ext.isEmpty())
        alias += u'.' + ext;
    return alias;
}

namespace {

// The extension of a name's 8.3 alias, worked out alone: what shortAlias puts after its dot.
QString aliasExtension(QStringView name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return {};
    return aliasPart(codePoints(name.sliced(dot + 1)), 3);
}

// For a pattern "*.ext" with no other wildcard, "ext": a name's alias then matches exactly when
// its extension is that, which spares building whole aliases for a large folder.
std::optional<QString> starDotLiteral(const QString& pattern) {
    if (!pattern.startsWith(QStringLiteral("*.")))
        return std::nullopt;
    const QString ext = pattern.mid(2);
    if (ext.isEmpty() || ext.contains(u'*') || ext.contains(u'?') || ext.contains(u'.'))
        return std::nullopt;
    return ext;
}

} // namespace

bool wildcardMatch(const QString& pattern, const QString& name) {
    return Pattern(pattern).matches(name);
}

QStringList listMatching(const QString& folderAndPattern) {
    const SplitPath split = splitPath(folderAndPattern);
    QStringList names;
    if (split.name.isEmpty())
        return names;
    const FolderHandle folder = openFolder(split.folder);
    if (!folder)
        return names;
    const Pattern pattern(split.name);
    const std::optional<QString> onlyExtension = starDotLiteral(split.name);
    const auto aliasMatches = [&](const QString& name) {
        if (onlyExtension)
            return aliasExtension(name).compare(*onlyExtension, Qt::CaseInsensitive) == 0;
        return pattern.matches(shortAlias(name));
    };
    while (const dirent* entry = readdir(folder.get())) {
        if (isHidden(entry) || cannotBeFile(entry))
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (!pattern.matches(name) && !aliasMatches(name))
            continue;
        if (entryKind(folder.get(), entry) == Kind::File)
            names.append(name);
    }
    return names;
}

} // namespace platform
