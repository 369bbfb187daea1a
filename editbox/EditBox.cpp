/*
 * An edit box widget for plain text: keys, mouse, drops and the clipboard change a text model,
 * whose wrapped rows are laid out, scrolled and painted here. Edits reach the model through
 * replaceRange or undoOnce, and applied() then brings the layout, colours, gutter, accessibility,
 * signals and view up to date. Positions are UTF-16 offsets into the whole text, a CR LF counting
 * two; a Place is a line and a wrapped row within it. Row counts are partly estimates until rows
 * are laid out, so painting may correct the scroll bar. Text being composed by an input method
 * stays out of the model until it is committed.
 */
#include "editbox/EditBox.h"

#include "editbox/Clipboard.h"
#include "editbox/EditBoxAccessible.h"
#include "editbox/EditBoxLayout.h"
#include "editbox/InputMethod.h"
#include "editbox/MarkupHighlighter.h"
#include "editbox/RowPainter.h"

#include <QAccessible>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace editbox {

namespace {

// Room between the box's edge and the text.
constexpr int kMarginX = 4;
constexpr int kMarginY = 2;
// How often the text scrolls while a drag selection is held past an edge.
constexpr int kAutoScrollMs = 50;

// The same bits that mouseMoveEvent adds up for the buttons held, where left and middle together
// give 5. A button other than these three gives 0.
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

// The modifiers add up: Ctrl with Shift gives 3, and all three give 7.
int shiftCode(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

// A stretch of the text as accessibility sees it: each CR LF one LF, the rest as shown.
QString shownWithBreaks(const QString& text) {
    // Only the pair CR LF splits the text. A lone CR or LF stays inside its piece, and shownText
    // decides how it appears.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += u'\n';
        out += shownText(lines[i]);
    }
    return out;
}

// Decides whether a key's text may go into the document. Escape and Ctrl with a letter carry
// control characters and are refused here; Tab and Return carry them too, so keyPressEvent handles
// those two before it asks.
bool isTypable(const QString& text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

// ---- construction and the text ------------------------------------------------------------

EditBox::EditBox(QWidget* parent)
    : EditBox(Sizes(), parent) {}

EditBox::EditBox(const Sizes& sizes, QWidget* parent)
    : QAbstractScrollArea(parent)
    , model_(sizes.chunk)
    , layout_(std::make_unique<EditBoxLayout>(model_.store(), sizes.piece))
    , inputMethod_(&systemInputMethod()) {
    // The accessibility factory belongs to the whole process. A static that is initialised once
    // installs it with the first box and not again for each later one.
    static const bool accessible = [] {
        QAccessible::installFactory(editBoxAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    // A bar that came and went would change the viewport's width, and with it the wrapping and the
    // row count that decide whether a bar is needed. No horizontal bar is needed because the text
    // wraps to the width.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true); // moves are reported with no button held too
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    verticalScrollBar()->setSingleStep(1);
    layout_->setFont(font());
    layout_->setWidth(viewport()->width() - 2 * kMarginX);
    syncScrollBar();
}

// Defined here because unique_ptr needs the complete types of the layout and the highlighter to
// delete them.
EditBox::~EditBox() = default;

// Null is allowed: copy, cut, paste and the middle button's paste then leave the text alone. Only
// the pointer is kept, so the owner must keep the object alive for as long as the box can use it.
void EditBox::setClipboard(Clipboard* clipboard) {
    clipboard_ = clipboard;
}

// Null goes back to the system's input method, so the calls through the pointer need no check.
void EditBox::setInputMethod(InputMethod* inputMethod) {
    inputMethod_ = inputMethod ? inputMethod : &systemInputMethod();
}

QString EditBox::text() const {
    return model_.text();
}

// The old text is copied only when accessibility is active, since the copy is large for a large
// document. Its size is wanted in either case for the edited signal, and both must be read before
// the model takes the new text.
void EditBox::setText(const QString& text) {
    const QString old = QAccessible::isActive() ? model_.text() : QString();
    const qsizetype oldSize = model_.size();
    dropPreeditOfOldText();
    model_.setText(text);
    textSet(old, oldSize, text);
}

// For a text whose CR LF starts are known already, as ReadDocument holds them. The caller's vector
// is empty afterwards: assigning a fresh one gives its memory back, where clear() would keep the
// capacity.
void EditBox::setText(const QString& text, std::vector<quint32>&& breaks) {
    const QString old = QAccessible::isActive() ? model_.text() : QString();
    const qsizetype oldSize = model_.size();
    dropPreeditOfOldText();
    model_.setText(text, breaks);
    breaks = std::vector<quint32>(); // before the layout's own per-line counts are made
    textSet(old, oldSize, text);
}

void EditBox::dropPreeditOfOldText() {
    if (preedit_.isEmpty())
        return;
    // The text being composed belongs to the old text: it goes, and so does whatever the
    // input method sends for it as it ends.
    dropPreedit();
    if (hasFocus()) {
        // The earlier value is put back rather than false, so that a reset inside a stretch that
        // already ignores input does not end that stretch early.
        const bool ignoring = std::exchange(ignoringInput_, true);
        inputMethod_->reset();
        ignoringInput_ = ignoring;
    }
}

// Finishes both forms of setText. The layout and the colours forget the old text before anything
// asks for rows, the view returns to the top, and the change is reported as one replacement of
// oldSize characters at position 0. The signals go out last, so that a slot finds the box already
// in step with its new text.
void EditBox::textSet(const QString& old, qsizetype oldSize, const QString& text) {
    layout_->reset();
    if (markup_)
        markup_->reset();
    if (lineNumbers_)
        updateGutter();
    preferredX_ = -1;
    atRowEnd_ = false;
    pinnedToEnd_ = false;
    topLine_ = topRow_ = 0;
    syncScrollBar();
    viewport()->update();
    updateMicroFocus();
    notifyAccessibility(0, old, QAccessible::isActive() ? text : QString());
    emit edited(0, oldSize, text);
    emit changed();
}

int EditBox::selStart() const {
    return int(selFrom());
}

int EditBox::selLength() const {
    return int(selTo() - selFrom());
}

QString EditBox::selText() const {
    return model_.selectedText();
}

// Leaves a bare caret at the start, so a caller that wants a range sets the start first and the
// length after it. A negative start counts as 0.
void EditBox::setSelStart(int start) {
    model_.setCaret(std::max(0, start), false);
    preferredX_ = -1;
    ensureCaretVisible();
    caretMoved();
}

// Keeps the lower end of the present selection as the anchor and puts the caret at the upper end.
// A negative length counts as 0 and leaves only a caret.
void EditBox::setSelLength(int length) {
    const qsizetype start = selFrom();
    model_.select(start, start + std::max(0, length));
    preferredX_ = -1;
    ensureCaretVisible();
    caretMoved();
}

void EditBox::setSelText(const QString& text) {
    replaceSelection(text, EditKind::Other);
}

void EditBox::replaceSelection(const QString& text, EditKind kind) {
    replaceRange(selFrom(), selTo() - selFrom(), text, kind);
}

// Typing, deleting, pasting and dropping all end here. The range is in positions of the model's
// text, which never counts the composed text, so the caller need not allow for it.
void EditBox::replaceRange(qsizetype pos, qsizetype length, const QString& text, EditKind kind) {
    // The composed text stands at the caret: it is taken out of the rows while the text
    // changes under it, and put back at the caret after.
    if (layout_->hasPreedit())
        layout_->setPreedit(0, 0, QString());
    applied(model_.replace(pos, length, text, kind));
    if (!preedit_.isEmpty())
        showPreedit();
}

// Carries an edit or an undo from the model to whatever depends on the text; with no change it
// does nothing. The order matters: the line's row count is read while the layout still knows the
// old text, the layout and the colours then learn of the edit, and only after that can rows be
// asked for, by slots of the signals or by the redraw below.
void EditBox::applied(const std::optional<Change>& change) {
    if (!change)
        return;
    const Change& c = *change;
    atRowEnd_ = false;
    const qsizetype first = c.line;
    const qsizetype rowsOfFirst = layout_->rowCount(first);
    layout_->edited(first, c.column, c.removed.size(), c.removedBreaks, c.inserted.size(),
                    c.insertedBreaks);
    if (markup_)
        markup_->edited(first, c.column, c.removed.size(), c.removedBreaks, c.inserted.size(),
                        c.insertedBreaks);
    // The gutter's width follows the number of lines, so an edit within a line cannot change it.
    if (lineNumbers_ && (c.removedBreaks != 0 || c.insertedBreaks != 0))
        updateGutter();
    preferredX_ = -1;
    notifyAccessibility(c.pos, c.removed, c.inserted);
    emit edited(c.pos, c.removed.size(), c.inserted);
    emit changed();
    // An edit that keeps the line's rows redraws that line only; anything else redraws
    // from the line down.
    const bool sameRows =
        c.removedBreaks == 0 && c.insertedBreaks == 0 && layout_->rowCount(first) == rowsOfFirst;
    if (!sameRows)
        syncScrollBar();
    qreal top = rowY(Place{first, 0});
    qreal bottom = qreal(viewport()->height());
    if (sameRows) {
        // Rows within the line, both ends included; at first the whole line. For a long line the
        // row before the edit is drawn too, since a word made shorter may now fit on it. A
        // negative editReach gives no column to stop at, and the whole line stays.
        qsizetype from = 0;
        qsizetype to = layout_->rowCount(first) - 1;
        const qsizetype viewTop = globalRow(topPlace());
        const qsizetype lineTop = layout_->rowsBefore(first);
        if (layout_->editReach() >= 0 && layout_->rowCount(first) > visibleRows()) {
            // A long line: only its rows from the one before the edit to where they met the
            // old ones again are drawn anew.
            from = std::max<qsizetype>(0, layout_->rowOfColumn(first, c.column) - 1);
            to = layout_->rowOfColumn(first, layout_->editReach());
            if (markup_) {
                // And to where its colours meet the old ones again, as far as the view shows
                // (the characters before the edit may change with it too).
                const qsizetype lastRow = std::max<qsizetype>(0, viewTop + visibleRows() - lineTop);
                // The last row in view, counted within this line: with the view's top at row 100,
                // 40 rows visible and the line starting at row 90, it is 50. The line may end
                // before that, and the limit is then its length.
                const qsizetype limit = lastRow < layout_->rowCount(first)
                                            ? layout_->row(first, lastRow).end
                                            : store().lineLength(first);
                const qsizetype reach =
                    markup_->recolouredUpTo(first, c.column, c.removed, c.inserted.size(), limit);
                from =
                    std::min(from, layout_->rowOfColumn(
                                       first, std::max<qsizetype>(0, c.column - kMarkupLookahead)));
                // A negative reach gives no column where the colours meet the old ones, so the
                // redraw goes on to the last row in view. That row may lie past the end of the
                // line, hence the limit that follows.
                to = std::max(to, reach < 0 ? std::max(to, viewTop + visibleRows() - lineTop)
                                            : layout_->rowOfColumn(first, reach));
                to = std::min(to, layout_->rowCount(first) - 1);
            }
        }
        // The stretch is narrowed only when its last row lies between the top of the view and
        // three views below it, which is as far as rowY adds up real heights. Otherwise the redraw
        // runs from the line's top to the bottom of the view.
        if (lineTop + to >= viewTop && lineTop + to - viewTop <= 3 * qsizetype(visibleRows())) {
            top = rowY(Place{first, from});
            bottom = rowY(Place{first, to}) + rowHeightOf(Place{first, to});
        }
        if (markup_) {
            // The lines after it whose colours changed with the state at their start.
            const qsizetype lastLine = layout_->locate(viewTop + visibleRows()).first;
            const qsizetype through = markup_->recolouredThrough(first, lastLine);
            // When the colours change as far as the last line in view, the redraw goes to the
            // bottom. Otherwise it ends at the top of the first line that kept its colours.
            if (through > first)
                bottom = through >= lastLine ? qreal(viewport()->height())
                                             : std::max(bottom, rowY(Place{through + 1, 0}));
        }
    }
    // toAlignedRect rounds outwards, so a row that begins or ends at a fraction of a pixel is
    // covered whole.
    viewport()->update(QRectF(0, top, viewport()->width(), bottom - top).toAlignedRect());
    ensureCaretVisible();
    // The stretch to redraw is already worked out, so caretMoved is told not to redraw the whole
    // view.
    caretMoved(false);
}

bool EditBox::canUndo() const {
    return model_.canUndo();
}

// The model returns what the undoing changed, in the same form as for an edit, so the rows,
// colours and signals follow by the same path.
void EditBox::undoOnce() {
    applied(model_.undo());
}

void EditBox::emptyUndoBuffer() {
    model_.forgetUndo();
}

// ---- fonts and colours ---------------------------------------------------------------------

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

// Qt accepts only sizes above zero; for others the font stays as it is.
void EditBox::setFontSize(double points) {
    if (points <= 0)
        return;
    QFont f = font();
    f.setPointSizeF(points);
    setFont(f);
}

// Base is the role the viewport fills its background with, and Text is the one paintEvent takes
// for its pen. Setting the palette brings a PaletteChange event, which redraws the view.
void EditBox::setColors(const QColor& background, const QColor& text) {
    QPalette p = palette();
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Text, text);
    setPalette(p);
}

void EditBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // A new font from setFontName, setFontSize or a parent widget arrives here. The layout
        // must have it before the gutter is measured, because updateGutter asks the layout for the
        // font.
        layout_->setFont(font());
        if (lineNumbers_)
            updateGutter();
        rowGeometryChanged();
    } else if (event->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(event);
}

void EditBox::setMarkupColoured(bool on) {
    if (on == markupColoured())
        return;
    // The highlighter exists only while colouring is on, and a null markup_ is how the rest of the
    // box knows that it is off. A new one starts from the text as it now stands.
    if (on)
        markup_ = std::make_unique<MarkupHighlighter>(store());
    else
        markup_.reset();
    viewport()->update();
}

// The palette is kept while colouring is off too, so that it is in place when colouring is turned
// on.
void EditBox::setMarkupPalette(const MarkupPalette& palette) {
    markupPalette_ = palette;
    if (markup_)
        viewport()->update();
}

void EditBox::setLineNumbers(bool on) {
    if (on == lineNumbers_)
        return;
    lineNumbers_ = on;
    updateGutter();
    viewport()->update();
}

int EditBox::textLeft() const {
    return gutter_ + kMarginX;
}

// A width of 0 stands for no gutter, and painting and mouse handling test for it. Another width
// wraps the whole text anew, so nothing more is done when it stays the same, as when an added line
// needs no more digits.
void EditBox::updateGutter() {
    const int gutter =
        lineNumbers_ ? RowPainter::gutterWidth(layout_->font(), store().lineCount()) : 0;
    if (gutter == gutter_)
        return;
    gutter_ = gutter;
    fitTextWidth();
    rowGeometryChanged();
}

// ---- rows and scrolling --------------------------------------------------------------------

int EditBox::visibleRows() const {
    // Counts whole rows of the box's height below the top margin. With rows of 20 pixels, a
    // viewport of 402 gives 20 and one of 415 still 20. It is at least 1, so that paging and the
    // scroll bar have a step even in a tiny box.
    const qreal h = layout_->rowHeight();
    return std::max(1, int((viewport()->height() - kMarginY) / h));
}

// A row that has no layout has no height of its own and counts as one of the box's height.
qreal EditBox::rowHeightOf(Place place) const {
    const EditBoxLayout::RowRef r = layout_->row(place.line, place.row);
    return r.layout ? r.height : layout_->rowHeight();
}

// Gives the y of a row's top in the viewport. Rows above the view come out negative: two rows up
// at a height of 20 gives 2 - 40 = -38. The walk over real heights is limited to three views, so a
// place far down the text costs no layout of what lies between.
qreal EditBox::rowY(Place place) const {
    // Rows in and near the view by their own heights; far ones as if of the box's height.
    const qsizetype down = globalRow(place) - globalRow(topPlace());
    if (down < 0 || down > 3 * qsizetype(visibleRows()))
        return kMarginY + qreal(down) * layout_->rowHeight();
    qreal y = kMarginY;
    Place at = topPlace();
    for (qsizetype i = 0; i < down; ++i) {
        y += rowHeightOf(at);
        at = advance(at, 1);
    }
    return y;
}

// The number of a row over the whole text, as the scroll bar counts. Lines not yet laid out enter
// it by estimate, so the same place may get another number once they are.
qsizetype EditBox::globalRow(Place place) const {
    return layout_->rowsBefore(place.line) + place.row;
}

// A wrapped row's end and the next row's start are one column. If row 0 holds columns 0 to 40 and
// row 1 starts at 40, a caret at column 40 is on row 1, or on row 0 while atRowEnd_ is set.
EditBox::Place EditBox::caretPlace() const {
    const qsizetype line = store().lineOf(model_.caret());
    const qsizetype column = model_.caret() - store().lineStart(line);
    const qsizetype row = layout_->rowOfColumn(line, column);
    // At the end of a wrapped row, the caret stays on that row rather than the next one's
    // start, which is the same position.
    if (atRowEnd_ && row > 0 && layout_->row(line, row).start == column)
        return {line, row - 1};
    return {line, row};
}

// Steps over rows, and from line to line, laying them out on the way so that estimates do not
// mislead it. It stops at the first or last row of the text, so the result can be fewer rows away
// than asked; moveCaret and pointToPosition compare places to notice that.
EditBox::Place EditBox::advance(Place place, qsizetype rows) const {
    const qsizetype lines = store().lineCount();
    while (rows > 0) {
        if (layout_->ensureRow(place.line, place.row + 1)) {
            ++place.row;
        } else if (place.line + 1 < lines) {
            ++place.line;
            place.row = 0;
        } else {
            break;
        }
        --rows;
    }
    while (rows < 0) {
        if (place.row > 0) {
            --place.row;
        } else if (place.line > 0) {
            --place.line;
            // The line's last row: the row of its end, laid out there (a long line's rows
            // before it are estimated).
            place.row = layout_->rowOfColumn(place.line, store().lineLength(place.line));
        } else {
            break;
        }
        ++rows;
    }
    return place;
}

// Lines may have been removed or wrapped anew since the top was set. The line is brought into
// range first, because the limit for the row is taken from that line.
void EditBox::clampTop() {
    topLine_ = std::clamp(topLine_, qsizetype(0), store().lineCount() - 1);
    topRow_ = std::clamp(topRow_, qsizetype(0), layout_->rowCount(topLine_) - 1);
}

// Sets the bar from the top place. While syncing_ is set, scrollContentsBy ignores the change of
// value, which would otherwise be turned back into a place. With 1000 rows and 40 visible the
// maximum is 960, but it is at least the present top, so that a low estimate does not pull the
// view up. The bar counts in int, hence the caps.
void EditBox::syncScrollBar() {
    clampTop();
    QScrollBar* bar = verticalScrollBar();
    const qsizetype top = globalRow(topPlace());
    const qsizetype max = std::max(top, layout_->totalRows() - visibleRows());
    syncing_ = true;
    bar->setRange(0, int(std::min<qsizetype>(max, INT_MAX)));
    bar->setPageStep(visibleRows());
    bar->setValue(int(std::min<qsizetype>(top, INT_MAX)));
    syncing_ = false;
}

// Qt calls this when the bar's value changes. The distances it passes are not used: the new top is
// looked up from the value, and the pixels to move come from the rows between the old top and the
// new one.
void EditBox::scrollContentsBy(int, int) {
    if (syncing_)
        return;
    QScrollBar* bar = verticalScrollBar();
    // Remembers that the bar was taken to its end, so that paintEvent can hold the last rows in
    // view while it corrects estimates. A maximum of 0 means there is nothing to scroll and does
    // not count.
    pinnedToEnd_ = bar->value() == bar->maximum() && bar->maximum() > 0;
    const Place oldPlace = topPlace();
    const qsizetype oldTop = globalRow(oldPlace);
    const auto [line, row] = layout_->locate(bar->value());
    topLine_ = line;
    topRow_ = row;
    clampTop();
    // A few rows: the pixels in view move and only the rows uncovered are drawn.
    const qsizetype shift = oldTop - globalRow(topPlace());
    if (shift != 0 && std::abs(shift) < visibleRows()) {
        // By the heights of the rows that came into view or went out of it.
        qreal moved = 0;
        // Going up from row 10 to row 8 gives a shift of 2: rows 8 and 9 came into view, measured
        // from the new top, and the pixels move down. Going down, the rows that left are measured
        // from the old top and the pixels move up.
        Place at = shift > 0 ? topPlace() : oldPlace;
        for (qsizetype i = 0; i < std::abs(shift); ++i) {
            moved += rowHeightOf(at);
            at = advance(at, 1);
        }
        const int dy = int(shift > 0 ? moved : -moved);
        viewport()->scroll(0, dy);
        // The margins keep their place: what moved into them is drawn again.
        viewport()->update(0, 0, viewport()->width(), kMarginY + 1);
        // The bottom row may have been cut off by the edge of the view, so the last row's height
        // is drawn again together with the margin.
        viewport()->update(0, viewport()->height() - int(layout_->rowHeight()) - kMarginY,
                           viewport()->width(), int(layout_->rowHeight()) + kMarginY);
    } else if (shift != 0) {
        viewport()->update();
    }
    // The text moved under the caret, so the input method has to ask for its rectangle again, or
    // its window would stay at the old place.
    if (QGuiApplication::inputMethod())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle);
}

// Going to a chosen place ends the hold on the last rows. The place may lie outside the text, as
// syncScrollBar brings it into range.
void EditBox::scrollTo(Place top) {
    pinnedToEnd_ = false;
    topLine_ = top.line;
    topRow_ = top.row;
    syncScrollBar();
    viewport()->update();
}

void EditBox::rowGeometryChanged() {
    syncScrollBar();
    viewport()->update();
}

// Scrolls only when the caret's row is out of view, and no farther than needed: above the view it
// becomes the first row, below it the last. With 40 rows visible, a caret on row 100 puts row 61
// at the top.
void EditBox::ensureCaretVisible() {
    const Place caret = caretPlace();
    const qsizetype caretRow = globalRow(caret);
    const qsizetype top = globalRow(topPlace());
    const int rows = visibleRows();
    if (caretRow < top) {
        scrollTo(caret);
    } else if (caretRow >= top + rows) {
        // The caret on the last row in view: count back over rows laid out for real.
        scrollTo(advance(caret, -(rows - 1)));
    }
}

void EditBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The width comes before the scroll bar, because the wrapping decides how many rows there are
    // to scroll.
    fitTextWidth();
    rowGeometryChanged();
}

