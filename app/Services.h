#pragma once

#include "platform/Clipboard.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

// The outside services a window uses; main() wires the real ones, tests their doubles.
struct Services {
    platform::MessageBoxService& messages;
    platform::ClipboardService& clipboard;
    platform::FileDialogService& dialogs;
    platform::ShellService& shell;
};
