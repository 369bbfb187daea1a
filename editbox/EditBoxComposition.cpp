// The edit box's side of input methods: the text being composed, shown at the caret, and
// what the input method is told and asked.
#include "editbox/EditBox.h"

#include "editbox/EditBoxLayout.h"
#include "editbox/InputMethod.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>

#include <algorithm>

namespace editbox {

namespace {

// How much of the caret's line the input method sees around the caret.
constexpr qsizetype kImWindow = 512;

// Qt's input method, as the edit box speaks to it.
class SystemInputMethod final : public InputMethod {
public:
    void commit() override {
        if (QInputMethod* const im = QGuiApplication::inputMethod())
            im->commit();
    }
    void reset() override {
        if (QInputMethod* const im = QGuiApplication::inputMethod())
            im->reset();
    }
    void click(int offset) override {
        if (QInputMethod* const im = QGuiApplication::inputMethod())
            im->invokeAction(QInputMethod::Click, offset);
    }
};

} // namespace

InputMethod& systemInputMethod() {
    static SystemInputMethod system;
    return system;
}

void EditBox::showPreedit() {
    const qsizetype line = store().lineOf(model_.caret());
    const qsizetype before = layout_->totalRows();
    layout_->setPreedit(line, model_.caret() - store().lineStart(line), preedit_);
    if (layout_->totalRows() != before)
        syncScrollBar();
    viewport()->update();
}

void EditBox::commitPreedit() {
    if (preedit_.isEmpty())
        return;
    // The box never types the composition itself: the input method sends it, at once or later,
    // and what it keeps for itself it may send when the focus comes back. It speaks to the
    // widget with the focus alone.
    if (hasFocus()) {
        inputMethod_->commit();
        // Some send their text only when told that the composition is over (fcitx5 does).
        if (!preedit_.isEmpty())
            inputMethod_->reset();
    }
    dropPreedit();
}

void EditBox::dropPreedit() {
    if (preedit_.isEmpty() && !layout_->hasPreedit())
        return;
    preedit_.clear();
    showPreedit();
    updateMicroFocus();
}

// ---- input methods -------------------------------------------------------------------------

void EditBox::inputMethodEvent(QInputMethodEvent* event) {
    event->accept();
    if (ignoringInput_)
        return;
    preedit_.clear();
    if (layout_->hasPreedit())
        layout_->setPreedit(0, 0, QString());
    const QString commit = event->commitString();
    if (!commit.isEmpty())
        emit textCommitted(commit);
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        qsizetype pos = selFrom();
        qsizetype length = selTo() - selFrom();
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            pos = std::clamp<qsizetype>(model_.caret() + event->replacementStart(), 0,
                                        store().size());
            length = event->replacementLength();
        }
        replaceRange(pos, length, commit, EditKind::Typing);
    }
    preedit_ = event->preeditString();
    preeditCursor_ = int(preedit_.size());
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor)
            preeditCursor_ = std::clamp(a.start, 0, int(preedit_.size()));
    }
    showPreedit();
    if (!preedit_.isEmpty())
        ensureCaretVisible();
    updateMicroFocus();
}

QVariant EditBox::inputMethodQuery(Qt::InputMethodQuery query) const {
    const qsizetype line = store().lineOf(model_.caret());
    const qsizetype lineStart = store().lineStart(line);
    const qsizetype column = model_.caret() - lineStart;
    // The input method sees a stretch of the caret's line around the caret.
    const qsizetype from = lineStart + std::max<qsizetype>(0, column - kImWindow);
    const qsizetype to = lineStart + std::min(store().lineLength(line), column + kImWindow);
    const QPoint offset = viewport()->pos();
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled();
    case Qt::ImHints:
        return int(inputMethodHints() | Qt::ImhMultiLine);
    case Qt::ImCursorRectangle:
        return (preedit_.isEmpty() ? cursorRect() : composedCursorRect()).translated(offset);
    case Qt::ImAnchorRectangle: {
        QRect r = characterRect(int(model_.anchor()));
        r.setWidth(1);
        return r.translated(offset);
    }
    case Qt::ImFont:
        return layout_->font();
    case Qt::ImSurroundingText:
        return store().mid(from, to - from);
    case Qt::ImCursorPosition:
        return int(model_.caret() - from);
    case Qt::ImAnchorPosition:
        return int(
            (model_.anchor() >= from && model_.anchor() <= to ? model_.anchor() : model_.caret()) -
            from);
    case Qt::ImCurrentSelection:
        return selText();
    case Qt::ImAbsolutePosition:
        return int(model_.caret());
    case Qt::ImTextBeforeCursor:
        return store().mid(from, model_.caret() - from);
    case Qt::ImTextAfterCursor:
        return store().mid(model_.caret(), to - model_.caret());
    case Qt::ImReadOnly:
        return false;
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

} // namespace editbox