void EditBox::fitTextWidth() {
    const qreal width = viewport()->width() - gutter_ - 2 * kMarginX;
    // The top line is the one before an edit that may have taken it away (the scroll bar
    // catches up after): only a line still there keeps its text at the top.
    if (width != layout_->width() && topRow_ > 0 && topLine_ < store().lineCount()) {
        // The rows wrap again: the text at the top stays at the top.
        const qsizetype column = layout_->row(topLine_, topRow_).start;
        // The column had to be read under the old width, since the same row number starts
        // elsewhere under the new one. With rows of 40 columns, row 3 starts at column 120; with
        // rows of 60 that column is on row 2, which becomes the top.
        layout_->setWidth(width);
        topRow_ = layout_->rowOfColumn(topLine_, column);
    } else {
        layout_->setWidth(width);
    }
}

// ---- painting ------------------------------------------------------------------------------

void EditBox::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QPalette& pal = palette();
    const int height = viewport()->height();
    RowMarks marks;
    marks.selFrom = selFrom();
    marks.selTo = selTo();
    // While text is being composed the box's own caret is hidden, and preeditCursor_ gives the
    // place inside the composed text instead.
    marks.caretShown = hasFocus() && caretShown_ && preedit_.isEmpty();
    marks.focused = hasFocus();
    marks.preeditCursor = preeditCursor_;
    marks.dropCaret = dropCaret_;
    // The caret's line and column; its row is the one drawn that holds the column.
    marks.caretLine = store().lineOf(model_.caret());
    marks.caretColumn = model_.caret() - store().lineStart(marks.caretLine);
    // Compared again after the drawing, to tell whether laying out rows has corrected the
    // estimated total.
    const qsizetype rowsBeforePaint = layout_->totalRows();
    const Place caretAt = caretPlace();
    const QRect dirty = event->rect();
    painter.setPen(pal.color(QPalette::Text));
    RowPainter rows(painter, store(), layout_->font(), pal, marks,
                    markup_ ? &markupPalette_ : nullptr);
    if (gutter_ > 0)
        rows.drawGutterEdge(dirty, gutter_);

    // A top row found past the end of its line (its rows were estimated too many): the
    // line's last row.
    if (!layout_->ensureRow(topLine_, topRow_))
        clampTop();
    Place at = topPlace();
    qreal y = kMarginY;
    const qsizetype lines = store().lineCount();
    qsizetype lineStart = store().lineStart(at.line);
    // Goes down from the top row and lays out each row as it comes. Rows outside the rectangle to
    // be redrawn are walked as well, because their heights decide the y of those below, but they
    // are not drawn.
    while (y < height && at.line < lines) {
        // The line turned out to have no such row. The next line goes in the same place, so y
        // stays as it is.
        if (!layout_->ensureRow(at.line, at.row)) {
            if (++at.line >= lines)
                break;
            at.row = 0;
            lineStart = store().lineStart(at.line);
            continue;
        }
        const EditBoxLayout::RowRef r = layout_->row(at.line, at.row);
        const qreal rh = r.height;
        const QRectF rowRect(0, y, viewport()->width(), rh);
        if (rowRect.intersects(dirty)) {
            const bool caretRow = caretAt.line == at.line && caretAt.row == at.row;
            const std::vector<MarkupSpan>* spans = nullptr;
            // Colours are asked for only for a row that is drawn and only for its own columns. The
            // vector is a member, so its memory serves from row to row.
            if (markup_) {
                markup_->spans(at.line, r.start, r.end, rowSpans_);
                spans = &rowSpans_;
            }
            rows.drawRow(r, at.line, lineStart, y, textLeft(), viewport()->width(), caretRow,
                         spans);
            if (gutter_ > 0 && at.row == 0)
                rows.drawLineNumber(r, at.line, y, gutter_);
        }
        y += rh;
        ++at.row;
        if (!layout_->ensureRow(at.line, at.row)) {
            ++at.line;
            at.row = 0;
            if (at.line < lines)
                lineStart = store().lineStart(at.line);
        }
    }
    painter.setClipping(false);
    layout_->trim();
    // Rows found while drawing correct the estimates: the scroll bar follows, and with the
    // thumb taken to the end the last rows stay in view.
    if (layout_->totalRows() != rowsBeforePaint) {
        syncScrollBar();
        // The top is set directly, because scrollTo would clear pinnedToEnd_. Another paint is
        // asked for only when the top really changes; without that test each paint could ask for
        // the next without end.
        if (pinnedToEnd_) {
            const auto [line, row] =
                layout_->locate(std::max<qsizetype>(0, layout_->totalRows() - visibleRows()));
            if (line != topLine_ || row != topRow_) {
                topLine_ = line;
                topRow_ = row;
                syncScrollBar();
                viewport()->update();
            }
        }
    }
}

