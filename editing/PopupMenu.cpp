// A pop-up menu drawn with the style's menu items, laying out only the rows it shows.
#include "editing/PopupMenu.h"
#include "editing/MenuGeometry.h"
#include "editing/PopupMenuAccessible.h"

#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace {

// How many of the captions estimated widest are measured exactly when the menu opens.
constexpr qsizetype kMeasuredWidest = 8;
// How often a scroll arrow under the pointer moves the rows by one.
constexpr int kScrollIntervalMs = 50;

} // namespace

// The popup window takes the font and palette registered for QMenu, and mouse tracking is on so
// that the highlight follows the pointer with no button held. The items belong to itemOwner_, a
// child of the menu, and are destroyed with it.
PopupMenu::PopupMenu(const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Popup)
    , title_(title)
    , itemOwner_(new QObject(this)) {
    installPopupMenuAccessibility();
    setWindowTitle(title);
    setAttribute(Qt::WA_X11NetWmWindowTypePopupMenu);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The font and colours a menu has on this desktop.
    setFont(QApplication::font("QMenu"));
    setPalette(QApplication::palette("QMenu"));
}

PopupMenu::~PopupMenu() = default;

// The item is owned by the menu but not part of it until insertItems() is called.
QAction* PopupMenu::createItem(const QString& caption) {
    return new QAction(caption, itemOwner_);
}

QAction* PopupMenu::addItem(const QString& caption) {
    QAction* item = createItem(caption);
    insertItems(nullptr, {item});
    return item;
}

QAction* PopupMenu::addSeparator() {
    QAction* item = createItem(QString());
    item->setSeparator(true);
    insertItems(nullptr, {item});
    return item;
}

// Builds the joined list once, so a large batch costs one pass instead of a shift per item. A
// `before` that isn't in the menu counts as null and the items go at the end. items_ holds hidden
// items too; rows_ is made from it when the menu opens.
void PopupMenu::insertItems(QAction* before, const QList<QAction*>& created) {
    const qsizetype at = before ? items_.indexOf(before) : -1;
    if (at < 0) {
        items_.append(created);
        return;
    }
    QList<QAction*> joined;
    joined.reserve(items_.size() + created.size());
    joined.append(items_.first(at));
    joined.append(created);
    joined.append(items_.sliced(at));
    items_ = std::move(joined);
}

QAction* PopupMenu::rowItem(qsizetype row) const {
    return row >= 0 && row < rowCount() ? rows_[size_t(row)] : nullptr;
}

qsizetype PopupMenu::rowOf(const QAction* item) const {
    // Accessibility tools ask for every row: the rows are indexed once per opening, on demand.
    if (rowIndex_.isEmpty() && !rows_.empty()) {
        rowIndex_.reserve(qsizetype(rows_.size()));
        for (size_t r = 0; r < rows_.size(); ++r)
            rowIndex_.insert(rows_[r], qsizetype(r));
    }
    // -1 for an item without a row, such as a hidden one.
    return rowIndex_.value(item, -1);
}

// ---- layout ----------------------------------------------------------------------------------

int PopupMenu::frameWidth() const {
    return style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this);
}

// The area left for rows inside the frame, the margins and, when the menu scrolls, the two arrows.
// It depends on scrolls_ and the current size, so applySize() has to set both before it is used
// for layout.
QRect PopupMenu::viewport() const {
    const int fw = frameWidth();
    const int hm = style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, this);
    const int vm = style()->pixelMetric(QStyle::PM_MenuVMargin, nullptr, this);
    const int scroller =
        scrolls_ ? style()->pixelMetric(QStyle::PM_MenuScrollerHeight, nullptr, this) : 0;
    return rect().adjusted(fw + hm, fw + vm + scroller, -(fw + hm), -(fw + vm + scroller));
}

