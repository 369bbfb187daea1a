#pragma once

#include "encoding/LineEnds.h"
#include "encoding/TextEncoding.h"
#include "platform/IoResult.h"

#include <QString>
#include <QStringList>

// Unsaved text rescued when the program must end without asking (the display connection is
// gone): it goes to a file of its own in the state folder, never over the page, and the next
// start names that file to the user.

// $XDG_STATE_HOME/marlune/ (~/.local/state/marlune/), or MARLUNE_HOME when set; ends in "/".
QString stateFolder();
QString stateFolderFor(const QString& marluneHome, const QString& stateHome, const QString& home);

// Writes `text` to a new file in `folder` (created when absent), in `encoding` or, when that
// cannot hold the text, in UTF-8, with the document's line ends; notes the file for the next start.
// `path` receives the file.
platform::IoResult writeRecoveryFile(const QString& folder, const QString& text,
                                     const encodings::TextEncoding& encoding, LineEnds lineEnds,
                                     QString& path);

// The files written since the last call, oldest first; the note of them is removed.
QStringList takeRecoveredFiles(const QString& folder);

// What the user is told about them.
QString recoveredFilesMessage(const QStringList& paths);