// Measured from the left of the text, without gutter and margin, which is the form preferredX_ and
// positionInRow use. A row without a layout gives 0.
qreal EditBox::caretX() const {
    const Place p = caretPlace();
    const EditBoxLayout::RowRef r = layout_->row(p.line, p.row);
    if (!r.layout)
        return 0;
    const qsizetype column = model_.caret() - store().lineStart(p.line);
    return r.layout->lineAt(r.index).cursorToX(r.toLayout(column));
}

// Finds the position nearest to x on one row, or the character under x, and keeps the result on
// that row. On a wrapped row of columns 0 to 40, an x far to the right gives 39, because column 40
// would show at the start of the next row.
qsizetype EditBox::positionInRow(Place place, qreal x, bool onCharacter) const {
    const EditBoxLayout::RowRef r = layout_->row(place.line, place.row);
    const qsizetype lineStart = store().lineStart(place.line);
    if (!r.layout)
        return lineStart;
    qsizetype column = r.fromLayout(r.layout->lineAt(r.index).xToCursor(
        x, onCharacter ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters));
    // A row that wraps ends before the first character of the next one.
    const bool lastRow = r.end >= store().lineLength(place.line);
    if (!lastRow && column >= r.end)
        column = std::max(r.start, r.end - 1);
    return model_.normalized(lineStart + std::clamp(column, r.start, r.end));
}

