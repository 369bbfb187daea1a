/*
 * Translates between the CR LF text that callers count in and the block structure of a
 * QTextDocument. Text going in passes through toWidgetText, and text coming out through
 * toModelText. Positions are converted by modelPosition and documentPosition, which rely on a
 * break being one position in the document and two in the model. The event handlers emit their
 * signals before handing the event to QPlainTextEdit, so listeners run while the text is still
 * unchanged. Copy, paste and drop use the same conversions as the selection methods.
 */
#include "platform/EditBox.h"

#include "platform/Clipboard.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace platform {

namespace {

// Characters the text document would take as block breaks or frame marks, and
// the noncharacters that stand in for them inside a block.
constexpr char16_t kLoneLf = 0xFDD2;
constexpr char16_t kLoneCr = 0xFDD3;
constexpr char16_t kParagraphSeparator = 0xFDD4;
constexpr char16_t kFrameBegin = 0xFDD5;
constexpr char16_t kFrameEnd = 0xFDD6;

int mouseButtonCode(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// The codes add up: Shift with Ctrl gives 3.
int shiftCode(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

} // namespace

int keyAsciiFor(const QKeyEvent& event) {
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
    // Handled here because the event's text for Delete can hold U+007F, which would otherwise be
    // reported as a typed character.
    case Qt::Key_Delete:
        return -1;
    default:
        break;
    }
    // Computed from the key rather than from the event's text: Ctrl+A gives 1, Ctrl+C 3 and Ctrl+Z
    // 26, with or without Shift.
    if ((event.modifiers() & Qt::ControlModifier) && event.key() >= Qt::Key_A &&
        event.key() <= Qt::Key_Z)
        return event.key() - Qt::Key_A + 1;
    // Only the first UTF-16 unit is reported, so a character beyond U+FFFF yields its high
    // surrogate.
    const QString text = event.text();
    return text.isEmpty() ? -1 : text.at(0).unicode();
}

EditBox::EditBox(QWidget* parent)
    : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::PreventContextMenu);
    viewport()->setMouseTracking(true); // moves are reported with no button held too
    connect(this, &QPlainTextEdit::textChanged, this, &EditBox::changed);
}

bool EditBox::holdsStandIn(QStringView text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= kLoneLf && c.unicode() <= kFrameEnd; });
}

QString EditBox::toWidgetText(const QString& modelText) {
    // One pass into a buffer of the input's size: the widget form is never longer.
    const qsizetype n = modelText.size();
    const QChar* in = modelText.constData();
    QString out(n, Qt::Uninitialized);
    QChar* d = out.data();
    qsizetype o = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i].unicode();
        switch (c) {
        case u'\r':
            // The pair is looked for before a lone CR is assumed, and the bound covers a CR at the
            // very end. "a\r\nb\rc" becomes a, "\n", b, U+FDD3, c: six units turn into five.
            if (i + 1 < n && in[i + 1] == u'\n') {
                d[o++] = u'\n';
                ++i;
            } else {
                d[o++] = QChar(kLoneCr);
            }
            break;
        case u'\n':
            d[o++] = QChar(kLoneLf);
            break;
        case 0x2029:
            d[o++] = QChar(kParagraphSeparator);
            break;
        case 0xFDD0:
            d[o++] = QChar(kFrameBegin);
            break;
        case 0xFDD1:
            d[o++] = QChar(kFrameEnd);
            break;
        default:
            d[o++] = in[i];
        }
    }
    // Each CR LF pair left one unit of the buffer unused at the end.
    out.truncate(o);
    return out;
}

// Expects breaks as U+2029, the form in which the document returns its text, so it is not an exact
// inverse of toWidgetText, which writes them as "\n".
QString EditBox::toModelText(const QString& widgetText) {
    // Each block break becomes two characters; everything else maps one to one.
    const qsizetype n = widgetText.size();
    const QChar* in = widgetText.constData();
    const qsizetype breaks = QStringView(widgetText).count(QChar(0x2029));
    QString out(n + breaks, Qt::Uninitialized);
    QChar* d = out.data();
    qsizetype o = 0;
    for (qsizetype i = 0; i < n; ++i) {
        switch (in[i].unicode()) {
        case 0x2029: // block break
            d[o++] = u'\r';
            d[o++] = u'\n';
            break;
        case kLoneLf:
            d[o++] = u'\n';
            break;
        case kLoneCr:
            d[o++] = u'\r';
            break;
        case kParagraphSeparator:
            d[o++] = QChar(0x2029);
            break;
        case kFrameBegin:
            d[o++] = QChar(0xFDD0);
            break;
        case kFrameEnd:
            d[o++] = QChar(0xFDD1);
            break;
        default:
            d[o++] = in[i];
        }
    }
    return out;
}

QString EditBox::text() const {
    // toRawText keeps no-break spaces and the U+2029 breaks, where toPlainText would turn them
    // into ordinary spaces and "\n".
    return toModelText(document()->toRawText());
}

void EditBox::setText(const QString& text) {
    QString widgetText = toWidgetText(text);
    // The document is built from "\n" block breaks; U+2029 never reaches it (see
    // toWidgetText).
    setPlainText(widgetText);
}

// Each break before the position adds one, and the block number counts those breaks. In "ab\r\ncd"
// the c is at document position 3 in block 1, so its model position is 4.
int EditBox::modelPosition(int docPos) const {
    return docPos + document()->findBlock(docPos).blockNumber();
}