// The arrows span the width inside the frame, directly against its top and bottom edges. The
// rectangle is empty when the menu doesn't scroll, so scrollerAt() then finds no arrow.
QRect PopupMenu::scrollerRect(Scroller which) const {
    if (!scrolls_ || which == Scroller::None)
        return {};
    const int fw = frameWidth();
    const int h = style()->pixelMetric(QStyle::PM_MenuScrollerHeight, nullptr, this);
    const int y = which == Scroller::Up ? fw : height() - fw - h;
    return QRect(fw, y, width() - 2 * fw, h);
}

PopupMenu::Scroller PopupMenu::scrollerAt(const QPoint& pos) const {
    if (scrollerRect(Scroller::Up).contains(pos))
        return Scroller::Up;
    if (scrollerRect(Scroller::Down).contains(pos))
        return Scroller::Down;
    return Scroller::None;
}

void PopupMenu::initItemOption(QStyleOptionMenuItem& option, qsizetype row) const {
    const QAction* item = rows_[size_t(row)];
    option.initFrom(this);
    option.palette = palette();
    // initFrom() took over the state of the whole widget; the row's state is built from nothing so
    // that the menu's focus or hover doesn't show on every row.
    option.state = QStyle::State_None;
    if (window()->isActiveWindow())
        option.state |= QStyle::State_Active;
    if (isEnabled() && item->isEnabled())
        option.state |= QStyle::State_Enabled;
    else
        option.palette.setCurrentColorGroup(QPalette::Disabled);
    // Attributes the item's own font leaves unset come from the menu's font.
    option.font = item->font().resolve(font());
    option.fontMetrics = QFontMetrics(option.font);
    if (row == current_ && !item->isSeparator())
        option.state |=
            QStyle::State_Selected | (pressed_ ? QStyle::State_Sunken : QStyle::State_None);
    option.menuHasCheckableItems = false;
    option.checkType = QStyleOptionMenuItem::NotCheckable;
    if (item->isCheckable()) {
        option.menuHasCheckableItems = true;
        option.checkType = item->actionGroup() && item->actionGroup()->isExclusive()
                               ? QStyleOptionMenuItem::Exclusive
                               : QStyleOptionMenuItem::NonExclusive;
        option.checked = item->isChecked();
    }
    option.menuItemType =
        item->isSeparator() ? QStyleOptionMenuItem::Separator : QStyleOptionMenuItem::Normal;
    option.text = item->isSeparator() ? QString() : item->text();
    // The same width for every row, so that the shortcuts line up in one column.
    option.reservedShortcutWidth = shortcutWidth_;
    option.maxIconWidth = 0;
    option.menuRect = rect();
}