QRect EditBox::composedCursorRect() const {
    // The caret inside the composed text, on the row that holds it.
    const qsizetype line = store().lineOf(model_.caret());
    const qsizetype column = model_.caret() - store().lineStart(line);
    const Place place{line, layout_->rowOfComposed(line, column, preeditCursor_)};
    const EditBoxLayout::RowRef r = layout_->row(place.line, place.row);
    if (!r.layout)
        return cursorRect();
    // The layout holds the composed text at the caret's column, though the model does not.
    // toLayout gives where it begins there, and the cursor's offset within it is added after that:
    // a beginning at 10 and a cursor at 3 give 13.
    const qreal x = r.layout->lineAt(r.index).cursorToX(r.toLayout(column) + preeditCursor_);
    return QRect(int(textLeft() + x), int(rowY(place)), 1, int(r.height));
}

// Gives the offset of a point within the composed text, or -1 when the point is elsewhere. The
// composed text may wrap, so each row it touches is tried. Both of its ends count as inside, so a
// click just behind its last character is still a click on it.
int EditBox::composedOffsetAt(QPoint point) const {
    if (preedit_.isEmpty() || point.x() < gutter_)
        return -1;
    const qsizetype line = store().lineOf(model_.caret());
    const qsizetype column = model_.caret() - store().lineStart(line);
    const int length = int(preedit_.size());
    const qsizetype last = layout_->rowOfComposed(line, column, length);
    for (qsizetype row = layout_->rowOfComposed(line, column, 0); row <= last; ++row) {
        const Place place{line, row};
        const EditBoxLayout::RowRef r = layout_->row(line, row);
        const qreal top = rowY(place);
        if (!r.layout || point.y() < top || point.y() >= top + r.height)
            continue;
        const int start = r.toLayout(column); // where the composed text begins in the layout
        const int pos = r.layout->lineAt(r.index).xToCursor(point.x() - textLeft());
        return pos >= start && pos <= start + length ? pos - start : -1;
    }
    return -1;
}

