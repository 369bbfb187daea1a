#pragma once

#include "platform/Clipboard.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

// The outside services a window uses; main() wires the real ones, tests their stand-ins.
struct Services {
    platform::MessageBoxService& messages;
    platform::ClipboardService& clipboard;
    platform::FileDialogService& dialogs;
};