// The reverse of modelPosition, with out-of-range input clamped to the text. In "ab\r\ncd", model
// position 3 lies between CR and LF; block 1 starts at 4, so block 0 is chosen and the result is
// its line end, 2.
int EditBox::documentPosition(int modelPos) const {
    const QTextDocument* doc = document();
    if (modelPos <= 0)
        return 0;
    // The block whose model start (position + block number) is the last one <=
    // modelPos.
    int lo = 0;
    int hi = doc->blockCount() - 1;
    while (lo < hi) {
        // Rounded up so that lo = mid always advances; with lo 0 and hi 1, rounding down would
        // give mid 0 and could loop forever.
        const int mid = lo + (hi - lo + 1) / 2;
        const QTextBlock b = doc->findBlockByNumber(mid);
        if (b.position() + mid <= modelPos)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(lo);
    const int lineEnd = block.position() + block.length() - 1; // before the block break
    return std::min(modelPos - lo, lineEnd);
}

int EditBox::selStart() const {
    return modelPosition(textCursor().selectionStart());
}

// Both ends are converted before subtracting, so that breaks inside the selection count two: all
// of "ab\r\ncd" gives 6, though the document spans 5.
int EditBox::selLength() const {
    const QTextCursor c = textCursor();
    return modelPosition(c.selectionEnd()) - modelPosition(c.selectionStart());
}

QString EditBox::selText() const {
    return toModelText(textCursor().selectedText());
}

// The first setPosition drops the old selection and sets the anchor, the second extends it, so the
// caret ends up at the end of the range. A negative length selects nothing.
void EditBox::selectModelRange(int start, int length) {
    QTextCursor c = textCursor();
    c.setPosition(documentPosition(start));
    c.setPosition(documentPosition(start + std::max(0, length)), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

// Collapses the selection, so a caller who wants a range sets the start first and the length
// afterwards.
void EditBox::setSelStart(int start) {
    selectModelRange(std::max(0, start), 0);
}

void EditBox::setSelLength(int length) {
    selectModelRange(selStart(), length);
}

void EditBox::setSelText(const QString& text) {
    // textCursor() returns a copy: the insertion changes the document at once, but the visible
    // caret follows only through setTextCursor.
    QTextCursor c = textCursor();
    c.insertText(toWidgetText(text));
    setTextCursor(c);
    ensureCursorVisible();
}

bool EditBox::canUndo() const {
    return document()->isUndoAvailable();
}

void EditBox::undoOnce() {
    document()->undo();
}

void EditBox::emptyUndoBuffer() {
    document()->clearUndoRedoStacks();
}

QString EditBox::fontName() const {
    return font().family();
}

void EditBox::setFontName(const QString& name) {
    QFont f = font();
    f.setFamily(name);
    setFont(f);
}

double EditBox::fontSize() const {
    return font().pointSizeF();
}

void EditBox::setFontSize(double points) {
    if (points <= 0)
        return;
    QFont f = font();
    f.setPointSizeF(points);
    setFont(f);
}

void EditBox::setColors(const QColor& background, const QColor& text) {
    QPalette p = palette();
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Text, text);
    setPalette(p);
}

void EditBox::keyPressEvent(QKeyEvent* event) {
    const int code = keyAsciiFor(*event);
    if (code >= 0)
        emit keyPressed(code);
    // With Shift held, the base class would insert U+2028 within the same block, and toModelText
    // would pass it on unconverted.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ShiftModifier)) {
        // A line break is always a CR LF, never the document's soft line separator.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                        event->text());
        QPlainTextEdit::keyPressEvent(&plain);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Text committed by an input method arrives here as a string, so keyPressed is raised once for
// each of its UTF-16 units, all before the insertion. Text still being composed raises none.
void EditBox::inputMethodEvent(QInputMethodEvent* event) {
    for (const QChar ch : event->commitString())
        emit keyPressed(ch.unicode());
    QPlainTextEdit::inputMethodEvent(event);
}

void EditBox::mousePressEvent(QMouseEvent* event) {
    const int button = mouseButtonCode(event->button());
    emit mouseDown(button, shiftCode(event->modifiers()), event->position().toPoint());
    // The right button stops here, so the base class does not touch the caret or the selection.
    if (button == 2) {
        event->accept();
        return;
    }
    QPlainTextEdit::mousePressEvent(event);
}

void EditBox::mouseMoveEvent(QMouseEvent* event) {
    // A move event has no single button of its own, so the held set is read and its codes are
    // added: left and right together give 3.
    const Qt::MouseButtons held = event->buttons();
    const int buttons = (held & Qt::LeftButton ? 1 : 0) | (held & Qt::RightButton ? 2 : 0) |
                        (held & Qt::MiddleButton ? 4 : 0);
    emit mouseMoved(buttons, shiftCode(event->modifiers()), event->position().toPoint());
    QPlainTextEdit::mouseMoveEvent(event);
}

void EditBox::contextMenuEvent(QContextMenuEvent* event) {
    // The window shows menus of its own on a right click; the box's built-in one
    // never opens.
    event->accept();
}

QMimeData* EditBox::createMimeDataFromSelection() const {
    auto* mime = new QMimeData; // ownership passes to the caller (Qt's clipboard or drag)
    mime->setText(modelToClipboard(selText()));
    return mime;
}

bool EditBox::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText();
}

// Going through setSelText gives pasted or dropped text the same conversion of breaks and reserved
// characters as any other insertion.
void EditBox::insertFromMimeData(const QMimeData* source) {
    if (source->hasText())
        setSelText(clipboardToModel(source->text()));
}

} // namespace platform