void EditBox::setKeysLent(bool lent) {
    if (lent == keysLent_)
        return;
    keysLent_ = lent;
    // Without the focus there is no change to report. The event names which state changed, not its
    // new value; a client asks the box for that.
    if (!hasFocus() || !QAccessible::isActive())
        return;
    QAccessible::State changed;
    changed.focused = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QRect EditBox::cursorRect() const {
    const Place caret = caretPlace();
    return QRect(int(textLeft() + caretX()), int(rowY(caret)), 1, int(rowHeightOf(caret)));
}

int EditBox::positionAt(QPoint point) const {
    return pointToPosition(point, false);
}

int EditBox::characterAt(QPoint point) const {
    return pointToPosition(point, true);
}

// Walks down from the top row to the one that holds the point. For a point above the view the
// division is rounded down, so that even a little counts as a whole row: with rows of 20, y = -5
// gives -7 / 20, one row up. A point below the last row gives the end of the text.
int EditBox::pointToPosition(QPoint point, bool onCharacter) const {
    const qreal h = layout_->rowHeight();
    Place place = topPlace();
    if (point.y() < kMarginY) {
        // Above the view: rows of the box's height.
        place = advance(place, qsizetype(std::floor((point.y() - kMarginY) / h)));
    } else {
        // Down the rows by their own heights; far below the view, by the box's row height.
        qreal y = kMarginY;
        // This many rows are walked by their real heights. What then remains is crossed in one
        // jump, the distance divided by the box's row height, so a point far below does not lay
        // out the rows between.
        const int most = 4 * visibleRows();
        for (int i = 0;; ++i) {
            const qreal rh = rowHeightOf(place);
            if (point.y() < y + rh)
                break;
            const qsizetype left = i >= most ? qsizetype((point.y() - y) / h) : 1;
            const Place next = advance(place, left);
            if (globalRow(next) < globalRow(place) + left)
                return int(store().size()); // below the last row
            place = next;
            if (i >= most)
                break;
            y += rh;
        }
    }
    return int(positionInRow(place, point.x() - textLeft(), onCharacter));
}

// The position is brought into the text first. At the end of a row there is no character to
// measure, so the width is 1. It is 1 as well where the next edge is not to the right, as in
// right-to-left text.
QRect EditBox::characterRect(int position) const {
    const qsizetype pos = std::clamp<qsizetype>(position, 0, store().size());
    const qsizetype line = store().lineOf(pos);
    const qsizetype column = pos - store().lineStart(line);
    const Place place{line, layout_->rowOfColumn(line, column)};
    const EditBoxLayout::RowRef r = layout_->row(place.line, place.row);
    if (!r.layout)
        return QRect();
    const QTextLine tl = r.layout->lineAt(r.index);
    const qreal x0 = tl.cursorToX(r.toLayout(column));
    const qreal x1 = column < r.end ? tl.cursorToX(r.toLayout(column + 1)) : x0 + 1;
    return QRect(int(textLeft() + x0), int(rowY(place)), std::max(1, int(x1 - x0)), int(r.height));
}

std::vector<qsizetype> EditBox::rowStarts(int line) {
    return layout_->rowStarts(line);
}

int EditBox::layoutsMade() const {
    return layout_->layoutsMade();
}

void EditBox::resetLayoutsMade() {
    layout_->resetLayoutsMade();
}

qsizetype EditBox::pieceSize() const {
    return layout_->pieceSize();
}

std::vector<MarkupSpan> EditBox::markupSpans(int line) {
    std::vector<MarkupSpan> spans;
    // With colouring off, or for a line the text does not have, the list stays empty.
    if (markup_ && line >= 0 && line < store().lineCount())
        markup_->spans(line, 0, store().lineLength(line), spans);
    return spans;
}

// ---- caret movement ------------------------------------------------------------------------

void EditBox::setCaret(qsizetype pos, bool extend, bool atRowEnd) {
    model_.setCaret(pos, extend);
    // Set with each move, so an ordinary one ends the hold on a row's end left by an earlier End
    // key. It must come before the scrolling, because caretPlace reads it.
    atRowEnd_ = atRowEnd;
    ensureCaretVisible();
    caretMoved();
}

// Shows the caret at once, wherever the blinking was, and tells the input method and screen
// readers where it stands. Without a narrower stretch from the caller the whole view is redrawn,
// since a selection may have changed on any row.
void EditBox::caretMoved(bool redraw) {
    restartBlink();
    if (redraw)
        viewport()->update();
    updateMicroFocus();
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent cursorEvent(this, accessibleOffset(model_.caret()));
        QAccessible::updateAccessibility(&cursorEvent);
        if (model_.hasSelection()) {
            QAccessibleTextSelectionEvent selectionEvent(this, accessibleOffset(selFrom()),
                                                         accessibleOffset(selTo()));
            QAccessible::updateAccessibility(&selectionEvent);
        }
    }
}

void EditBox::moveCaret(Move move, bool extend) {
    if (!extend && model_.hasSelection() && (move == Move::Left || move == Move::Right)) {
        // An arrow without Shift first drops the selection at its side.
        preferredX_ = -1;
        setCaret(move == Move::Left ? selFrom() : selTo(), false);
        return;
    }
    // Moves up and down aim at the x where the run of them began, so passing a short line does not
    // lose it: from x = 300 through an empty line, the caret comes back to 300. The other moves
    // store -1, and the next vertical one then measures the caret anew.
    const bool vertical =
        move == Move::Up || move == Move::Down || move == Move::PageUp || move == Move::PageDown;
    const qreal x = vertical ? (preferredX_ >= 0 ? preferredX_ : caretX()) : -1;
    const Place place = caretPlace();
    const qsizetype lineStart = store().lineStart(place.line);
    qsizetype pos = model_.caret();
    switch (move) {
    case Move::Left:
        pos = model_.previousCluster(model_.caret());
        break;
    case Move::Right:
        pos = model_.nextCluster(model_.caret());
        break;
    case Move::WordLeft:
        pos = model_.wordEdge(model_.caret(), false);
        break;
    case Move::WordRight:
        pos = model_.wordEdge(model_.caret(), true);
        break;
    case Move::Up:
    case Move::Down: {
        const Place to = advance(place, move == Move::Up ? -1 : 1);
        if (to.line == place.line && to.row == place.row) {
            preferredX_ = x; // no row further: the caret stays where it is
            return;
        }
        pos = positionInRow(to, x);
        break;
    }
    case Move::PageUp:
    case Move::PageDown: {
        // One row less than the view holds, so one row stays in sight: with 40 rows visible a page
        // is 39. The top moves by the same number as the caret, which so keeps its height in the
        // view except near the ends of the text.
        const qsizetype rows = std::max(1, visibleRows() - 1) * (move == Move::PageUp ? -1 : 1);
        const Place to = advance(place, rows);
        pos = positionInRow(to, x);
        const Place top = advance(topPlace(), rows);
        topLine_ = top.line;
        topRow_ = top.row;
        syncScrollBar();
        break;
    }
    case Move::RowStart:
    case Move::RowEnd: {
        // The end of the line's last row is a position of its own. A wrapped row's end is also the
        // next row's start: after "hello " in columns 0 to 6 the caret goes to 5, before the
        // space. With no space there, as in Japanese text, it goes to the shared position with
        // atRowEnd_ set, and returns at once because the setCaret after the switch would clear
        // that flag.
        const EditBoxLayout::RowRef r = layout_->row(place.line, place.row);
        if (move == Move::RowStart) {
            pos = lineStart + r.start;
        } else if (r.end >= store().lineLength(place.line) || r.end <= r.start) {
            pos = lineStart + r.end;
        } else if (store().at(lineStart + r.end - 1).isSpace()) {
            pos = lineStart + r.end - 1; // before the space the row wrapped at
        } else {
            // The row's last character included; the caret shows at the row's end.
            setCaret(lineStart + r.end, extend, true);
            preferredX_ = -1;
            if (extend)
                publishSelection();
            return;
        }
        break;
    }
    case Move::LineStart:
        pos = lineStart;
        break;
    case Move::LineEnd:
        pos = lineStart + store().lineLength(place.line);
        break;
    case Move::DocStart:
        pos = 0;
        break;
    case Move::DocEnd:
        pos = store().size();
        break;
    }
    setCaret(pos, extend);
    preferredX_ = x;
    if (extend)
        publishSelection();
}

// Line here means the wrapped row, and Block the whole line up to its break. Left and Right step
// from the caret even when there is a selection, whereas moveCaret would first go to the
// selection's edge. An operation not listed does nothing.
void EditBox::moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode) {
    const bool extend = mode == QTextCursor::KeepAnchor;
    switch (operation) {
    case QTextCursor::Start:
        moveCaret(Move::DocStart, extend);
        break;
    case QTextCursor::End:
        moveCaret(Move::DocEnd, extend);
        break;
    case QTextCursor::StartOfLine:
        moveCaret(Move::RowStart, extend);
        break;
    case QTextCursor::EndOfLine:
        moveCaret(Move::RowEnd, extend);
        break;
    case QTextCursor::StartOfBlock:
        moveCaret(Move::LineStart, extend);
        break;
    case QTextCursor::EndOfBlock:
        moveCaret(Move::LineEnd, extend);
        break;
    case QTextCursor::Left:
    case QTextCursor::PreviousCharacter:
        setCaret(model_.previousCluster(model_.caret()), extend);
        break;
    case QTextCursor::Right:
    case QTextCursor::NextCharacter:
        setCaret(model_.nextCluster(model_.caret()), extend);
        break;
    case QTextCursor::Up:
        moveCaret(Move::Up, extend);
        break;
    case QTextCursor::Down:
        moveCaret(Move::Down, extend);
        break;
    case QTextCursor::WordLeft:
    case QTextCursor::PreviousWord:
    case QTextCursor::StartOfWord:
        moveCaret(Move::WordLeft, extend);
        break;
    case QTextCursor::WordRight:
    case QTextCursor::NextWord:
    case QTextCursor::EndOfWord:
        moveCaret(Move::WordRight, extend);
        break;
    default:
        break;
    }
}

// The view is not scrolled to the caret, which is now at the end of the text, so the reader's
// place is kept.
void EditBox::selectAll() {
    model_.select(0, store().size());
    atRowEnd_ = false;
    caretMoved();
    publishSelection();
}

void EditBox::setCursorPosition(int position) {
    setCaret(position, false);
}

