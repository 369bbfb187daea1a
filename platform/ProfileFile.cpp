#include "platform/ProfileFile.h"

#include "encoding/CodePage.h"
#include "encoding/TextEncoding.h"
#include "encoding/TextLines.h"
#include "platform/SafeFile.h"
#include "platform/TextHelpers.h"
#include "platform/WinNames.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <utility>

namespace platform {

using namespace encodings;

namespace {

bool sameName(QStringView a, QStringView b) {
    return trimmedBlanks(a).compare(trimmedBlanks(b), Qt::CaseInsensitive) == 0;
}

// One line of the content: its text bytes and the line end after them (LF, CR LF, CR or none).
struct Line {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype endLength = 0;
    qsizetype end() const { return start + length + endLength; }
};

bool nextLine(const QByteArray& bytes, qsizetype pos, Line& line) {
    const qsizetype n = bytes.size();
    if (pos >= n)
        return false;
    const char* data = bytes.constData();
    qsizetype i = pos;
    while (i < n && data[i] != '\n' && data[i] != '\r')
        ++i;
    line.start = pos;
    line.length = i - pos;
    if (i == n)
        line.endLength = 0;
    else if (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n')
        line.endLength = 2;
    else
        line.endLength = 1;
    return true;
}

// The line end for new lines: the first one the content uses, CR LF when it has none.
QByteArray lineEndOf(const QByteArray& content) {
    Line line;
    for (qsizetype pos = 0; nextLine(content, pos, line); pos = line.end())
        if (line.endLength > 0)
            return content.sliced(line.start + line.length, line.endLength);
    return QByteArrayLiteral("\r\n");
}

enum class Kind { Blank, Section, Key, Other };

struct Parsed {
    Kind kind = Kind::Other;
    QStringView name; // section or key name, trimmed
    QStringView rest; // a key's text after the first "="
};

Parsed parseLine(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i == text.size())
        return {Kind::Blank, {}, {}};
    if (text[i] == u'[') {
        const qsizetype close = text.indexOf(u']', i + 1);
        if (close >= 0)
            return {Kind::Section, trimmedBlanks(text.sliced(i + 1, close - i - 1)), {}};
    }
    if (text[i] == u';')
        return {Kind::Other, {}, {}};
    const qsizetype equals = text.indexOf(u'=', i);
    if (equals < 0)
        return {Kind::Other, {}, {}};
    return {Kind::Key, trimmedBlanks(text.sliced(i, equals - i)), text.sliced(equals + 1)};
}

// A value as read: spaces and tabs removed around it, then one pair of enclosing quotes.
QString valueOf(QStringView rest) {
    QStringView v = trimmedBlanks(rest);
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.sliced(1, v.size() - 2);
    return v.toString();
}

struct Found {
    bool section = false;
    bool key = false;
    Line keyLine;
    QString value;
    Line lastInSection; // the section's last line that is not blank (its header at least)
};

// One pass over the lines up to the key in the first matching section, or that section's end.
Found find(const QByteArray& content, const QByteArray& codePage, QStringView section,
           QStringView key) {
    Found found;
    Line line;
    for (qsizetype pos = 0; nextLine(content, pos, line); pos = line.end()) {
        if (line.length == 0)
            continue;
        const std::optional<QString> decoded =
            decodeLine(QByteArrayView(content).sliced(line.start, line.length), codePage);
        if (!decoded) {
            // Kept as it is and taken for nothing, but it is part of the section it stands in.
            if (found.section)
                found.lastInSection = line;
            continue;
        }
        QStringView text(*decoded);
        if (line.start == 0 && text.startsWith(QChar(0xFEFF)))
            text = text.sliced(1);
        const Parsed parsed = parseLine(text);
        switch (parsed.kind) {
        case Kind::Blank:
            break;
        case Kind::Section:
            if (found.section)
                return found;
            if (sameName(parsed.name, section)) {
                found.section = true;
                found.lastInSection = line;
            }
            break;
        case Kind::Key:
            if (found.section && sameName(parsed.name, key)) {
                found.key = true;
                found.keyLine = line;
                found.value = valueOf(parsed.rest);
                return found;
            }
            [[fallthrough]];
        case Kind::Other:
            if (found.section)
                found.lastInSection = line;
            break;
        }
    }
    return found;
}

bool hasLineBreak(const QString& s) {
    return s.contains(u'\r') || s.contains(u'\n');
}

// Why the names or the value cannot be written so that they read back; "" when they can.
// A key starting with ";" would read as a comment, one starting with "[" could read as a section.
QString refusal(const QString& section, const QString& key, const QString& value) {
    if (hasLineBreak(section))
        return QStringLiteral("セクション名に改行が含まれています");
    if (hasLineBreak(key))
        return QStringLiteral("キー名に改行が含まれています");
    if (hasLineBreak(value))
        return QStringLiteral("値に改行が含まれています");
    if (section.contains(u']'))
        return QStringLiteral("セクション名に \"]\" が含まれています");
    if (key.contains(u'='))
        return QStringLiteral("キー名に \"=\" が含まれています");
    const QStringView k = trimmedBlanks(key);
    if (k.startsWith(u';') || k.startsWith(u'['))
        return QStringLiteral("キー名が \";\" か \"[\" で始まっています");
    return {};
}

} // namespace

std::optional<QString> profileLookup(const QByteArray& content, const QByteArray& codePage,
                                     const QString& section, const QString& key) {
    Found found = find(content, codePage, section, key);
    if (!found.key)
        return std::nullopt;
    return std::move(found.value);
}

std::optional<QByteArray> profileUpdate(const QByteArray& content, const QByteArray& codePage,
                                        const QString& section, const QString& key,
                                        const QString& value) {
    if (!refusal(section, key, value).isEmpty())
        return std::nullopt;
    const Encoded header = encode(u'[' + section + u']', codePage);
    const Encoded keyLine = encode(key + u'=' + value, codePage);
    if (!header.ok || !keyLine.ok)
        return std::nullopt;

    const Found found = find(content, codePage, section, key);
    if (found.key) {
        const Line& old = found.keyLine;
        QByteArray result;
        result.reserve(content.size() - old.length + keyLine.bytes.size());
        result += QByteArrayView(content).first(old.start);
        result += keyLine.bytes;
        result += QByteArrayView(content).sliced(old.start + old.length);
        return result;
    }

    const QByteArray lineEnd = lineEndOf(content);
    if (found.section) {
        const Line& last = found.lastInSection;
        QByteArray result;
        result.reserve(content.size() + keyLine.bytes.size() + 2 * lineEnd.size());
        result += QByteArrayView(content).first(last.end());
        if (last.endLength == 0)
            result += lineEnd;
        result += keyLine.bytes;
        result += lineEnd;
        result += QByteArrayView(content).sliced(last.end());
        return result;
    }

    QByteArray result = content;
    if (!result.isEmpty() && !result.endsWith('\n') && !result.endsWith('\r'))
        result += lineEnd;
    result += header.bytes;
    result += lineEnd;
    result += keyLine.bytes;
    result += lineEnd;
    return result;
}

// A name as the lookup compares it: blanks around it removed, without case.
static QString comparedName(QStringView name) {
    QString folded;
    const QStringView trimmed = trimmedBlanks(name);
    folded.reserve(trimmed.size());
    for (const char32_t c : trimmed.toUcs4())
        folded += QString::fromUcs4(&c, 1).toCaseFolded();
    return folded;
}

// What a reader of the content sees: every key that a lookup finds (in the first section of
// its name, its first line there), with its value, by compared section and key name.
static QHash<std::pair<QString, QString>, QString> readingOf(const QByteArray& content,
                                                             const QByteArray& codePage) {
    QHash<std::pair<QString, QString>, QString> reading;
    QSet<QString> sections;
    QString section;
    bool visible = false; // in the first section of its name
    Line line;
    for (qsizetype pos = 0; nextLine(content, pos, line); pos = line.end()) {
        if (line.length == 0)
            continue;
        const std::optional<QString> text =
            decodeLine(QByteArrayView(content).sliced(line.start, line.length), codePage);
        if (!text)
            continue;
        QStringView view(*text);
        if (line.start == 0 && view.startsWith(QChar(0xFEFF)))
            view = view.sliced(1);
        const Parsed parsed = parseLine(view);
        if (parsed.kind == Kind::Section) {
            section = comparedName(parsed.name);
            visible = !sections.contains(section);
            sections.insert(section);
        } else if (parsed.kind == Kind::Key && visible) {
            std::pair<QString, QString> name{section, comparedName(parsed.name)};
            if (!reading.contains(name))
                reading.insert(std::move(name), valueOf(parsed.rest));
        }
    }
    return reading;
}

// The encoding of a profile file, chosen once from its whole content as for any text file (so
// one kept in Shift_JIS by an older system keeps working); when a line is damaged, the encoding
// that reads the most of the others.
static QByteArray profileCodePage(const QByteArray& content) {
    const TextEncoding encoding = lineFileEncoding(content, systemCodePage());
    return encoding.codePage.startsWith("UTF-16") ? systemCodePage() : encoding.codePage;
}

QString readProfileString(const QString& path, const QString& section, const QString& key) {
    QByteArray content;
    if (!readRegularFile(resolveName(path), content, kLargestProfile))
        return {};
    return profileLookup(content, profileCodePage(content), section, key).value_or(QString());
}

QStringList readProfileStrings(const QString& path,
                               const QList<std::pair<QString, QString>>& keys) {
    QByteArray content;
    if (!readRegularFile(resolveName(path), content, kLargestProfile))
        content.clear();
    const QByteArray codePage = profileCodePage(content);
    QStringList values;
    values.reserve(keys.size());
    for (const auto& [section, key] : keys)
        values << profileLookup(content, codePage, section, key).value_or(QString());
    return values;
}

IoResult writeProfileString(const QString& path, const QString& section, const QString& key,
                            const QString& value) {
    return writeProfileStrings(path, {ProfileSetting{section, key, value}});
}

IoResult writeProfileStrings(const QString& path, const QList<ProfileSetting>& settings) {
    for (const ProfileSetting& s : settings)
        if (const QString why = refusal(s.section, s.key, s.value); !why.isEmpty())
            return IoResult::failure(why);

    const QString file = resolveName(path);
    QByteArray content;
    if (const IoResult read = readRegularFile(file, content, kLargestProfile); !read) {
        // A file that is not there is created; one that cannot be read is left alone.
        if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
            return read;
        content.clear();
    }

    // Lines are matched byte-wise in an ASCII-compatible encoding; a UTF-16 file would be
    // damaged by an update, so it is left alone.
    if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF"))
        return IoResult::failure(QStringLiteral("UTF-16 の設定ファイルには書き込めません"));
    const QByteArray codePage = profileCodePage(content);

    // Every key as it reads now, with the ones set as they read alone in a file.
    QHash<std::pair<QString, QString>, QString> expected = readingOf(content, codePage);
    QSet<std::pair<QString, QString>> written;
    QByteArray updated = content;
    for (const ProfileSetting& s : settings) {
        const std::optional<QByteArray> next =
            profileUpdate(updated, codePage, s.section, s.key, s.value);
        if (!next)
            return IoResult::failure(QStringLiteral("文字コード %1 で表せない文字が含まれています")
                                         .arg(QString::fromLatin1(codePage)));
        updated = *next;
        const std::optional<QByteArray> alone =
            profileUpdate({}, codePage, s.section, s.key, s.value);
        const std::pair<QString, QString> name{comparedName(s.section), comparedName(s.key)};
        expected.insert(
            name, alone ? profileLookup(*alone, codePage, s.section, s.key).value_or(QString())
                        : QString());
        written.insert(name);
    }

    // A damaged line can make the new content read in another encoding, where it might hold a
    // key or change one: such a file is not written, since it would not read back what was
    // set, or another setting would change. Every key of the new reading is compared, as well
    // as every key of the old.
    const QByteArray updatedCodePage = profileCodePage(updated);
    const QHash<std::pair<QString, QString>, QString> after = readingOf(updated, updatedCodePage);
    const auto refuse = [&](const std::pair<QString, QString>& name) {
        if (written.contains(name) || updatedCodePage == codePage)
            return IoResult::failure(QStringLiteral(
                "設定ファイルに読めない行があり、書き込むと別の値が読まれるため書き込みません"));
        return IoResult::failure(
            QStringLiteral("書き込むと設定ファイルが %1 ではなく別の文字コード"
                           "として読まれ、ほかの設定が変わるため書き込みません")
                .arg(encodingDisplayName(codePage)));
    };
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        if (after.value(*it) != expected.value(*it))
            return refuse(*it);
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!expected.contains(it.key()) || expected.value(it.key()) != it.value())
            return refuse(it.key());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (!after.contains(it.key()) && !(written.contains(it.key()) && it.value().isEmpty()))
            return refuse(it.key());
    return writeFileSafely(file, updated);
}

} // namespace platform
