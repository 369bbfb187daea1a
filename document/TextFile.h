#pragma once

#include "document/UnencodableText.h"
#include "editbox/TextStore.h"
#include "encoding/LineEnds.h"
#include "encoding/TextEncoding.h"
#include "platform/FileStamp.h"
#include "platform/IoResult.h"

#include <optional>
#include <QByteArray>
#include <QString>

#include <vector>

// Documents are plain text in UTF-8, UTF-16, Shift_JIS, EUC-JP or another encoding of
// encoding/EncodingLabels.h, written back in the encoding they came in. In a file with any CR, a
// line ends at a CR or a CR LF and a lone LF is an ordinary character. A file with LFs and no CR at
// all ends its lines with LF, as Linux programs write them. The editor holds every line followed by
// CR LF whichever the file used.

// The line ends that a file's decoded content uses.
LineEnds lineEndsOf(const QString& content);

// The editor text for a file's decoded content: each line followed by CR LF.
QString joinLoadedLines(QString content, LineEnds lineEnds = LineEnds::CrLf);

// What a save writes: the text, then a line end unless it already ends with one; nothing for an
// empty text. For an LF page every CR LF becomes an LF. So a file loaded and saved without
// edits stays as it was.
QString textToWrite(const QString& editorText, LineEnds lineEnds = LineEnds::CrLf);

// The largest document that is read. A file read whole holds its bytes, the decoded text and the
// editor's copy at once, some eight times its size (one read in one pass, about twice); and what
// goes over the whole text takes seconds at a gigabyte.
constexpr qint64 kLargestDocument = qint64(256) << 20;

// A document as read from its file, with what its writes need to give it back as it came.
struct ReadDocument {
    QString editorText;
    // Where each CR LF of the text starts, when the reading found them (breaksKnown).
    std::vector<quint32> breaks;
    bool breaksKnown = false;
    encodings::TextEncoding encoding;
    LineEnds lineEnds = LineEnds::CrLf;
    platform::FileStamp stamp; // the file as it was before it was read
};

// Reads and decodes a document: in the code page given, else in the one a page declares or
// detection finds (encodings::decodePage). Only a regular file of at most kLargestDocument
// bytes is read; anything else fails with the reason.
platform::IoResult readDocument(const QString& path, ReadDocument& out,
                                const QByteArray& codePage = {});

// Encodes and writes a document safely, with the line ends it came with; a character the
// encoding cannot hold fails the write with the character and its line named, and nothing is
// written. When every such character stands where HTML reads references, `useReferences` is
// asked first, and Yes writes them as numeric character references (the text itself keeps
// them); No fails the write as declined. A text whose bytes would read back in another
// encoding, or in none, fails too (see encodings::encodeFile).
platform::IoResult writeDocument(const QString& path, const QString& editorText,
                                 const encodings::TextEncoding& encoding, LineEnds lineEnds,
                                 const ReferenceQuestion& useReferences = {});

// The same for the text the edit box holds, encoded from its chunks into the file as it is
// written, without reading the bytes back where they surely read so (DocumentBytes.h).
platform::IoResult writeDocument(const QString& path, const editbox::TextStore& store,
                                 const encodings::TextEncoding& encoding, LineEnds lineEnds,
                                 const ReferenceQuestion& useReferences = {});

// The bytes writeDocument would write for the text; none when it would write nothing.
std::optional<QByteArray> documentBytes(const QString& editorText,
                                        const encodings::TextEncoding& encoding, LineEnds lineEnds);

// The encoding of a new document: the system's code page.
encodings::TextEncoding newDocumentEncoding();
