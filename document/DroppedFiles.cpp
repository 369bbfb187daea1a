// Files dropped on the window from a file manager open as "開く" opens a page.
#include "app/Form1.h"
#include "document/FileAddress.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {

// Only files are taken: dropped text is never read as a file's name.
bool holdsFiles(const QMimeData* data) {
    return data && data->hasUrls() && !data->urls().isEmpty();
}

} // namespace

void Form1::dragEnterEvent(QDragEnterEvent* event) {
    if (holdsFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void Form1::dragMoveEvent(QDragMoveEvent* event) {
    if (holdsFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void Form1::dropEvent(QDropEvent* event) {
    if (!holdsFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Opened once the drop has ended: the questions and messages must not hold up the program
    // that the files were dragged from.
    const QList<QUrl> urls = event->mimeData()->urls();
    QMetaObject::invokeMethod(
        this, [this, urls] { openDroppedFiles(urls); }, Qt::QueuedConnection);
}

void Form1::openDroppedFiles(const QList<QUrl>& urls) {
    if (urls.isEmpty())
        return;
    // Several files: the first one, as the open dialog gives one.
    const QString address = QString::fromUtf8(urls.first().toEncoded());
    QString path;
    if (const platform::IoResult r = localPathOfAddress(address, path); !r) {
        showFileFailure(FileAction::Read, address, r.reason);
        return;
    }
    if (!AskToSave(platform::mb::YesNoCancel))
        return;
    if (const platform::IoResult r = LoadDocument(path); !r)
        showFileFailure(FileAction::Read, path, r.reason);
}