// Turns the visible items into rows and works out heights and a first caption width. It needs
// neither the window's size nor its place, so applySize() can build on its results.
void PopupMenu::layoutRows() {
    rows_.clear();
    rowIndex_.clear();
    for (QAction* item : std::as_const(items_))
        if (item->isVisible())
            rows_.push_back(item);
    const size_t n = rows_.size();

    // Every row of a kind is as high as the next: the style is asked once for each kind.
    QStyleOptionMenuItem option;
    option.initFrom(this);
    option.font = font();
    option.fontMetrics = fontMetrics();
    option.checkType = QStyleOptionMenuItem::NotCheckable;
    option.maxIconWidth = 0;
    option.reservedShortcutWidth = 0;
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.text = QStringLiteral("X");
    const QSize text(fontMetrics().horizontalAdvance(option.text), fontMetrics().height());
    itemHeight_ = style()->sizeFromContents(QStyle::CT_MenuItem, &option, text, this).height();
    option.menuItemType = QStyleOptionMenuItem::Separator;
    option.text.clear();
    separatorHeight_ =
        style()->sizeFromContents(QStyle::CT_MenuItem, &option, QSize(0, 0), this).height();

    // Running tops with one extra entry for the total height. Items of 20 and a separator of 8 in
    // the order item, separator, item give 0, 20, 28, 48. The sums never fall, which the binary
    // searches below depend on.
    rowTop_.assign(n + 1, 0);
    for (size_t r = 0; r < n; ++r)
        rowTop_[r + 1] = rowTop_[r] + (rows_[r]->isSeparator() ? separatorHeight_ : itemHeight_);

    // The width: no caption is shaped but the few that their characters' advances say are the
    // widest; the rows shown are measured exactly as they come into view.
    if (!advances_ || advances_->font() != font())
        advances_ = std::make_unique<CaptionAdvances>(font());
    // Kept sorted with the widest estimate first and never longer than kMeasuredWidest after a row
    // is handled, so the last entry is the one a new row has to beat.
    std::vector<std::pair<int, size_t>> widest;
    widest.reserve(size_t(kMeasuredWidest) + 1);
    const auto byEstimate = [](const auto& a, const auto& b) { return a.first > b.first; };
    hasTabs_ = false;
    shortcutWidth_ = 0;
    for (size_t r = 0; r < n; ++r) {
        const QAction* item = rows_[r];
        if (item->isSeparator())
            continue;
        const QString caption = item->text();
        QStringView shown(caption);
        // What follows a tab is the shortcut text; it gets a column of its own and is left out of
        // the caption's estimate.
        if (const qsizetype tab = caption.indexOf(u'\t'); tab >= 0) {
            hasTabs_ = true;
            shortcutWidth_ =
                std::max(shortcutWidth_, fontMetrics().horizontalAdvance(caption.mid(tab + 1)));
            shown = shown.left(tab);
        }
        const int estimate = advances_->estimate(shown);
        if (qsizetype(widest.size()) < kMeasuredWidest || estimate > widest.back().first) {
            widest.insert(std::upper_bound(widest.begin(), widest.end(),
                                           std::pair<int, size_t>{estimate, r}, byEstimate),
                          {estimate, r});
            if (qsizetype(widest.size()) > kMeasuredWidest)
                widest.pop_back();
        }
    }
    // -1 marks a row not measured yet; measureShownRows() fills it in when the row comes into
    // view.
    measured_.assign(n, -1);
    captionWidth_ = 0;
    for (const auto& [estimate, r] : widest) {
        const QString caption = rows_[r]->text();
        // Without a tab indexOf() gives -1, and left(-1) returns the whole caption.
        const QString shown = caption.left(caption.indexOf(u'\t'));
        measured_[r] = fontMetrics().boundingRect(QRect(), Qt::TextShowMnemonic, shown).width();
        captionWidth_ = std::max(captionWidth_, measured_[r]);
    }
}

// Sizes and places the window from the measured widths. It runs again when a wider caption scrolls
// into view, and starts from pointer_ each time, so a menu that has grown may flip to the other
// side.
void PopupMenu::applySize() {
    QStyleOptionMenuItem option;
    option.initFrom(this);
    option.font = font();
    option.fontMetrics = fontMetrics();
    option.checkType = QStyleOptionMenuItem::NotCheckable;
    option.maxIconWidth = 0;
    option.menuItemType = QStyleOptionMenuItem::Normal;
    // The tab in the sample lets the style allow for a shortcut column when some caption has one.
    option.text = hasTabs_ ? QStringLiteral("X\tX") : QStringLiteral("X");
    option.reservedShortcutWidth = shortcutWidth_;
    const int itemWidth = style()
                              ->sizeFromContents(QStyle::CT_MenuItem, &option,
                                                 QSize(captionWidth_, fontMetrics().height()), this)
                              .width();
    const int fw = frameWidth();
    const int hm = style()->pixelMetric(QStyle::PM_MenuHMargin, nullptr, this);
    const int vm = style()->pixelMetric(QStyle::PM_MenuVMargin, nullptr, this);
    const QSize wanted(itemWidth + 2 * (fw + hm), rowTop_.back() + 2 * (fw + vm));
    // Compared before menuPlacement() cuts the height to the area. Both scrolls_ and the geometry
    // must be set before lastFirstRow() is called, as it reads them through viewport().
    scrolls_ = wanted.height() > area_.height();
    setGeometry(menuPlacement(pointer_, wanted, area_));
    // Keeps the first row valid for the new size, so no empty space opens below the last row.
    first_ = std::min(first_, lastFirstRow());
}

