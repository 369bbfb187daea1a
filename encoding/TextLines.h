#pragma once

#include "encoding/TextEncoding.h"

#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace encodings {

// Files kept as lines (the settings file, the tag list): read in one encoding chosen once for
// the whole file, where a line that does not decode stays as its bytes and takes no part.

// One line's place in the file: its bytes, then its line end (CR LF, CR or LF, none for a last
// line without one). The first line starts after the byte-order mark.
struct ByteLine {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype endLength = 0;
    qsizetype end() const { return start + length + endLength; }
};

// The lines of the file's bytes in the encoding: UTF-16 counts its characters two bytes at a
// time, every other encoding byte by byte (no byte of a multibyte character is CR or LF).
QList<ByteLine> byteLines(const QByteArray& bytes, const TextEncoding& encoding);

// The encoding of a file of lines: the one the whole file is found in (decodeDetected); when no
// encoding reads all of it, the one of UTF-8, Shift_JIS and EUC-JP that reads the most of its
// lines holding non-ASCII bytes (a byte-order mark decides still; ties go as decodeDetected
// decides between the lines they read). An empty file: the system code page.
TextEncoding lineFileEncoding(const QByteArray& bytes, const QByteArray& systemPage);

// One line's text in the code page, nothing when it does not read. As in detection, a Shift_JIS
// reading that needs the bytes Shift_JIS leaves unassigned does not count: such a line stays as
// its bytes, both when the file's encoding is chosen and when its lines are read, so that an edit
// of another line can change neither the choice through it nor its value.
std::optional<QString> decodeLine(QByteArrayView line, const QByteArray& codePage);

// A line's text in the encoding, nothing when it does not decode.
std::optional<QString> lineText(const QByteArray& bytes, const ByteLine& line,
                                const TextEncoding& encoding);

// A line's text for a list that shows every line: in the encoding when it reads there, else its
// bytes read in the other Japanese encoding (for a UTF-8 file, whichever of Shift_JIS and EUC-JP
// detection prefers for the line), else as Latin-1, which reads any bytes.
QString lineTextShown(const QByteArray& bytes, const ByteLine& line, const TextEncoding& encoding,
                      const QByteArray& systemPage);

// The line end that lines added to the file take: LF for a file whose lines end in LF alone
// (an LF and no CR), CR LF otherwise.
QString lineEndFor(const QByteArray& bytes, const TextEncoding& encoding);

} // namespace encodings