// The start becomes the anchor and the end the caret, so an end before the start selects
// backwards. The first call only plants the anchor; setCaret then extends from it and scrolls to
// the caret.
void EditBox::setSelection(int start, int end) {
    model_.select(start, model_.caret());
    setCaret(end, true);
}

// ---- clipboard -----------------------------------------------------------------------------

void EditBox::copy() {
    if (clipboard_ && model_.hasSelection())
        clipboard_->setText(selText());
}

void EditBox::cut() {
    // Without a clipboard to take the text nothing may be removed, or it would be gone.
    if (!clipboard_ || !model_.hasSelection())
        return;
    copy();
    replaceSelection(QString(), EditKind::Other);
}

void EditBox::paste() {
    if (!clipboard_)
        return;
    const QString text = clipboard_->text();
    // An empty clipboard leaves the selection alone; replacing it with nothing would delete it.
    if (!text.isEmpty())
        replaceSelection(text, EditKind::Other);
}

// The function handed over runs later, when another program asks, and gives the selection as it is
// by then. The box may have been destroyed in the meantime: QPointer is null in that case, and the
// answer is an empty text.
void EditBox::publishSelection() {
    if (clipboard_ && clipboard_->supportsSelection() && model_.hasSelection())
        clipboard_->offerSelection(
            [box = QPointer<EditBox>(this)] { return box ? box->selText() : QString(); });
}

// ---- keys ----------------------------------------------------------------------------------

bool EditBox::focusNextPrevChild(bool) {
    return false; // Tab is typed into the text
}

// Qt asks with ShortcutOverride before it looks for a shortcut. Accepting it makes the key arrive
// in keyPressEvent as an ordinary press.
bool EditBox::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the box handles itself are not taken by the window's shortcuts.
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        // Shift is left out, since a capital letter is typing too. With Ctrl, Alt or Meta only the
        // keys tested by name here are claimed, and the rest stay free for the window's shortcuts.
        const bool plain = !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            event->accept();
            return true;
        default:
            break;
        }
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
            key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll) ||
            key->matches(QKeySequence::Undo) || (plain && isTypable(key->text()))) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void EditBox::insertTyped(const QString& text) {
    replaceSelection(text, EditKind::Typing);
}

// Tries caret moves first, then commands, then typing, and the order of the tests counts.
// Ctrl+Backspace and Ctrl+Delete also have Backspace and Delete as their key, so the word forms
// must come before the plain ones. With a selection the word forms step aside, and the plain ones
// remove the selection.
void EditBox::keyPressEvent(QKeyEvent* event) {
    commitPreedit(); // a key the input method let through acts after its text is in
    emit keyPressed(*event);

    struct KeyMove {
        QKeySequence::StandardKey key;
        Move move;
        bool extend;
    };
    // The standard keys stand for the platform's own bindings, so the table names no key itself.
    // The first entry that matches ends the handling.
    static constexpr KeyMove moves[] = {
        {QKeySequence::MoveToNextChar, Move::Right, false},
        {QKeySequence::MoveToPreviousChar, Move::Left, false},
        {QKeySequence::SelectNextChar, Move::Right, true},
        {QKeySequence::SelectPreviousChar, Move::Left, true},
        {QKeySequence::MoveToNextWord, Move::WordRight, false},
        {QKeySequence::MoveToPreviousWord, Move::WordLeft, false},
        {QKeySequence::SelectNextWord, Move::WordRight, true},
        {QKeySequence::SelectPreviousWord, Move::WordLeft, true},
        {QKeySequence::MoveToNextLine, Move::Down, false},
        {QKeySequence::MoveToPreviousLine, Move::Up, false},
        {QKeySequence::SelectNextLine, Move::Down, true},
        {QKeySequence::SelectPreviousLine, Move::Up, true},
        {QKeySequence::MoveToStartOfLine, Move::RowStart, false},
        {QKeySequence::MoveToEndOfLine, Move::RowEnd, false},
        {QKeySequence::SelectStartOfLine, Move::RowStart, true},
        {QKeySequence::SelectEndOfLine, Move::RowEnd, true},
        {QKeySequence::MoveToStartOfDocument, Move::DocStart, false},
        {QKeySequence::MoveToEndOfDocument, Move::DocEnd, false},
        {QKeySequence::SelectStartOfDocument, Move::DocStart, true},
        {QKeySequence::SelectEndOfDocument, Move::DocEnd, true},
        {QKeySequence::MoveToNextPage, Move::PageDown, false},
        {QKeySequence::MoveToPreviousPage, Move::PageUp, false},
        {QKeySequence::SelectNextPage, Move::PageDown, true},
        {QKeySequence::SelectPreviousPage, Move::PageUp, true},
    };
    for (const KeyMove& m : moves) {
        if (event->matches(m.key)) {
            moveCaret(m.move, m.extend);
            event->accept();
            return;
        }
    }
    // Accepted in advance; the last branch takes that back, so a key the box has no use for goes
    // on to its parent.
    event->accept();
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Undo)) {
        undoOnce();
    } else if (event->matches(QKeySequence::DeleteStartOfWord) && !model_.hasSelection()) {
        const qsizetype from = model_.wordEdge(model_.caret(), false);
        replaceRange(from, model_.caret() - from, QString(), EditKind::Other);
    } else if (event->matches(QKeySequence::DeleteEndOfWord) && !model_.hasSelection()) {
        replaceRange(model_.caret(), model_.wordEdge(model_.caret(), true) - model_.caret(),
                     QString(), EditKind::Other);
    } else if (event->key() == Qt::Key_Backspace) {
        if (model_.hasSelection()) {
            replaceSelection(QString(), EditKind::Other);
        } else if (model_.caret() > 0) {
            // Backspace takes one code point, while Delete takes a whole cluster. A letter
            // followed by a combining accent loses only the accent to Backspace, but goes as a
            // whole with Delete in front of it.
            const qsizetype from = model_.previousCodePoint(model_.caret());
            replaceRange(from, model_.caret() - from, QString(), EditKind::Backspace);
        }
    } else if (event->key() == Qt::Key_Delete) {
        if (model_.hasSelection())
            replaceSelection(QString(), EditKind::Other);
        else if (model_.caret() < store().size())
            replaceRange(model_.caret(), model_.nextCluster(model_.caret()) - model_.caret(),
                         QString(), EditKind::Delete);
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A line break is always a CR LF, with Shift too.
        insertTyped(QStringLiteral("\r\n"));
    } else if (event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ControlModifier)) {
        insertTyped(QStringLiteral("\t"));
    } else if (isTypable(event->text()) && (!(event->modifiers() & Qt::ControlModifier) ||
                                            (event->modifiers() & Qt::AltModifier))) {
        // Ctrl alone makes a command, not text. Ctrl together with Alt is let through, because
        // AltGr arrives as both on Windows and types characters on many keyboards.
        insertTyped(event->text());
    } else {
        event->ignore();
    }
}

// ---- mouse ---------------------------------------------------------------------------------

void EditBox::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const int button = mouseButtonCode(event->button());
    // A click on the text being composed is the input method's (it may move its own cursor
    // there); elsewhere the composition is committed where it was typed before the click acts.
    const int composed = button == 1 ? composedOffsetAt(point) : -1;
    if (composed < 0)
        commitPreedit();
    // The slots run before the box acts on the click, so they still find the caret and the
    // selection of before.
    emit mouseDown(button, shiftCode(event->modifiers()), point);
    event->accept();
    if (composed >= 0) {
        inputMethod_->click(composed);
        return;
    }
    // A right click leaves the caret and the selection alone, so that a menu can act on them.
    if (button == 2)
        return;
    const qsizetype pos = positionAt(point);
    preferredX_ = -1;
    if (button == 1) {
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        if (point.x() < gutter_) {
            pressInGutter(point, shift);
            return;
        }
        // Qt reports no triple click. A press soon after a double click and close to it counts as
        // the third, and the timer is then invalidated so that a fourth starts afresh.
        if (lastDoubleClick_.isValid() &&
            lastDoubleClick_.elapsed() <
                QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
            (point - doubleClickPoint_).manhattanLength() <
                QGuiApplication::styleHints()->startDragDistance()) {
            // A third click: the line, with its line break; a drag goes on by lines.
            lastDoubleClick_.invalidate();
            unit_ = Unit::Line;
            std::tie(unitFrom_, unitTo_) = model_.lineAt(pos);
            selectRange(unitFrom_, unitTo_);
            selecting_ = true;
            return;
        }
        // positionAt gives the nearest gap between characters, which for the right half of the
        // last selected character is already the end of the selection. The character under the
        // pointer tells whether the press was on the selection.
        const qsizetype under = characterAt(point);
        if (!shift && model_.hasSelection() && under >= selFrom() && under < selTo()) {
            // Pressed on the selection: a drag moves or copies it; a click puts the caret.
            maybeDrag_ = true;
            dragStart_ = point;
            return;
        }
        unit_ = Unit::Character;
        setCaret(pos, shift);
        selecting_ = true;
    } else if (button == 4) {
        // The X11 primary selection goes in where the middle button was pressed.
        if (clipboard_ && clipboard_->supportsSelection()) {
            const QString text = clipboard_->selectionText();
            if (!text.isEmpty()) {
                // The caret is set without extending first, so the text is inserted at the click
                // and does not replace what was selected.
                model_.setCaret(pos, false);
                replaceSelection(text, EditKind::Other);
            }
        }
    }
}

