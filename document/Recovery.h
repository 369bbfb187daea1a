#pragma once

#include "encoding/LineEnds.h"
#include "encoding/TextEncoding.h"
#include "platform/IoResult.h"

#include <QString>
#include <QStringList>

// Unsaved text rescued when the program must end without asking (the display connection is
// gone): it goes to a private file of its own, never over the page, and the next start names
// that file to the user.

// The state folder, $XDG_STATE_HOME/marlune/ (~/.local/state/marlune/); ends in "/".
QString stateFolder();

// Where a rescue may go, in order: the state folder, $XDG_RUNTIME_DIR/marlune/ (when that is
// set and absolute), then the home folder itself. Each ends in "/".
QStringList rescueFolders();
QStringList rescueFoldersFor(const QString& stateHome, const QString& runtimeDir,
                             const QString& home);

// Writes `text` to a new private file (0600; the folder made 0700, the home folder left as it
// is) in the first of `folders` that takes it, in `encoding` or, when that cannot hold the text,
// in UTF-8, with the document's line ends; notes the file for the next start. Says on stderr
// where the text went, or why no folder took it. `path` receives the file.
platform::IoResult writeRecoveryFile(const QStringList& folders, const QString& text,
                                     const encodings::TextEncoding& encoding, LineEnds lineEnds,
                                     QString& path);

// The files written into any of `folders` since the last call, oldest first in each folder;
// the notes of them are removed.
QStringList takeRecoveredFiles(const QStringList& folders);

// What the user is told about them.
QString recoveredFilesMessage(const QStringList& paths);