// Measures the rows in view that have no exact width yet. Each row is measured once per opening,
// and the menu only gets wider, so it doesn't jump back and forth while scrolling.
void PopupMenu::measureShownRows() {
    // A row coming into view whose caption is wider than the room kept widens the menu.
    const QRect view = viewport();
    int widest = captionWidth_;
    for (qsizetype r = first_;
         r < rowCount() && rowTop_[size_t(r)] - rowTop_[size_t(first_)] < view.height(); ++r) {
        int& width = measured_[size_t(r)];
        if (width >= 0 || rows_[size_t(r)]->isSeparator())
            continue;
        const QString caption = rows_[size_t(r)]->text();
        width =
            fontMetrics()
                .boundingRect(QRect(), Qt::TextShowMnemonic, caption.left(caption.indexOf(u'\t')))
                .width();
        widest = std::max(widest, width);
    }
    if (widest > captionWidth_) {
        captionWidth_ = widest;
        applySize();
    }
}

qsizetype PopupMenu::lastFirstRow() const {
    if (!scrolls_ || rows_.empty())
        return 0;
    // The first row from which the last one still fits entirely.
    const int needed = rowTop_.back() - viewport().height();
    return qsizetype(std::lower_bound(rowTop_.begin(), rowTop_.end(), needed) - rowTop_.begin());
}

qsizetype PopupMenu::rowsPerPage() const {
    // At least one, so that Page Up and Page Down always move; the inner limit keeps a zero row
    // height from dividing.
    return std::max(1, viewport().height() / std::max(1, itemHeight_));
}

// Empty for a row above the first shown one, including -1, or one starting below the view. A row
// that starts in view but runs past its end keeps its full height, so painting has to clip it.
QRect PopupMenu::rowRect(qsizetype row) const {
    if (row < first_ || row >= rowCount())
        return {};
    const QRect view = viewport();
    const int top = view.top() + rowTop_[size_t(row)] - rowTop_[size_t(first_)];
    // QRect::bottom() is the last row of pixels inside the rectangle, so + 1 gives the first one
    // outside.
    if (top >= view.bottom() + 1)
        return {};
    return QRect(view.left(), top, view.width(), rowTop_[size_t(row) + 1] - rowTop_[size_t(row)]);
}

qsizetype PopupMenu::rowAt(const QPoint& pos) const {
    const QRect view = viewport();
    if (rows_.empty() || !view.contains(pos))
        return -1;
    // Turns the pointer's place into the scale of rowTop_. With tops 0, 20, 28, 48 a y of 20 finds
    // 28 as the next greater top, so the row is 1. Past 48 there is no row, and the result is -1.
    const int y = pos.y() - view.top() + rowTop_[size_t(first_)];
    const auto it = std::upper_bound(rowTop_.begin(), rowTop_.end(), y);
    const qsizetype row = qsizetype(it - rowTop_.begin()) - 1;
    return row >= 0 && row < rowCount() ? row : -1;
}

// A request past either end is held to the range; when nothing changes it returns early, which
// timerEvent() uses to notice the end. Newly shown rows are measured before the repaint, since
// that may resize the window.
void PopupMenu::scrollTo(qsizetype first) {
    first = std::clamp<qsizetype>(first, 0, lastFirstRow());
    if (first == first_)
        return;
    first_ = first;
    measureShownRows();
    update();
}

void PopupMenu::ensureShown(qsizetype row) {
    if (row < 0 || !scrolls_)
        return;
    if (row < first_) {
        scrollTo(row);
        return;
    }
    const int bottom = rowTop_[size_t(row) + 1];
    const int height = viewport().height();
    // Scrolls down just far enough for the whole row. With rows of 20, 90 of room and row 0 on
    // top, row 5 ends at 120; the first top at or past 30 is 40, so row 2 becomes the first.
    if (bottom - rowTop_[size_t(first_)] > height)
        scrollTo(qsizetype(std::lower_bound(rowTop_.begin(), rowTop_.end(), bottom - height) -
                           rowTop_.begin()));
}

