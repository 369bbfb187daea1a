/*
 * Presents the edit box to assistive technologies as editable, multi-line text through Qt's
 * accessibility interfaces. The factory wraps an EditBox in an adapter that keeps no text or caret
 * of its own and asks the box at each call. Offsets that come in are turned into the box's
 * positions, and positions that go out are turned back into offsets. Words and characters are
 * found in the text of a single line, and the pieces before and after an offset are found by
 * asking again just outside the current one. Edits first set the selection or the caret, then have
 * the box replace the selection.
 */
#include "editbox/EditBoxAccessible.h"

#include "editbox/EditBox.h"

#include <algorithm>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <utility>

namespace editbox {

namespace {

// The piece of `line` (a character or a word) around position `at`: its start, and its end or
// -1 when no boundary follows.
std::pair<int, int> pieceAround(QTextBoundaryFinder::BoundaryType kind, const QString& line,
                                int at) {
    QTextBoundaryFinder finder(kind, line);
    finder.setPosition(at);
    // A position on a boundary starts its piece rather than ending the one before: in "ab cd",
    // position 1 gives 0 to 2, and position 2 gives the space, 2 to 3.
    const int start = finder.isAtBoundary() ? at : int(finder.toPreviousBoundary());
    finder.setPosition(at);
    const int end = int(finder.toNextBoundary());
    // A search back that finds no boundary gives -1, which becomes 0; an end of -1 is left for the
    // caller to interpret.
    return {std::max(start, 0), end};
}

// Offsets count characters, a surrogate pair as one; a QString counts UTF-16 units. The units
// in the first `characters` characters of `text`, and the characters in its first `units`.
int unitsInto(const QString& text, int characters) {
    // In "a😀b", 2 characters are 1 + 2 = 3 units. A lone surrogate counts as one character, and a
    // count past the end stops at the text's size.
    int units = 0;
    for (int n = 0; n < characters && units < text.size(); ++n)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                         text.at(units + 1).isLowSurrogate()
                     ? 2
                     : 1;
    return units;
}

int charactersIn(const QString& text, int units) {
    // The low half of a pair adds nothing, so in "a😀b" both 2 and 3 units give 2 characters.
    int characters = 0;
    for (int i = 0; i < units && i < text.size(); ++i)
        characters += !(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate());
    return characters;
}

class EditBoxAccessibleInterface : public QAccessibleWidget,
                                   public QAccessibleTextInterface,
                                   public QAccessibleEditableTextInterface {
public:
    explicit EditBoxAccessibleInterface(EditBox* box)
        : QAccessibleWidget(box, QAccessible::EditableText) {}

    // The cast holds because the constructor takes nothing but an EditBox.
    EditBox* box() const { return static_cast<EditBox*>(widget()); }

    // Each interface is a separate base at its own address, so the pointer must be cast to that
    // base before it becomes a void*; a plain `this` would point to the wrong one.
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
        if (box()->keysLent())
            s.focused = false; // the window that has its keys reports the focus
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            // The caret's line: the whole text of a big page would be copied at every ask.
            const int pos = box()->cursorPosition();
            return box()->accessibleText(box()->accessibleOffset(box()->lineStartOf(pos)),
                                         box()->accessibleOffset(box()->lineEndOf(pos)));
        }
        return QAccessibleWidget::text(t);
    }

    // Offsets here count the characters of the text as shown (one for each line break, one for
    // each surrogate pair), as AT-SPI does; the box's positions count UTF-16 units, a CR LF as
    // two.
    int offsetOf(qsizetype pos) const { return box()->accessibleOffset(pos); }
    int positionOf(int offset) const { return int(box()->positionOfAccessible(offset)); }
    static QString fromShown(const QString& text) {
        QString out = text;
        // CR LF must shrink to LF before lone CRs are replaced, or each CR LF would become two
        // breaks. "a\r\nb\rc" becomes "a\nb\nc", then "a\r\nb\r\nc".
        out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        out.replace(u'\r', u'\n');
        out.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        return out;
    }

