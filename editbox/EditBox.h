#pragma once

#include "editbox/EditBoxLayout.h"
#include "editbox/EditModel.h"
#include "editbox/MarkupLexer.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QTextCursor>

#include <memory>
#include <optional>
#include <vector>

class QTextLayout;

namespace editbox {

class Clipboard;
class InputMethod;
class MarkupHighlighter;

// The editor box. It speaks the model the editor's commands count with: the
// text has CR LF line breaks, a lone CR or LF inside a line is kept as it is
// (and shown as a box), and positions and lengths count characters of that
// text (a CR LF counts two). Every character survives a load and a save
// unchanged. Lines wrap at the box's width; only what is shown is laid out.
class EditBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The sizes of the store's chunks and the layout's pieces; tests make them small.
    struct Sizes {
        qsizetype chunk = TextStore::kDefaultChunk;
        qsizetype piece = EditBoxLayout::kDefaultPiece;
    };
    explicit EditBox(QWidget* parent = nullptr);
    explicit EditBox(const Sizes& sizes, QWidget* parent = nullptr);
    ~EditBox() override;

    // The clipboard the box copies to and pastes from; none by default. The owner keeps it
    // alive as long as the box.
    void setClipboard(Clipboard* clipboard);
    // The input method the box asks to commit or end a composition; the system's by default
    // (and again with null). The owner keeps it alive as long as the box.
    void setInputMethod(InputMethod* inputMethod);

    QString text() const;
    void setText(const QString& text);
    // The text, caret and selection, to read (a search reads the text's chunks in place).
    const EditModel& model() const { return model_; }
    // The same for a text whose line breaks are known: `breaks` holds where each of its CR LFs
    // starts, in order. They are let go once the box holds them.
    void setText(const QString& text, std::vector<quint32>&& breaks);
    // The text as the box holds it, for a reader that takes it a chunk at a time.
    const TextStore& textStore() const { return model_.store(); }

    int selStart() const;
    int selLength() const;
    QString selText() const;
    void setSelStart(int start);
    void setSelLength(int length);
    // Replaces the selection, leaves the caret after the new text and raises
    // changed().
    void setSelText(const QString& text);

    // The editor's undo record: whether an edit can be taken back, take it back,
    // forget it. Taking back an undo restores what it took back.
    bool canUndo() const;
    void undoOnce();
    void emptyUndoBuffer();

    QString fontName() const;
    void setFontName(const QString& name);
    double fontSize() const;
    void setFontSize(double points);
    void setColors(const QColor& background, const QColor& text);

    // The markup in colours (off by default): tags, attributes, values, comments, references,
    // the doctype, and scripts and styles, in the palette's colours; other text in the text
    // colour. Only the drawing changes: the text, what it gives out and how it wraps do not.
    void setMarkupColoured(bool on);
    bool markupColoured() const { return markup_ != nullptr; }
    void setMarkupPalette(const MarkupPalette& palette);
    // Line numbers in a gutter at the box's left (off by default), one on the first row of
    // each line, as wide as the largest number needs; a click there puts the caret at the
    // line's start, a drag selects whole lines. The text and its rows start right of it.
    void setLineNumbers(bool on);
    bool lineNumbers() const { return lineNumbers_; }
    int gutterWidth() const { return gutter_; }

    // What a plain edit box offers besides.
    void selectAll();
    void copy();
    void cut();
    void paste();
    void moveCursor(QTextCursor::MoveOperation operation,
                    QTextCursor::MoveMode mode = QTextCursor::MoveAnchor);
    // The caret's rectangle in viewport coordinates.
    QRect cursorRect() const;

    // While another window takes the box's keys (a popup that does not take the focus), the
    // box does not tell assistive technologies that it has the focus.
    void setKeysLent(bool lent);
    bool keysLent() const { return keysLent_; }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // For tests and benchmarks: the columns where the rows of a line start (the line is
    // laid out whole), how many pieces of lines were laid out since the last reset, and the
    // size of those pieces.
    std::vector<qsizetype> rowStarts(int line);
    int layoutsMade() const;
    void resetLayoutsMade();
    qsizetype pieceSize() const;
    // For tests: the kinds of the line's columns as the box colours them; none while the
    // markup is not coloured.
    std::vector<MarkupSpan> markupSpans(int line);

    // For the accessibility interface, which sees the text as shown: one character for each
    // line break, lone CR, LF and separators as the boxes shown for them. Offsets there and
    // positions in the text map to each other.
    int accessibleCount() const;
    int accessibleOffset(qsizetype pos) const;
    qsizetype positionOfAccessible(int offset) const;
    QString accessibleText(int start, int end) const;

