#pragma once

#include "platform/IoResult.h"

#include <QString>

// Documents are plain text in the system's code page. A line ends at a CR or a CR LF; a lone
// LF is an ordinary character. The editor holds every line followed by CR LF.

// The editor text for a file's decoded content.
QString joinLoadedLines(const QString& content);

// What a save writes: the text, then a CR LF unless it already ends with one; nothing for an
// empty text. So a file loaded and saved without edits stays as it was.
QString textToWrite(const QString& editorText);

// Reads and decodes a document; the editor text, or a failure with the reason.
platform::IoResult readDocument(const QString& path, QString& editorText);

// Encodes and writes a document safely; a character the code page cannot hold fails the write
// with its line named, and nothing is written.
platform::IoResult writeDocument(const QString& path, const QString& editorText);
