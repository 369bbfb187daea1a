#pragma once

#include "platform/IoResult.h"
#include "platform/TextEncoding.h"

#include <QString>

// Documents are plain text in UTF-8, Shift_JIS or EUC-JP, written back in the encoding they
// came in. A line ends at a CR or a CR LF; a lone LF is an ordinary character. The editor
// holds every line followed by CR LF.

// The editor text for a file's decoded content.
QString joinLoadedLines(const QString& content);

// What a save writes: the text, then a CR LF unless it already ends with one; nothing for an
// empty text. So a file loaded and saved without edits stays as it was.
QString textToWrite(const QString& editorText);

// Reads and decodes a document: the editor text and the encoding found, or a failure with the
// reason.
platform::IoResult readDocument(const QString& path, QString& editorText,
                                platform::TextEncoding& encoding);

// Encodes and writes a document safely; a character the encoding cannot hold fails the write
// with the character and its line named, and nothing is written.
platform::IoResult writeDocument(const QString& path, const QString& editorText,
                                 const platform::TextEncoding& encoding);

// The encoding of a new document: the system's code page.
platform::TextEncoding newDocumentEncoding();