void EditBox::pressInGutter(QPoint point, bool extend) {
    // The caret to the start of the line beside the point; a drag from there takes whole lines.
    const qsizetype line = store().lineOf(positionAt(QPoint(textLeft(), point.y())));
    const qsizetype start = store().lineStart(line);
    // With Line as the unit, extendSelectionTo grows the selection by whole lines. gutterPress_
    // keeps the point until the mouse has moved far enough, so that a mere click selects nothing.
    unit_ = Unit::Line;
    std::tie(unitFrom_, unitTo_) = model_.lineAt(start);
    setCaret(start, extend);
    gutterPress_ = point;
    selecting_ = true;
}

// The order of the two gives the direction: the caret's end is the one brought into view, and the
// one that Shift moves go on from.
void EditBox::selectRange(qsizetype anchor, qsizetype caret) {
    model_.select(anchor, caret);
    atRowEnd_ = false;
    ensureCaretVisible();
    caretMoved();
}

void EditBox::extendSelectionTo(QPoint point) {
    // Past the edge of the view the row at the edge is taken. autoScrollStep brings further rows
    // into view and then calls this again.
    point.setY(std::clamp(point.y(), 0, viewport()->height() - 1));
    const qsizetype pos = positionAt(point);
    if (unit_ == Unit::Character) {
        setCaret(pos, true);
        return;
    }
    // After a double or triple click the selection grows by whole words or lines, and
    // always holds the first one.
    const qsizetype at = unit_ == Unit::Word ? characterAt(point) : pos;
    const auto [start, end] = unit_ == Unit::Word ? model_.wordAt(at) : model_.lineAt(at);
    // With the word at 10 to 15 double-clicked, a drag back to a word at 3 to 6 selects from 15 to
    // 3, and a drag on to one at 20 to 24 selects from 10 to 24. The anchor changes sides, so the
    // first word stays selected.
    if (start < unitFrom_)
        selectRange(unitTo_, start);
    else
        selectRange(unitFrom_, std::max(end, unitTo_));
}

void EditBox::mouseMoveEvent(QMouseEvent* event) {
    const Qt::MouseButtons held = event->buttons();
    const int buttons = (held & Qt::LeftButton ? 1 : 0) | (held & Qt::RightButton ? 2 : 0) |
                        (held & Qt::MiddleButton ? 4 : 0);
    const QPoint point = event->position().toPoint();
    emit mouseMoved(buttons, shiftCode(event->modifiers()), point);
    // The cursor is set only when the pointer crosses the gutter's edge, as moves are reported all
    // the time.
    if (const bool arrow = point.x() < gutter_; arrow != arrowCursor_) {
        arrowCursor_ = arrow;
        viewport()->setCursor(arrow ? Qt::ArrowCursor : Qt::IBeamCursor);
    }
    if (maybeDrag_ && (held & Qt::LeftButton)) {
        if ((point - dragStart_).manhattanLength() >=
            QGuiApplication::styleHints()->startDragDistance())
            startDrag();
        return;
    }
    if (!selecting_ || !(held & Qt::LeftButton))
        return;
    if (gutterPress_) {
        // A click in the gutter only puts the caret; lines are taken once the mouse moves.
        if ((point - *gutterPress_).manhattanLength() <
            QGuiApplication::styleHints()->startDragDistance())
            return;
        gutterPress_.reset();
    }
    dragPoint_ = point;
    // Held past the top or the bottom, the text scrolls on its own until the mouse comes back.
    if (point.y() < 0 || point.y() >= viewport()->height()) {
        // The first step is taken at once and the timer repeats it. While it runs, further moves
        // only change dragPoint_, which each step reads.
        if (!autoScroll_.isActive()) {
            autoScrollStep();
            autoScroll_.start(kAutoScrollMs, this);
        }
        return;
    }
    autoScroll_.stop();
    extendSelectionTo(point);
}

void EditBox::autoScrollStep() {
    const int height = viewport()->height();
    const qreal h = layout_->rowHeight();
    // Farther past the edge, faster.
    const int past = dragPoint_.y() < 0 ? -dragPoint_.y() : dragPoint_.y() - height + 1;
    // One row, and one more for each row's height past the edge: 45 pixels past with rows of 20
    // gives 3 rows a step. Ten is the most.
    const qsizetype rows = std::clamp<qsizetype>(qsizetype(past / h) + 1, 1, 10);
    scrollTo(advance(topPlace(), dragPoint_.y() < 0 ? -rows : rows));
    // After the scrolling, because the point has to be looked up among the rows now in view.
    extendSelectionTo(dragPoint_);
}

void EditBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        autoScroll_.stop();
        gutterPress_.reset();
        // Still set, this means that the press on the selection never became a drag. It was a
        // click, so the selection goes and the caret is put there.
        if (maybeDrag_) {
            maybeDrag_ = false;
            setCaret(positionAt(event->position().toPoint()), false);
        }
        if (selecting_) {
            selecting_ = false;
            // Offered once when the button is released, not with each move of the drag.
            publishSelection();
        }
    }
    event->accept();
}

void EditBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this event in place of the second press. In the gutter and for other buttons it is
    // handled as a press, or every second quick click there would be lost.
    if (event->button() != Qt::LeftButton || event->position().x() < gutter_) {
        mousePressEvent(event);
        return;
    }
    commitPreedit();
    maybeDrag_ = false;
    const QPoint point = event->position().toPoint();
    unit_ = Unit::Word;
    std::tie(unitFrom_, unitTo_) = model_.wordAt(characterAt(point));
    selectRange(unitFrom_, unitTo_);
    selecting_ = true;
    // Starts the time within which mousePressEvent takes a press near this point for the third
    // click.
    lastDoubleClick_.start();
    doubleClickPoint_ = point;
    event->accept();
}

// ---- drag and drop -------------------------------------------------------------------------

