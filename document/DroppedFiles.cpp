// Files dropped on the window from a file manager open as "開く" opens a page.
#include "app/Form1.h"
#include "document/FileAddress.h"
#include "editbox/EditBox.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {

// Only files are taken: dropped text is never read as a file's name.
bool holdsFiles(const QMimeData* data) {
    return data && data->hasUrls() && !data->urls().isEmpty();
}

// Takes file drops from the editor, which would paste a file manager's drag as the files'
// addresses (they come as text too); text dragged within or into the editor stays its own.
class EditorFileDrops final : public QObject {
public:
    explicit EditorFileDrops(Form1* window)
        : QObject(window)
        , window_(window) {}

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!holdsFiles(drag->mimeData()))
                return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!holdsFiles(drop->mimeData()))
                return false;
            window_->takeFileDrop(drop);
            return true;
        }
        default:
            return false;
        }
    }

private:
    Form1* window_;
};

} // namespace

void Form1::acceptFileDrops() {
    setAcceptDrops(true);
    auto* filter = new EditorFileDrops(this);
    Text1->installEventFilter(filter);
    Text1->viewport()->installEventFilter(filter);
}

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
    takeFileDrop(event);
}

void Form1::takeFileDrop(QDropEvent* event) {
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
    if (!askToSave(platform::mb::YesNoCancel))
        return;
    if (const platform::IoResult r = LoadDocument(path); !r)
        showFileFailure(FileAction::Read, path, r.reason);
}
