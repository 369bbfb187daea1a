// The document state, the window title and the moves between the editor and its file.
#include "app/Form1.h"
#include "document/LastChar.h"
#include "document/TextFile.h"
#include "platform/EditBox.h"

void Form1::Text1_Change() {
    Status = QStringLiteral("*");
    UpdateTitle();
}

void Form1::UpdateTitle() {
    const int n = LastChar(TextFileName, QStringLiteral("/"));
    const QString shown = TextFileName.mid(n);
    setWindowTitle(QStringLiteral(" Marlune  ") + Status + QStringLiteral("  ") + shown);
}

platform::IoResult Form1::LoadDocument(const QString& path) {
    if (path.isEmpty())
        return platform::IoResult::success();
    QString text;
    platform::TextEncoding encoding;
    if (const platform::IoResult r = readDocument(path, text, encoding); !r)
        return r;
    Text1->setText(text);
    DocumentEncoding = encoding;
    TextFileName = path;
    Status = QStringLiteral(" ");
    UpdateTitle();
    return platform::IoResult::success();
}

platform::IoResult Form1::WriteEditorText(const QString& path) {
    return writeDocument(path, Text1->text(), DocumentEncoding);
}

platform::IoResult Form1::SaveDocumentAs(const QString& path) {
    if (path.isEmpty())
        return platform::IoResult::success();
    QString target = path;
    if (!target.contains(QLatin1Char('.')))
        target += QStringLiteral(".html");
    if (const platform::IoResult r = WriteEditorText(target); !r)
        return r;
    TextFileName = target;
    Status = QStringLiteral(" ");
    UpdateTitle();
    return platform::IoResult::success();
}

void Form1::ShowWriteFailure(const QString& path, const QString& reason) {
    services_.messages.show(this,
                            QStringLiteral("ファイルを保存できませんでした\r\n") + path +
                                QStringLiteral("\r\n") + reason,
                            QStringLiteral("Marlune"), platform::mb::IconWarning);
}

void Form1::ShowReadFailure(const QString& path, const QString& reason) {
    services_.messages.show(this,
                            QStringLiteral("ファイルを開けませんでした\r\n") + path +
                                QStringLiteral("\r\n") + reason,
                            QStringLiteral("Marlune"), platform::mb::IconWarning);
}
