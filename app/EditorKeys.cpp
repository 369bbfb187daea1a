/*
 * Filters the key presses sent to one editor and swallows those that
 * platform::typesNothingButHasText picks out.
 */
#include "app/EditorKeys.h"

#include "platform/KeyCode.h"

#include <QKeyEvent>
#include <QWidget>

EditorKeys::EditorKeys(QWidget& editor)
    : QObject(&editor)
    , editor_(&editor) {
    editor.installEventFilter(this);
}

bool EditorKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || watched != editor_)
        return QObject::eventFilter(watched, event);
    if (platform::typesNothingButHasText(*static_cast<QKeyEvent*>(event))) {
        // Returning true stops delivery here, so the editor never sees this press.
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
