#pragma once

#include "encoding/LineEnds.h"
#include "encoding/TextEncoding.h"
#include "platform/IoResult.h"

#include <QString>
#include <QStringList>

// Where unsaved text is rescued when the program must end without asking (the display
// connection is gone): the page's journal goes to the first of these folders that takes it.
// Earlier versions wrote such text to files of their own, which the next start names.

// The state folder, $XDG_STATE_HOME/marlune/ (~/.local/state/marlune/); ends in "/".
QString stateFolder();

// Where a rescue may go, in order: the state folder, $XDG_RUNTIME_DIR/marlune/ (when that is
// set and absolute), then the home folder itself. Each ends in "/".
QStringList rescueFolders();
QStringList rescueFoldersFor(const QString& stateHome, const QString& runtimeDir,
                             const QString& home);

// The files written into any of `folders` since the last call, oldest first in each folder;
// the notes of them are removed.
QStringList takeRecoveredFiles(const QStringList& folders);

// What the user is told about them.
QString recoveredFilesMessage(const QStringList& paths);