    // Positions in the text: its length, a stretch of it, and the edges of lines.
    int characterCount() const;
    QString textRange(int start, int end) const;
    int cursorPosition() const { return int(model_.caret()); }
    void setCursorPosition(int position);
    void setSelection(int start, int end);
    int lineStartOf(int position) const;
    int lineEndOf(int position) const;
    QRect characterRect(int position) const; // viewport coordinates
    // The caret position nearest a point, and the character under it.
    int positionAt(QPoint viewportPoint) const;
    int characterAt(QPoint viewportPoint) const;

signals:
    // The text changed at `pos`: `removed` characters went and `inserted` came (all of it when
    // the whole text is set). Just before changed().
    void edited(qsizetype pos, qsizetype removed, const QString& inserted);
    // The text changed, for whatever reason.
    void changed();
    // A key pressed, before the box acts on it (before its character goes in).
    void keyPressed(const QKeyEvent& event);
    // Text from an input method, before it goes in.
    void textCommitted(const QString& text);
    // Mouse button pressed: 1 left, 2 right, 4 middle; shift state 1 Shift, 2
    // Ctrl, 4 Alt.
    void mouseDown(int button, int shift, QPoint pos);
    void mouseMoved(int button, int shift, QPoint pos);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool keysLent_ = false;
    enum class Move {
        Left,
        Right,
        WordLeft,
        WordRight,
        Up,
        Down,
        RowStart,
        RowEnd,
        LineStart,
        LineEnd,
        DocStart,
        DocEnd,
        PageUp,
        PageDown
    };
    struct Place {
        qsizetype line = 0;
        qsizetype row = 0;
    };

    const TextStore& store() const { return model_.store(); }
    // What a new text makes of the box: its old text (for assistive technologies, when they
    // listen) and size were as given.
    void textSet(const QString& old, qsizetype oldSize, const QString& text);
    // A composition of the old text goes when a new text is set.
    void dropPreeditOfOldText();
    qsizetype selFrom() const { return model_.selFrom(); }
    qsizetype selTo() const { return model_.selTo(); }
    void replaceRange(qsizetype pos, qsizetype length, const QString& text, EditKind kind);
    void replaceSelection(const QString& text, EditKind kind);
    void applied(const std::optional<Change>& change);
    void showPreedit();
    void selectRange(qsizetype anchor, qsizetype caret);
    void extendSelectionTo(QPoint point);
    void autoScrollStep();
    void startDrag();
    // Before the caret moves or the text changes: the input method is asked for the text
    // being composed, and only what it sends goes in; what it keeps, the box no longer shows.
    void commitPreedit();
    void dropPreedit();
    QRect composedCursorRect() const;
    // How many characters into the text being composed a point is; -1 when not on it.
    int composedOffsetAt(QPoint viewportPoint) const;
    void setCaret(qsizetype pos, bool extend, bool atRowEnd = false);
    void moveCaret(Move move, bool extend);
    Place caretPlace() const;
    Place topPlace() const { return {topLine_, topRow_}; }
    Place advance(Place place, qsizetype rows) const;
    qsizetype globalRow(Place place) const;
    qreal caretX() const;
    qsizetype positionInRow(Place place, qreal x, bool onCharacter = false) const;
    int pointToPosition(QPoint point, bool onCharacter) const;
    int visibleRows() const;
    qreal rowHeightOf(Place place) const;
    qreal rowY(Place place) const; // the row's top in the viewport
    void ensureCaretVisible();
    void scrollTo(Place top);
    void syncScrollBar();
    void clampTop();
    void caretMoved(bool redraw = true);
    void restartBlink();
    void publishSelection();
    void rowGeometryChanged();
    void insertTyped(const QString& text);
    int textLeft() const; // where the text starts in the viewport
    void fitTextWidth();
    void updateGutter();
    void pressInGutter(QPoint point, bool extend);
    void notifyAccessibility(qsizetype pos, const QString& removed, const QString& inserted);

    EditModel model_;
    std::unique_ptr<EditBoxLayout> layout_;
    Clipboard* clipboard_ = nullptr;
    InputMethod* inputMethod_;
    qreal preferredX_ = -1;
    qsizetype topLine_ = 0;
    qsizetype topRow_ = 0;
    bool syncing_ = false;
    QString preedit_;
    int preeditCursor_ = 0;
    bool ignoringInput_ = false; // what the input method sends now is for text that is gone
    QBasicTimer blink_;
    bool caretShown_ = true;
    bool selecting_ = false;
    bool atRowEnd_ = false;    // the caret ends a wrapped row (End), not starts the next
    bool pinnedToEnd_ = false; // the scroll bar's thumb was taken to the end
    // What a drag selection grows by: characters, or words or lines after a double or
    // triple click, holding the first word or line [unitFrom_, unitTo_).
    enum class Unit { Character, Word, Line };
    Unit unit_ = Unit::Character;
    qsizetype unitFrom_ = 0;
    qsizetype unitTo_ = 0;
    QElapsedTimer lastDoubleClick_;
    QPoint doubleClickPoint_;
    QBasicTimer autoScroll_;
    QPoint dragPoint_;
    // Pressed on the selection: a drag of the text may start.
    bool maybeDrag_ = false;
    QPoint dragStart_;
    bool droppedHere_ = false;
    qsizetype dropCaret_ = -1;                  // where dragged text would go in
    std::unique_ptr<MarkupHighlighter> markup_; // while the markup is coloured
    MarkupPalette markupPalette_ = MarkupPalette::forWhite();
    std::vector<MarkupSpan> rowSpans_;
    bool lineNumbers_ = false;
    int gutter_ = 0; // the gutter's width; 0 without line numbers
    // Pressed in the gutter: a drag selects lines once it has moved that far.
    std::optional<QPoint> gutterPress_;
    bool arrowCursor_ = false;
};

} // namespace editbox
