#pragma once

#include "platform/FileDialog.h"

// The filter lists of the two file dialogs.
QList<platform::FileFilter> openFilterList();
QList<platform::FileFilter> saveFilterList();

// modCmOpen: the open dialog; the chosen path, or "" on cancel.
QString ShowOpenDialog(platform::FileDialogService& dialogs, QWidget* owner,
                       const QList<platform::FileFilter>& filter, const QString& initialDir);

// modCmSave: the save dialog; the chosen path, or "" on cancel.
QString ShowSaveDialog(platform::FileDialogService& dialogs, QWidget* owner,
                       const QList<platform::FileFilter>& filter, const QString& initialDir);