// ---- showing ---------------------------------------------------------------------------------

void PopupMenu::popup(const QPoint& pos) {
    // Sent before the rows are laid out, so a handler may still add, hide or rename items for this
    // opening.
    emit aboutToShow();
    const QScreen* screen = QGuiApplication::screenAt(pos);
    if (!screen)
        screen = this->screen();
    const int edge = style()->pixelMetric(QStyle::PM_MenuDesktopFrameWidth, nullptr, this);
    // The screen's free area less the style's desktop margin, or a fixed area when no screen is
    // known.
    area_ = screen ? screen->availableGeometry().adjusted(edge, edge, -edge, -edge)
                   : QRect(QPoint(0, 0), QSize(640, 480));
    // Everything left from an earlier opening is reset. pointer_ also serves pointerHasMoved() as
    // the point movement is measured from, and a null chosen_ is what exec() returns if nothing is
    // picked.
    pointer_ = pos;
    first_ = 0;
    current_ = -1;
    pressed_ = false;
    pointerMoved_ = false;
    wheelDelta_ = 0;
    chosen_ = nullptr;
    // The order matters: applySize() needs the row tops and caption width, and measureShownRows()
    // needs the viewport that applySize() settles.
    layoutRows();
    applySize();
    measureShownRows();
    show();
    QAccessibleEvent started(this, QAccessible::PopupMenuStart);
    QAccessible::updateAccessibility(&started);
}

// Shows the menu and waits in a local event loop until hideEvent() ends it. activateRow() triggers
// the item in the same event that hides the menu, so its handlers have run by the time the choice
// is returned.
QAction* PopupMenu::exec(const QPoint& pos) {
    QEventLoop loop;
    loop_ = &loop;
    // A handler may destroy the menu while the loop runs; no member may be touched afterwards
    // unless this pointer is still set.
    QPointer<PopupMenu> self(this);
    popup(pos);
    // If the menu was hidden again while opening, the exit request came before the loop started
    // and would be lost, leaving the loop to wait for good.
    if (isVisible())
        loop.exec();
    if (!self)
        return nullptr;
    loop_ = nullptr;
    return chosen_;
}

// Choosing, Escape and a press outside all end here, so this is where the scroll timer is stopped
// and exec() is released.
void PopupMenu::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    scrollTimer_.stop();
    scrolling_ = Scroller::None;
    emit aboutToHide();
    QAccessibleEvent ended(this, QAccessible::PopupMenuEnd);
    QAccessible::updateAccessibility(&ended);
    if (loop_)
        loop_->exit();
}

void PopupMenu::activateRow(qsizetype row) {
    // Some styles let a disabled item be highlighted, so being selectable is not enough to be
    // chosen.
    if (!selectable(row) || !rows_[size_t(row)]->isEnabled())
        return;
    // Hiding runs aboutToHide handlers, which may delete the item or the menu with it. Past hide()
    // only this guarded pointer is used.
    QPointer<QAction> item = rows_[size_t(row)];
    chosen_ = item;
    pressed_ = false;
    // Hidden first, so that a dialog opened by the item doesn't appear with the menu still up.
    hide();
    if (item)
        item->trigger();
}

// ---- the highlighted row ---------------------------------------------------------------------

bool PopupMenu::selectable(qsizetype row) const {
    if (row < 0 || row >= rowCount() || rows_[size_t(row)]->isSeparator())
        return false;
    // The style decides whether a disabled item may carry the highlight.
    return rows_[size_t(row)]->isEnabled() ||
           style()->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled, nullptr, this);
}

