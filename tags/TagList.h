#pragma once

#include "platform/IoResult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The tag list file HTML_Tag.txt: one tag per line, in UTF-8, Shift_JIS or EUC-JP (a new list in
// the system code page).

// The tag list in the application folder, its name matched without case.
QString tagListPath();

// The entries of the tag list's text: every non-empty line exactly as written. A line ends at
// CR LF, at a lone CR or at a lone LF.
QStringList splitTagLines(const QString& text);

// Sorts as the popup's list shows them: the system locale's order, letter case ignored, equal
// entries kept in file order side by side.
void sortTags(QStringList& tags);

// The entries of the file at `path`, read in the encoding it is in (none when it is missing or
// unreadable; a line that does not decode in that encoding is left out), sorted as sortTags
// sorts them. The file is read at every call; its sort is done again only when its bytes have
// changed since the last call.
QStringList readSortedTagList(const QString& path, const QByteArray& systemPage);

// The index of the first item whose first n characters (n = the length of `text`) equal `text`,
// both in lower case; -1 when there is none.
int firstMatchingTag(const QStringList& items, const QString& text);

// Appends `entry` and a line end to the tag list at `path`, creating the file when absent. The
// line end is the one the list uses: LF for a list whose lines end in LF alone, CR LF otherwise
// (the line ends inside the entry become that one too). When the file's last line has no line
// end, one goes first so the entry stands on its own line. The entry is written in the encoding
// the list is in. Fails, writing nothing, when that encoding cannot hold the entry.
platform::IoResult appendTagEntry(const QString& path, const QString& entry,
                                  const QByteArray& systemPage);
