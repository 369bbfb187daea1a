#include "editbox/EditBoxAccessible.h"

#include "editbox/EditBox.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

namespace editbox {

namespace {

class EditBoxAccessibleInterface : public QAccessibleWidget,
                                   public QAccessibleTextInterface,
                                   public QAccessibleEditableTextInterface {
public:
    explicit EditBoxAccessibleInterface(EditBox* box)
        : QAccessibleWidget(box, QAccessible::EditableText) {}

    EditBox* box() const { return static_cast<EditBox*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            // The caret's line: the whole text of a big page would be copied at every ask.
            const int pos = box()->cursorPosition();
            const int start = box()->lineStartOf(pos);
            return box()->textRange(start, box()->lineEndOf(pos));
        }
        return QAccessibleWidget::text(t);
    }

    // ---- QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || box()->selLength() == 0)
            return;
        *startOffset = box()->selStart();
        *endOffset = box()->selStart() + box()->selLength();
    }
    int selectionCount() const override { return box()->selLength() > 0 ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        box()->setSelection(startOffset, endOffset);
    }
    void removeSelection(int) override { box()->setCursorPosition(box()->cursorPosition()); }
    void setSelection(int, int startOffset, int endOffset) override {
        box()->setSelection(startOffset, endOffset);
    }
    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override {
        return box()->textRange(startOffset, endOffset);
    }
    int characterCount() const override { return box()->characterCount(); }
    QRect characterRect(int offset) const override {
        const QRect r = box()->characterRect(offset);
        return QRect(box()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return box()->positionAt(box()->viewport()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        box()->setSelection(startIndex, endIndex);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return QString();
    }

    // Looked up on the line that holds the offset only, never over the whole text.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        const int count = characterCount();
        offset = std::clamp(offset, 0, count);
        const int lineStart = box()->lineStartOf(offset);
        const int lineEnd = box()->lineEndOf(offset);
        const int next = lineEnd + 2 <= count ? lineEnd + 2 : count; // with its CR LF
        switch (type) {
        case QAccessible::NoBoundary:
            *startOffset = 0;
            *endOffset = count;
            break;
        case QAccessible::LineBoundary:
        case QAccessible::ParagraphBoundary:
        case QAccessible::SentenceBoundary:
            *startOffset = lineStart;
            *endOffset = next;
            break;
        case QAccessible::CharBoundary:
            *startOffset = offset;
            *endOffset = std::min(count, offset + 1);
            break;
        case QAccessible::WordBoundary: {
            const QString line = box()->textRange(lineStart, lineEnd);
            QTextBoundaryFinder finder(QTextBoundaryFinder::Word, line);
            const int at = std::min(offset - lineStart, int(line.size()));
            finder.setPosition(at);
            int start = finder.isAtBoundary() ? at : int(finder.toPreviousBoundary());
            finder.setPosition(at);
            int end = int(finder.toNextBoundary());
            if (start < 0)
                start = 0;
            if (end < 0)
                end = int(line.size());
            *startOffset = lineStart + start;
            *endOffset = lineStart + end;
            break;
        }
        }
        return box()->textRange(*startOffset, *endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override {
        int start = 0;
        int end = 0;
        textAtOffset(offset, type, &start, &end);
        if (start <= 0) {
            *startOffset = *endOffset = 0;
            return QString();
        }
        return textAtOffset(start - 1, type, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override {
        int start = 0;
        int end = 0;
        textAtOffset(offset, type, &start, &end);
        if (end >= characterCount()) {
            *startOffset = *endOffset = characterCount();
            return QString();
        }
        return textAtOffset(end, type, startOffset, endOffset);
    }

    // ---- QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override {
        box()->setSelection(startOffset, endOffset);
        box()->setSelText(QString());
    }
    void insertText(int offset, const QString& text) override {
        box()->setCursorPosition(offset);
        box()->setSelText(text);
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        box()->setSelection(startOffset, endOffset);
        box()->setSelText(text);
    }
};

} // namespace

QAccessibleInterface* editBoxAccessible(const QString&, QObject* object) {
    if (auto* box = qobject_cast<EditBox*>(object))
        return new EditBoxAccessibleInterface(box); // owned by Qt's accessibility cache
    return nullptr;
}

} // namespace editbox