// Looks from the row next to `from`, so -1 and the row count are valid starts: from -1 going down
// row 0 comes first, from n going up row n - 1. At most n rows are tried, which ends the search
// when nothing can be selected; the result is then -1.
qsizetype PopupMenu::nextSelectable(qsizetype from, int step, bool wrap) const {
    const qsizetype n = rowCount();
    for (qsizetype i = 0, r = from; i < n; ++i) {
        r += step;
        if (r < 0 || r >= n) {
            if (!wrap)
                return -1;
            r = r < 0 ? n - 1 : 0;
        }
        if (selectable(r))
            return r;
    }
    return -1;
}

void PopupMenu::setCurrentRow(qsizetype row) {
    // A separator or a place beside the rows clears the highlight instead of leaving it on the old
    // row.
    if (!selectable(row))
        row = -1;
    if (row == current_)
        return;
    // Only the two rows that change are repainted; for -1 the rectangle is empty and nothing is.
    update(rowRect(current_));
    current_ = row;
    update(rowRect(current_));
    if (row < 0)
        return;
    rows_[size_t(row)]->hover();
    if (hasFocus() || isActiveWindow()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        // The row number serves as the accessible child's index.
        focus.setChild(int(row));
        QAccessible::updateAccessibility(&focus);
    }
}

// The highlight as the keys move it: a failed search keeps the present row, and the new row is
// scrolled into view. The mouse uses setCurrentRow() instead, so rows don't shift under the
// pointer.
void PopupMenu::moveCurrent(qsizetype row) {
    if (row < 0)
        return;
    setCurrentRow(row);
    ensureShown(row);
}

// ---- painting --------------------------------------------------------------------------------

void PopupMenu::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    QStyleOptionMenuItem panel;
    panel.initFrom(this);
    panel.state = QStyle::State_None;
    panel.checkType = QStyleOptionMenuItem::NotCheckable;
    panel.maxIconWidth = 0;
    panel.reservedShortcutWidth = 0;
    // Painted from back to front: panel, empty area, rows, arrows and last the frame, so that the
    // frame stays on top.
    style()->drawPrimitive(QStyle::PE_PanelMenu, &panel, &p, this);

    const QRect view = viewport();
    QStyleOptionMenuItem empty = panel;
    empty.menuItemType = QStyleOptionMenuItem::EmptyArea;
    empty.rect = rect();
    empty.menuRect = rect();
    style()->drawControl(QStyle::CE_MenuEmptyArea, &empty, &p, this);

    p.save();
    // The last row may be only partly in view; without the clip it would run into the margin or
    // the lower arrow.
    p.setClipRect(view);
    for (qsizetype r = first_; r < rowCount(); ++r) {
        const QRect box = rowRect(r);
        // Rows are in order from top to bottom, so the first one without a rectangle ends the
        // visible part.
        if (box.isEmpty())
            break;
        if (!event->rect().intersects(box))
            continue;
        QStyleOptionMenuItem option;
        initItemOption(option, r);
        option.rect = box;
        style()->drawControl(QStyle::CE_MenuItem, &option, &p, this);
    }
    p.restore();

    if (scrolls_) {
        for (const Scroller which : {Scroller::Up, Scroller::Down}) {
            QStyleOptionMenuItem scroller = panel;
            scroller.menuItemType = QStyleOptionMenuItem::Scroller;
            scroller.rect = scrollerRect(which);
            scroller.menuRect = rect();
            // An arrow is drawn disabled once there is nothing more to scroll to on its side.
            const bool can = which == Scroller::Up ? first_ > 0 : first_ < lastFirstRow();
            scroller.state = can ? QStyle::State_Enabled : QStyle::State_None;
            if (!can)
                scroller.palette.setCurrentColorGroup(QPalette::Disabled);
            if (which == Scroller::Down)
                scroller.state |= QStyle::State_DownArrow;
            p.save();
            p.setClipRect(scroller.rect);
            style()->drawControl(QStyle::CE_MenuScroller, &scroller, &p, this);
            p.restore();
        }
    }

    if (const int fw = frameWidth(); fw > 0) {
        QStyleOptionFrame frame;
        frame.rect = rect();
        frame.palette = palette();
        frame.state = QStyle::State_None;
        frame.lineWidth = fw;
        frame.midLineWidth = 0;
        style()->drawPrimitive(QStyle::PE_FrameMenu, &frame, &p, this);
    }
}

