#pragma once

#include <optional>
#include <QString>
#include <QStringList>

namespace platform {

// File name rules of the Windows file system, on POSIX paths with "/" as the separator.
// Names beginning with "." count as hidden.

// The path of an existing entry matching `path`: an exact match first, otherwise the last
// component is matched without case in its folder (the first such name in sorted order).
// A path with no match is returned as given, so that a new file is created under that name.
QString resolveName(const QString& path);

// The long name (last component only) of the entry the path names, matching its last
// component without case or by its 8.3 alias; folders only when `includeFolders`; hidden
// entries never. "" when there is none. The path holds no wildcards. Long names that share an
// alias are numbered ~1, ~2, ... up to ~9 in sorted order (Windows numbers them in the order
// they were made, which the folder does not keep).
QString entryName(const QString& path, bool includeFolders);

// Attribute bits of the entry at the path (16 marks a folder, 0 a normal file, 2 hidden);
// nothing when no entry exists there.
std::optional<int> attributes(const QString& path);

// The Windows 8.3 alias of a long name: upper case, spaces and invalid characters dropped,
// base cut to 6 bytes of Shift_JIS width plus "~1", extension cut to 3. A name that already
// is a valid 8.3 name is its own alias (upper-cased).
QString shortAlias(const QString& name);

// Wildcard match without case: "*" any run, "?" one character; "*" and "*.*" match every name.
bool wildcardMatch(const QString& pattern, const QString& name);

// The names (without folder) of the normal, non-hidden files in the folder of `folderAndPattern`
// whose name or 8.3 alias matches its last component, in the order the folder returns them.
// So "/www/*.htm" lists ".html" files too.
QStringList listMatching(const QString& folderAndPattern);

} // namespace platform
