#pragma once

#include "encoding/LineEnds.h"
#include "encoding/TextEncoding.h"
#include "platform/FileDialog.h"

// The filter lists of the two file dialogs.
QList<platform::FileFilter> openFilterList();
QList<platform::FileFilter> saveFilterList();

// The open dialog's choice: 文字コード(&E), 自動判別 then every encoding a page is read in.
QList<platform::FileDialogChoice> openChoices();
// The code page chosen there; "" for 自動判別.
QByteArray chosenOpenCodePage(const QList<platform::FileDialogChoice>& choices);

// The save dialog's choices: 文字コード(&E), the encodings a page is written in (UTF-8,
// UTF-8 (BOM 付き), Shift_JIS, EUC-JP, UTF-16 LE, UTF-16 BE, and the page's own when it is
// another), and 改行コード(&L), CR LF and LF; the page's own selected in both.
QList<platform::FileDialogChoice> saveChoices(const encodings::TextEncoding& page,
                                              LineEnds lineEnds);

// What the save dialog's choices ask for: the page's own encoding, all it keeps to give the
// page back as it came, while its item stays chosen; else the one chosen (UTF-16 with a mark).
struct SaveFormat {
    encodings::TextEncoding encoding;
    LineEnds lineEnds = LineEnds::CrLf;
};
SaveFormat chosenSaveFormat(const QList<platform::FileDialogChoice>& choices,
                            const encodings::TextEncoding& page, LineEnds lineEnds);

// modCmOpen: the open dialog; the chosen path, or "" on cancel.
QString ShowOpenDialog(platform::FileDialogService& dialogs, QWidget* owner,
                       const QList<platform::FileFilter>& filter, const QString& initialDir,
                       QList<platform::FileDialogChoice>& choices);

// modCmSave: the save dialog; the chosen path, or "" on cancel.
QString ShowSaveDialog(platform::FileDialogService& dialogs, QWidget* owner,
                       const QList<platform::FileFilter>& filter, const QString& initialDir,
                       QList<platform::FileDialogChoice>& choices);