// ---- keys ------------------------------------------------------------------------------------

void PopupMenu::keyPressEvent(QKeyEvent* event) {
    // Every key stays with the menu while it shows.
    event->accept();
    int key = event->key();
    if (key == Qt::Key_Tab)
        key = Qt::Key_Down;
    else if (key == Qt::Key_Backtab)
        key = Qt::Key_Up;
    const qsizetype n = rowCount();
    switch (key) {
    case Qt::Key_Up:
        // With no highlight, Up starts past the end and lands on the last selectable row, while
        // Down starts at -1 and lands on the first. Both wrap around.
        moveCurrent(nextSelectable(current_ < 0 ? n : current_, -1, true));
        return;
    case Qt::Key_Down:
        moveCurrent(nextSelectable(current_ < 0 ? -1 : current_, 1, true));
        return;
    case Qt::Key_Home:
        moveCurrent(nextSelectable(-1, 1, false));
        return;
    case Qt::Key_End:
        moveCurrent(nextSelectable(n, -1, false));
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const bool down = key == Qt::Key_PageDown;
        const qsizetype page = rowsPerPage();
        qsizetype target =
            current_ < 0 ? (down ? first_ - 1 : first_ + page) : current_ + (down ? page : -page);
        // -1 and n are allowed because nextSelectable() can start just outside the rows.
        target = std::clamp<qsizetype>(target, -1, n);
        // The selectable row nearest the target, looking on first the way the key goes.
        qsizetype found =
            selectable(target) ? target : nextSelectable(target, down ? 1 : -1, false);
        // Nothing further that way, so it looks back. With 10 rows, a page of 4 and the highlight
        // on row 8, Page Down aims at 12, is held to 10, finds nothing below and settles on row 9
        // if that is selectable.
        if (found < 0)
            found = nextSelectable(target, down ? -1 : 1, false);
        moveCurrent(found);
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With no highlight current_ is -1, which activateRow() ignores, so the menu stays open.
        activateRow(current_);
        return;
    case Qt::Key_Space:
        if (style()->styleHint(QStyle::SH_Menu_SpaceActivatesItem, nullptr, this)) {
            activateRow(current_);
            return;
        }
        // In a style where Space doesn't choose, it goes on to the mnemonic search like any other
        // character.
        break;
    case Qt::Key_Escape:
        hide();
        return;
    default:
        break;
    }

    // A plain letter chooses the item whose mnemonic it is; several such items take turns.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Ctrl and Meta combinations, and keys that give no single character, choose nothing.
    if (event->text().size() != 1 ||
        (mods != Qt::NoModifier && mods != Qt::ShiftModifier && mods != Qt::AltModifier))
        return;
    const QChar wanted = event->text().at(0).toUpper();
    qsizetype match = -1;
    qsizetype matches = 0;
    qsizetype afterCurrent = -1;
    for (qsizetype r = 0; r < n; ++r) {
        const QAction* item = rows_[size_t(r)];
        if (item->isSeparator() || !item->isEnabled() || captionMnemonic(item->text()) != wanted)
            continue;
        if (match < 0)
            match = r;
        // The first match below the highlight; with no highlight, current_ is -1 and this is
        // simply the first match.
        if (afterCurrent < 0 && r > current_)
            afterCurrent = r;
        ++matches;
    }
    // A single match is chosen at once, while several only move the highlight. With matches on
    // rows 2 and 5, the key goes from 2 to 5 and from 5 back to 2.
    if (matches == 1)
        activateRow(match);
    else if (matches > 1)
        moveCurrent(afterCurrent >= 0 ? afterCurrent : match);
}

// ---- mouse -----------------------------------------------------------------------------------

