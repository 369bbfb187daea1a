#pragma once

#include "encoding/LineEnds.h"
#include "encoding/TextEncoding.h"
#include "platform/FileStamp.h"
#include "platform/IoResult.h"

#include <optional>
#include <QByteArray>
#include <QString>

// Documents are plain text in UTF-8, Shift_JIS or EUC-JP, written back in the encoding they
// came in. In a file with any CR, a line ends at a CR or a CR LF and a lone LF is an ordinary
// character. A file with LFs and no CR at all ends its lines with LF, as Linux programs write
// them. The editor holds every line followed by CR LF whichever the file used.

// The line ends that a file's decoded content uses.
LineEnds lineEndsOf(const QString& content);

// The editor text for a file's decoded content: each line followed by CR LF.
QString joinLoadedLines(QString content, LineEnds lineEnds = LineEnds::CrLf);

// What a save writes: the text, then a line end unless it already ends with one; nothing for an
// empty text. For an LF page every CR LF becomes an LF. So a file loaded and saved without
// edits stays as it was.
QString textToWrite(const QString& editorText, LineEnds lineEnds = LineEnds::CrLf);

// The largest document that is read: opening holds the bytes, the decoded text and the
// editor's copy at once, some eight times the size of the file.
constexpr qint64 kLargestDocument = qint64(256) << 20;

// A document as read from its file, with what its writes need to give it back as it came.
struct ReadDocument {
    QString editorText;
    encodings::TextEncoding encoding;
    LineEnds lineEnds = LineEnds::CrLf;
    platform::FileStamp stamp; // the file as it was before it was read
};

// Reads and decodes a document. Only a regular file of at most kLargestDocument bytes is
// read; anything else fails with the reason.
platform::IoResult readDocument(const QString& path, ReadDocument& out);

// Encodes and writes a document safely, with the line ends it came with; a character the
// encoding cannot hold fails the write with the character and its line named, and nothing is
// written. So does a text whose bytes would read back in another encoding, or in none (see
// encodings::encodeFile).
platform::IoResult writeDocument(const QString& path, const QString& editorText,
                                 const encodings::TextEncoding& encoding, LineEnds lineEnds);

// The bytes writeDocument would write for the text; none when it would write nothing.
std::optional<QByteArray> documentBytes(const QString& editorText,
                                        const encodings::TextEncoding& encoding, LineEnds lineEnds);

// The encoding of a new document: the system's code page.
encodings::TextEncoding newDocumentEncoding();
