#pragma once

#include "platform/IoResult.h"

#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace platform {

// Profile (INI) files: "[section]" lines open sections, "key=value" lines hold keys.
// Sections and keys compare without case. A value read has the spaces around it removed and
// one pair of enclosing quotation marks.
//
// The content is handled line by line in the given code page: a line that does not decode
// matches nothing and is kept byte for byte, so a damaged file is never made worse.

// The value in `content`, or nothing when the section or key is absent.
std::optional<QString> profileLookup(const QByteArray& content, const QByteArray& codePage,
                                     const QString& section, const QString& key);

// `content` with the key set to `value`: its value replaced in place, or the key added at the
// end of its section, or a new section at the end; every other line is kept as it was.
// New lines take the line end that the content already uses (CR LF for an empty content).
// Nothing when the section, key or value cannot be held by the code page.
std::optional<QByteArray> profileUpdate(const QByteArray& content, const QByteArray& codePage,
                                        const QString& section, const QString& key,
                                        const QString& value);

// The largest profile file that is read or written: a settings file holds a few lines.
constexpr qint64 kLargestProfile = qint64(4) << 20;

// The value of the key in the file (system code page), "" when the file, the section or the
// key is absent, and when the file is not a regular file of at most kLargestProfile bytes.
// The file's name is resolved without case.
QString readProfileString(const QString& path, const QString& section, const QString& key);

// Sets the key in the file (created when absent), written whole and replaced safely.
// A section, key or value that holds a line break is refused, as is one the code page
// cannot hold, and a write after which any key of the file would read otherwise than before
// (but the one set).
IoResult writeProfileString(const QString& path, const QString& section, const QString& key,
                            const QString& value);

// The values of several keys ({section, key} each) from one reading of the file, in the order
// asked, as readProfileString reads each.
QStringList readProfileStrings(const QString& path, const QList<std::pair<QString, QString>>& keys);

struct ProfileSetting {
    QString section;
    QString key;
    QString value;
};

// Sets every key in one reading and one write of the file, with the same checks: one setting
// that is refused leaves the file as it was.
IoResult writeProfileStrings(const QString& path, const QList<ProfileSetting>& settings);

} // namespace platform