namespace {

// Text for other programs has LF line breaks; text from them any of LF, CR or CR LF.
QString toPlainText(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

// Makes each kind of line break a CR LF, the form the box holds. A CR followed by an LF is one
// break, so "a\nb\r\nc\r" becomes "a\r\nb\r\nc\r\n". The extra room reserved is for the characters
// this adds.
QString fromPlainText(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 32);
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            out += u"\r\n";
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

bool carriesText(const QMimeData* data) {
    // Files dropped are the window's business: it opens them.
    return data && data->hasText() && !data->hasUrls();
}

} // namespace

void EditBox::startDrag() {
    maybeDrag_ = false;
    if (!model_.hasSelection())
        return;
    // Read before exec, which runs an event loop until the drop, during which the selection can
    // change. The range is used afterwards only if the text still reaches its end.
    const qsizetype from = selFrom();
    const qsizetype to = selTo();
    auto* dragged = new QMimeData;
    dragged->setText(toPlainText(selText()));
    QDrag* drag = new QDrag(this); // deleted by Qt when the drag ends
    drag->setMimeData(dragged);
    droppedHere_ = false;
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // Moved to another program: the text leaves this one. A move inside the box was done
    // by the drop itself.
    if (action == Qt::MoveAction && !droppedHere_ && model_.size() >= to) {
        model_.select(from, to);
        replaceSelection(QString(), EditKind::Other);
    }
}

void EditBox::dragEnterEvent(QDragEnterEvent* event) {
    if (!carriesText(event->mimeData())) {
        event->ignore();
        return;
    }
    dragMoveEvent(event);
}

void EditBox::dragMoveEvent(QDragMoveEvent* event) {
    if (!carriesText(event->mimeData())) {
        event->ignore();
        return;
    }
    const qsizetype pos = positionAt(event->position().toPoint());
    // Moves come often, so the view is redrawn only when the place of the drop changes.
    if (dropCaret_ != pos) {
        dropCaret_ = pos;
        viewport()->update();
    }
    // Within the box a drag moves the text, or copies it with Ctrl held. For a drag from elsewhere
    // the action its source proposes is taken.
    if (event->source() == this) {
        event->setDropAction(event->modifiers() & Qt::ControlModifier ? Qt::CopyAction
                                                                      : Qt::MoveAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

void EditBox::dragLeaveEvent(QDragLeaveEvent* event) {
    dropCaret_ = -1;
    viewport()->update();
    event->accept();
}

void EditBox::dropEvent(QDropEvent* event) {
    dropCaret_ = -1;
    viewport()->update();
    if (!carriesText(event->mimeData())) {
        event->ignore();
        return;
    }
    // Committing changes the text, so it has to come before any position is worked out.
    commitPreedit();
    const qsizetype pos = positionAt(event->position().toPoint());
    const QString text = fromPlainText(event->mimeData()->text());
    const bool inside = event->source() == this;
    // Text from another program is always inserted; only a drag that began in this box without
    // Ctrl takes its text away from the old place.
    const bool copy = !inside || (event->modifiers() & Qt::ControlModifier);
    const qsizetype from = selFrom();
    const qsizetype to = selTo();
    if (inside) {
        // Tells startDrag, which is still waiting in exec, that the text was moved here, so that
        // it does not remove the selection a second time.
        droppedHere_ = true;
        event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
    } else {
        event->acceptProposedAction();
    }
    event->accept();
    if (inside && !copy) {
        if (pos >= from && pos <= to) {
            setCaret(pos, false); // onto itself: nothing moves
            return;
        }
        // One edit over the stretch the move spans, so one undo takes it back.
        const qsizetype start = std::min(from, pos);
        const qsizetype end = std::max(to, pos);
        // With "bc" dragged from 1 to 3 in "abcdef" and dropped at 5, "de" lies between. The
        // stretch from 1 to 5 becomes "debc", the text "adebcf", and the moved part starts at 5 -
        // 2 = 3, where it is selected again.
        const QString moved = model_.selectedText();
        const QString between =
            pos < from ? store().mid(pos, from - pos) : store().mid(to, pos - to);
        const QString result = pos < from ? moved + between : between + moved;
        replaceRange(start, end - start, result, EditKind::Other);
        const qsizetype movedAt = pos < from ? pos : pos - moved.size();
        selectRange(movedAt, movedAt + moved.size());
        return;
    }
    // A bare caret at the drop drops the old selection first; otherwise the dropped text would
    // replace it.
    model_.setCaret(pos, false);
    replaceSelection(text, EditKind::Other);
    selectRange(pos, pos + text.size()); // the dropped text stays selected
}

void EditBox::contextMenuEvent(QContextMenuEvent* event) {
    // The window shows menus of its own on a right click; the box never opens one.
    event->accept();
}

// ---- focus and the caret's blinking --------------------------------------------------------

void EditBox::restartBlink() {
    caretShown_ = true;
    // The flash time is for a full cycle of shown and hidden, so the timer runs at half: 1000 ms
    // toggles the caret each 500. At 0 or less blinking is off, and the caret stays shown.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        blink_.start(flash / 2, this);
    else
        blink_.stop();
}

void EditBox::focusInEvent(QFocusEvent* event) {
    restartBlink();
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void EditBox::focusOutEvent(QFocusEvent* event) {
    // The text being composed is left to the input method, which commits it or keeps it for
    // when the focus comes back.
    blink_.stop();
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

void EditBox::timerEvent(QTimerEvent* event) {
    if (event->timerId() == autoScroll_.timerId()) {
        // The selection may have ended without the release that stops this timer, in which case it
        // stops itself here.
        if (selecting_)
            autoScrollStep();
        else
            autoScroll_.stop();
        return;
    }
    if (event->timerId() != blink_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    caretShown_ = !caretShown_;
    // Only a strip around the caret is redrawn. Its x was cut to whole pixels, so two more on each
    // side cover what was drawn.
    viewport()->update(cursorRect().adjusted(-2, 0, 2, 0));
}

// ---- accessibility -------------------------------------------------------------------------

int EditBox::characterCount() const {
    return int(store().size());
}

// Both ends are brought into the text, and an end before the start gives an empty text. Positions
// here are the box's own, with CR LF as two characters, unlike the offsets of accessibleText.
QString EditBox::textRange(int start, int end) const {
    start = std::clamp(start, 0, characterCount());
    end = std::clamp(end, start, characterCount());
    return store().mid(start, end - start);
}

int EditBox::accessibleCount() const {
    return accessibleOffset(store().size());
}

int EditBox::accessibleOffset(qsizetype pos) const {
    // Offsets count characters as a screen reader does (AT-SPI counts code points, and Qt's
    // bridge passes the offsets on as they are): each CR LF before it counts one, and so does
    // each character outside the Basic Multilingual Plane.
    pos = model_.normalized(pos);
    if (pos > 0 && pos < store().size() && store().at(pos).isLowSurrogate() &&
        store().at(pos - 1).isHighSurrogate())
        --pos; // inside a pair: the character's own offset
    // In "a", CR LF, "b", an emoji and "c", the "c" stands at position 6. One line break and one
    // pair lie before it, so its offset is 6 - 1 - 1 = 4.
    return int(pos - store().lineOf(pos) - store().pairsBefore(pos));
}

qsizetype EditBox::positionOfAccessible(int offset) const {
    offset = std::clamp(offset, 0, accessibleCount());
    // The first position whose offset is the one asked for: never between the CR and the LF
    // of a line break, nor between the halves of a surrogate pair, which share the offset of
    // the position after them.
    qsizetype low = 0;
    qsizetype high = store().size();
    // Offsets never fall as positions grow, so halving the range finds the first position that
    // reaches the one asked for, without counting through the text.
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (accessibleOffset(mid) < offset)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

QString EditBox::accessibleText(int start, int end) const {
    const qsizetype from = positionOfAccessible(start);
    // An end before the start counts as the start, which gives an empty text.
    const qsizetype to = positionOfAccessible(std::max(start, end));
    // Line by line: each line's text as shown, each line break as one LF.
    QString out;
    out.reserve(to - from);
    qsizetype pos = from;
    for (qsizetype line = store().lineOf(from); pos < to; ++line) {
        const qsizetype lineEnd = store().lineStart(line) + store().lineLength(line);
        out += shownText(store().mid(pos, std::min(to, lineEnd) - pos));
        // The range ends within this line or right at its end, so its line break is not part of
        // it.
        if (to <= lineEnd)
            break;
        out += u'\n';
        // Past the CR and the LF, to the start of the next line.
        pos = lineEnd + 2;
    }
    return out;
}

int EditBox::lineStartOf(int position) const {
    return int(store().lineStart(store().lineOf(position)));
}

// The end lies before the line's CR LF; for the last line it is the end of the text.
int EditBox::lineEndOf(int position) const {
    const qsizetype line = store().lineOf(position);
    return int(store().lineStart(line) + store().lineLength(line));
}

// Called once the model has changed. The text before pos is the same as it was, so the offset
// computed from the new text holds for the old one too. Qt has separate events for replacing,
// inserting and removing, and nothing is sent when both texts are empty.
void EditBox::notifyAccessibility(qsizetype pos, const QString& removedText,
                                  const QString& insertedText) {
    if (!QAccessible::isActive())
        return;
    const int offset = accessibleOffset(pos);
    const QString removed = shownWithBreaks(removedText);
    const QString inserted = shownWithBreaks(insertedText);
    if (!removed.isEmpty() && !inserted.isEmpty()) {
        QAccessibleTextUpdateEvent e(this, offset, removed, inserted);
        QAccessible::updateAccessibility(&e);
    } else if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent e(this, offset, inserted);
        QAccessible::updateAccessibility(&e);
    } else if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent e(this, offset, removed);
        QAccessible::updateAccessibility(&e);
    }
}

} // namespace editbox