    // ---- QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // Index 0 is the only selection there is; for another index, or with nothing selected,
        // both offsets stay 0.
        if (selectionIndex != 0 || box()->selLength() == 0)
            return;
        *startOffset = offsetOf(box()->selStart());
        *endOffset = offsetOf(box()->selStart() + box()->selLength());
    }
    int selectionCount() const override { return box()->selLength() > 0 ? 1 : 0; }
    // The box holds one selection, so an added one takes the place of the current one.
    void addSelection(int startOffset, int endOffset) override {
        box()->setSelection(positionOf(startOffset), positionOf(endOffset));
    }
    void removeSelection(int) override { box()->setCursorPosition(box()->cursorPosition()); }
    void setSelection(int, int startOffset, int endOffset) override {
        box()->setSelection(positionOf(startOffset), positionOf(endOffset));
    }
    int cursorPosition() const override { return offsetOf(box()->cursorPosition()); }
    void setCursorPosition(int position) override {
        box()->setCursorPosition(positionOf(position));
    }
    // No conversion here: accessibleText() already takes offsets in the text as shown.
    QString text(int startOffset, int endOffset) const override {
        return box()->accessibleText(startOffset, endOffset);
    }
    int characterCount() const override { return box()->accessibleCount(); }
    QRect characterRect(int offset) const override {
        // The box answers in viewport coordinates, while Qt's accessibility interfaces use screen
        // coordinates.
        const QRect r = box()->characterRect(positionOf(offset));
        return QRect(box()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        // The character under the point, whichever half of it.
        return offsetOf(box()->characterAt(box()->viewport()->mapFromGlobal(point)));
    }
    // The range is selected, so the caret and the previous selection change too.
    void scrollToSubstring(int startIndex, int endIndex) override {
        box()->setSelection(positionOf(startIndex), positionOf(endIndex));
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return QString();
    }

    // Looked up on the line that holds the offset only, never over the whole text.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override {
        const int count = characterCount();
        // An offset equal to the count is valid: it is the place after the last character.
        offset = std::clamp(offset, 0, count);
        const int pos = positionOf(offset);
        const int lineStart = offsetOf(box()->lineStartOf(pos));
        const int lineEnd = offsetOf(box()->lineEndOf(pos));
        // A line break is one offset. "ab\r\ncd" has 5: the first line ends at 2 and the next
        // starts at 3, while the last line ends at 5 with no break to add.
        const int next = lineEnd + 1 <= count ? lineEnd + 1 : count; // with its line break
        switch (type) {
        case QAccessible::NoBoundary:
            *startOffset = 0;
            *endOffset = count;
            break;
        // Paragraphs and sentences are answered as whole lines.
        case QAccessible::LineBoundary:
        case QAccessible::ParagraphBoundary:
        case QAccessible::SentenceBoundary:
            *startOffset = lineStart;
            *endOffset = next;
            break;
        // At the line's end no boundary follows, so the piece is the line break, one offset long,
        // or empty at the end of the text.
        case QAccessible::CharBoundary: { // one user-perceived character
            const QString line = box()->accessibleText(lineStart, lineEnd);
            // The finder works in units, so the offset is converted on the way in and the
            // boundaries on the way out. With "😀b" on a line starting at 10, offset 11 goes in as
            // unit 2, and boundaries 2 and 3 come back as 11 and 12.
            const auto [start, end] = pieceAround(QTextBoundaryFinder::Grapheme, line,
                                                  unitsInto(line, offset - lineStart));
            *startOffset = lineStart + charactersIn(line, start);
            *endOffset =
                end < 0 ? std::min(count, offset + 1) : lineStart + charactersIn(line, end);
            break;
        }
        // Spaces between words are pieces too. The last piece stops at the line's end, without the
        // break.
        case QAccessible::WordBoundary: {
            const QString line = box()->accessibleText(lineStart, lineEnd);
            const auto [start, end] =
                pieceAround(QTextBoundaryFinder::Word, line, unitsInto(line, offset - lineStart));
            *startOffset = lineStart + charactersIn(line, start);
            *endOffset = lineStart + charactersIn(line, end < 0 ? int(line.size()) : end);
            break;
        }
        }
        return text(*startOffset, *endOffset);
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
        // The character just before this piece belongs to the previous one. For words in "ab cd",
        // offset 4 gives 3 to 5, and asking at 2 gives the space.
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
        // The end is exclusive, so it is already the first offset of the next piece.
        return textAtOffset(end, type, startOffset, endOffset);
    }

    // ---- QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override {
        box()->setSelection(positionOf(startOffset), positionOf(endOffset));
        box()->setSelText(QString());
    }
    void insertText(int offset, const QString& text) override {
        // setSelText() puts the text where the selection is, so the caret has to be moved first.
        box()->setCursorPosition(positionOf(offset));
        box()->setSelText(fromShown(text));
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        box()->setSelection(positionOf(startOffset), positionOf(endOffset));
        // One replacement raises changed() once, where a deletion followed by an insertion would
        // raise it twice.
        box()->setSelText(fromShown(text));
    }
};

} // namespace

// The class name is ignored and the object's type decides; null tells Qt that this factory does
// not handle the object.
QAccessibleInterface* editBoxAccessible(const QString&, QObject* object) {
    if (auto* box = qobject_cast<EditBox*>(object))
        return new EditBoxAccessibleInterface(box); // owned by Qt's accessibility cache
    return nullptr;
}

} // namespace editbox
