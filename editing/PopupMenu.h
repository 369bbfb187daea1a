#pragma once

#include <memory>
#include <QBasicTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <vector>

class CaptionAdvances;
class QAction;
class QEventLoop;
class QStyleOptionMenuItem;

// A pop-up menu of one column that stays on the screen: a menu taller than the screen scrolls,
// with the style's scroll arrows, the wheel and the keys. It draws its items with the style's
// menu items and lays out only the rows it shows, so that a menu of thousands of items opens
// at once. Its items are actions it owns (a separator is an action too), kept in order in a
// list of its own: they are never added to the widget, whose action list grows slowly.
// Keys as in a menu: arrows (wrapping), Home, End, Page Up/Down, Tab, Return/Enter, Escape, and a
// plain letter for an item's mnemonic. No submenus, icons or shortcuts are shown.
class PopupMenu : public QWidget {
    Q_OBJECT
public:
    PopupMenu(const QString& title, QWidget* parent);
    ~PopupMenu() override;

    QString title() const { return title_; }

    // Every item in menu order, hidden ones included.
    const QList<QAction*>& items() const { return items_; }
    // A new item owned by the menu, not yet placed in it.
    QAction* createItem(const QString& caption);
    QAction* addItem(const QString& caption);
    QAction* addSeparator();
    // Puts `created` (items the menu made) right before `before`, or at the end when
    // `before` is null, in one pass.
    void insertItems(QAction* before, const QList<QAction*>& created);

    // Shows the menu for the pointer at `pos` (global) and returns at once.
    void popup(const QPoint& pos);
    // Shows the menu and returns once it has closed: the chosen item, or null.
    QAction* exec(const QPoint& pos);

    // The rows the menu shows (its visible items, separators included) since it last opened.
    qsizetype rowCount() const { return qsizetype(rows_.size()); }
    QAction* rowItem(qsizetype row) const;
    // The row's place in the widget; empty when the row is scrolled out of view.
    QRect rowRect(qsizetype row) const;
    qsizetype rowOf(const QAction* item) const;
    // The highlighted row, -1 for none.
    qsizetype currentRow() const { return current_; }
    void setCurrentRow(qsizetype row);
    // The first row in view, and whether the menu scrolls at all.
    qsizetype firstShownRow() const { return first_; }
    bool scrolls() const { return scrolls_; }
    // The width the rows keep for their captions.
    int captionWidth() const { return captionWidth_; }
    // Activates a row as a click does: the menu closes, then the item is triggered.
    void activateRow(qsizetype row);

signals:
    void aboutToShow();
    void aboutToHide();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    enum class Scroller { None, Up, Down };

    void layoutRows();
    void measureShownRows();
    void applySize();
    int frameWidth() const;
    QRect viewport() const;
    QRect scrollerRect(Scroller which) const;
    Scroller scrollerAt(const QPoint& pos) const;
    qsizetype rowAt(const QPoint& pos) const;
    qsizetype lastFirstRow() const;
    qsizetype rowsPerPage() const;
    void scrollTo(qsizetype first);
    void ensureShown(qsizetype row);
    bool selectable(qsizetype row) const;
    qsizetype nextSelectable(qsizetype from, int step, bool wrap) const;
    void moveCurrent(qsizetype row);
    void initItemOption(QStyleOptionMenuItem& option, qsizetype row) const;
    bool pointerHasMoved(const QPoint& global);

    QString title_;
    // The items' owner: items are no children of the widget, which walks its children when it
    // shows, hides and paints.
    QObject* itemOwner_;
    QList<QAction*> items_;
    std::vector<QAction*> rows_;
    mutable QHash<const QAction*, qsizetype> rowIndex_; // row by item, built when first asked
    std::vector<int> rowTop_;   // rowTop_[r]: top of row r within the column; one more at the end
    std::vector<int> measured_; // exact caption width of a row once shown, -1 before
    qsizetype first_ = 0;
    qsizetype current_ = -1;
    bool scrolls_ = false;
    int itemHeight_ = 0;
    int separatorHeight_ = 0;
    int captionWidth_ = 0;
    int shortcutWidth_ = 0; // the room after a tab in a caption
    bool hasTabs_ = false;
    QRect area_;     // the screen area the menu stays in
    QPoint pointer_; // where it opened
    std::unique_ptr<CaptionAdvances> advances_;

    bool pointerMoved_ = false;
    bool pressed_ = false;
    Scroller scrolling_ = Scroller::None;
    QBasicTimer scrollTimer_;
    int wheelDelta_ = 0;
    QPointer<QAction> chosen_;
    QEventLoop* loop_ = nullptr;
};
