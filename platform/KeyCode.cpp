#include "platform/KeyCode.h"

#include <QKeyEvent>

namespace platform {

namespace {

bool altWithoutCtrl(const QKeyEvent& event) {
    const Qt::KeyboardModifiers held = event.modifiers();
    return (held & Qt::AltModifier) && !(held & Qt::ControlModifier);
}

} // namespace

int keyCode(const QKeyEvent& event) {
    if (altWithoutCtrl(event))
        return -1;
    switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Delete:
        return -1;
    default:
        break;
    }
    if ((event.modifiers() & Qt::ControlModifier) && event.key() >= Qt::Key_A &&
        event.key() <= Qt::Key_Z)
        return event.key() - Qt::Key_A + 1;
    const QString text = event.text();
    if (text.isEmpty())
        return -1;
    // Ctrl with a key other than a letter gives a character only when that is a control code
    // (Ctrl+[ is Escape); Ctrl+< and Ctrl+1 type nothing. Ctrl+Alt is AltGr, which types.
    const Qt::KeyboardModifiers held = event.modifiers();
    if ((held & Qt::ControlModifier) && !(held & Qt::AltModifier) && text.at(0).isPrint())
        return -1;
    return text.at(0).unicode();
}

bool typesNothingButHasText(const QKeyEvent& event) {
    const QString text = event.text();
    return altWithoutCtrl(event) && !text.isEmpty() && text.at(0).isPrint();
}

} // namespace platform