bool PopupMenu::pointerHasMoved(const QPoint& global) {
    // The pointer that opened the menu stands on it: a slight movement of the hand, or the
    // release of the button that opened it, chooses nothing.
    if (!pointerMoved_ && (global - pointer_).manhattanLength() > QApplication::startDragDistance())
        pointerMoved_ = true;
    // Once true it stays true until the next popup(), so coming back to the starting point doesn't
    // turn the mouse off again.
    return pointerMoved_;
}

void PopupMenu::mousePressEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event); // a press outside closes the menu
        return;
    }
    event->accept();
    // A press inside is deliberate, so later moves count however short they are.
    pointerMoved_ = true;
    pressed_ = true;
    const QPoint pos = event->position().toPoint();
    // A press on an arrow scrolls by one row and leaves the highlight alone.
    if (const Scroller which = scrollerAt(pos); which != Scroller::None) {
        scrollTo(first_ + (which == Scroller::Up ? -1 : 1));
        return;
    }
    setCurrentRow(rowAt(pos));
    // When the row was highlighted already, setCurrentRow() returns early; this repaint shows its
    // pressed look.
    update(rowRect(current_));
}

void PopupMenu::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QPoint pos = event->position().toPoint();
    if (!pointerHasMoved(event->globalPosition().toPoint()))
        return;
    const Scroller which = scrollerAt(pos);
    // The timer is started only on entering an arrow; restarting it on every move would hold the
    // scrolling back. As this comes before the check for the menu's edge, moving out of the window
    // stops it too.
    if (which != scrolling_) {
        scrolling_ = which;
        if (which == Scroller::None)
            scrollTimer_.stop();
        else
            scrollTimer_.start(kScrollIntervalMs, this);
    }
    if (!rect().contains(pos))
        return;
    // Lets a button held since before the menu opened be dragged onto an item and released there,
    // without a separate press.
    if (event->buttons() != Qt::NoButton)
        pressed_ = true;
    if (which == Scroller::None)
        setCurrentRow(rowAt(pos));
}

void PopupMenu::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // The button that opened the menu is released without a press or a drag here, and is ignored.
    if (!pressed_)
        return;
    pressed_ = false;
    const QPoint pos = event->position().toPoint();
    if (scrollerAt(pos) != Scroller::None)
        return;
    const qsizetype row = rowAt(pos);
    // Only the highlighted row can be chosen. On a disabled item the menu stays open and the row
    // just loses its pressed look.
    if (row >= 0 && row == current_ && rows_[size_t(row)]->isEnabled())
        activateRow(row);
    else if (row < 0 || rows_[size_t(row)]->isEnabled())
        hide(); // released beside the items, or on a separator
    else
        update(rowRect(current_));
}

void PopupMenu::wheelEvent(QWheelEvent* event) {
    event->accept();
    // Fine-grained wheels send parts of a step, which are added up until they make a whole one.
    // Three deltas of 50 make 150: one step of 120, with 30 kept for the next event.
    wheelDelta_ += event->angleDelta().y();
    const int steps = wheelDelta_ / QWheelEvent::DefaultDeltasPerStep;
    if (steps == 0)
        return;
    wheelDelta_ -= steps * QWheelEvent::DefaultDeltasPerStep;
    scrollTo(first_ - qsizetype(steps) * QApplication::wheelScrollLines());
    // Other rows are now under a pointer that hasn't moved, so the highlight is looked up again.
    setCurrentRow(rowAt(event->position().toPoint()));
}

void PopupMenu::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    scrollTimer_.stop();
    scrolling_ = Scroller::None;
    // Nothing stays highlighted without the pointer, so Enter then chooses nothing until a key
    // moves the highlight again.
    setCurrentRow(-1);
}

void PopupMenu::timerEvent(QTimerEvent* event) {
    if (event->timerId() != scrollTimer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    const qsizetype before = first_;
    scrollTo(first_ + (scrolling_ == Scroller::Up ? -1 : 1));
    // No movement means the end is reached. scrolling_ keeps its value, so the timer doesn't start
    // again while the pointer stays on the same arrow.
    if (first_ == before)
        scrollTimer_.stop();
}
