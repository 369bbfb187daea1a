#include "tags/Form2.h"

#include "editbox/EditBox.h"
#include "encoding/CodePage.h"
#include "platform/KeyCode.h"
#include "platform/OwnedWindow.h"
#include "platform/ScreenUnits.h"
#include "tags/PopupWindowKind.h"
#include "tags/TagList.h"

#include <algorithm>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

namespace {

// The inner area and the list, twips; the list is a little larger than the area.
constexpr double kInnerWidth = 2505;
constexpr double kInnerHeight = 1290;
constexpr double kListWidth = 2535;
constexpr double kListHeight = 1140;

// Assistive technologies read the popup as a window, not as a plain pane.
QAccessibleInterface* popupAccessible(const QString& className, QObject* object) {
    if (className == u"Form2" && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

TagListBox::TagListBox(Form2& owner)
    : QListWidget(&owner)
    , owner_(owner) {}

void TagListBox::takeKey(QKeyEvent& event) {
    keyPressEvent(&event);
}

void TagListBox::takeInput(QInputMethodEvent& event) {
    inputMethodEvent(&event);
}

bool TagListBox::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && !owner_.isHidden()) {
        event->accept();
        return true;
    }
    return QListWidget::event(event);
}

void TagListBox::mousePressEvent(QMouseEvent* event) {
    owner_.takeKeyboard();
    QListWidget::mousePressEvent(event);
}

void TagListBox::keyboardSearch(const QString& /*search*/) {}

void TagListBox::keyPressEvent(QKeyEvent* event) {
    if (owner_.passToEditor(*event))
        return;
    // Alt+F4 closes the window that has the keys, here the popup, when no window manager took
    // the key first.
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier) {
        event->accept();
        owner_.close();
        return;
    }
    const int code = platform::keyCode(*event);
    if (code >= 0) {
        owner_.List1_KeyPress(code);
        if (owner_.isHidden()) { // the key closed the popup
            event->accept();
            return;
        }
    }
    // A list box copies nothing: Ctrl+C is a control code like any other.
    if (event->matches(QKeySequence::Copy)) {
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TagListBox::inputMethodEvent(QInputMethodEvent* event) {
    if (owner_.passToEditor(*event))
        return;
    int cursor = int(event->preeditString().size());
    for (const QInputMethodEvent::Attribute& a : event->attributes())
        if (a.type == QInputMethodEvent::Cursor)
            cursor = std::clamp(a.start, 0, cursor);
    showComposition(event->preeditString(), cursor);
    for (const QChar ch : event->commitString()) {
        if (owner_.isHidden())
            break;
        owner_.List1_KeyPress(ch.unicode());
    }
    event->accept();
}

void TagListBox::showComposition(const QString& text, int cursor) {
    // The text being composed is drawn over the foot of the list, underlined as an input
    // method draws it, until it is committed or given up; the input method is told where.
    compositionCursor_ = cursor;
    if (text.isEmpty()) {
        endComposition();
        return;
    }
    if (!composition_) {
        composition_ = new QLabel(this);
        composition_->setObjectName(QStringLiteral("composition"));
        composition_->setAutoFillBackground(true);
        composition_->setFrameShape(QFrame::Box);
        composition_->setBackgroundRole(QPalette::Base);
        QFont underlined = font();
        underlined.setUnderline(true);
        composition_->setFont(underlined);
    }
    composition_->setText(text);
    const int height = composition_->sizeHint().height();
    composition_->setGeometry(0, std::max(0, this->height() - height), width(), height);
    composition_->show();
    composition_->raise();
    if (QInputMethod* const im = QGuiApplication::inputMethod())
        im->update(Qt::ImCursorRectangle);
}

void TagListBox::endComposition() {
    if (composition_ && !composition_->isHidden()) {
        composition_->hide();
        composition_->clear();
    }
}

QString TagListBox::composition() const {
    return composition_ && !composition_->isHidden() ? composition_->text() : QString();
}

QRect TagListBox::compositionCursorRect() const {
    const QFontMetrics metrics(font());
    if (!composition_ || composition_->isHidden())
        return QRect(2, std::max(0, height() - metrics.height() - 2), 1, metrics.height());
    const QRect area = composition_->contentsRect().translated(composition_->pos());
    const int x = metrics.horizontalAdvance(composition_->text().left(compositionCursor_));
    return QRect(area.left() + composition_->margin() + x, area.top(), 1, area.height());
}

bool TagListBox::focusNextPrevChild(bool /*next*/) {
    return false; // Tab is a key of the popup's handler
}

Form2::Form2(editbox::EditBox& editor, QString& commandName)
    : QWidget(nullptr, popupWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowCloseButtonHint))
    , CommandName(commandName)
    , Text1(&editor)
    , editorId_(&editor)
    , viewportId_(editor.viewport()) {
    static const bool accessible = [] {
        QAccessible::installFactory(popupAccessible);
        return true;
    }();
    (void)accessible;
    setWindowTitle(QStringLiteral("Tag List"));
    resize(platform::twipsToPixelsX(this, kInnerWidth),
           platform::twipsToPixelsY(this, kInnerHeight));
    List1 = new TagListBox(*this);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setUniformItemSizes(true);
    List1->setAccessibleName(QStringLiteral("Tag List"));
    // A popup surface gets no frame from the compositor: its caption and close box are drawn
    // here, above the inner area, and count in the popup's outer height as a title bar does.
    const int top = popupHasFrame(*this) ? 0 : addCaption();
    if (top > 0)
        resize(width(), height() + top);
    List1->setGeometry(0, top, platform::twipsToPixelsX(this, kListWidth),
                       platform::twipsToPixelsY(this, kListHeight));
    setFocusProxy(List1);
    connect(&editor, &QObject::destroyed, this, &QObject::deleteLater);
    onPopupSurfacePressed(*this, [this] { showPopup(); });
    Form_Load();
}

int Form2::addCaption() {
    auto* const caption = new QWidget(this);
    caption->setObjectName(QStringLiteral("caption"));
    caption->setAutoFillBackground(true);
    QPalette colours = caption->palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::WindowText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    caption->setPalette(colours);
    auto* const layout = new QHBoxLayout(caption);
    layout->setContentsMargins(4, 1, 1, 1);
    layout->setSpacing(2);
    auto* const title = new QLabel(windowTitle(), caption);
    layout->addWidget(title, 1);
    auto* const closeBox = new QToolButton(caption);
    closeBox->setObjectName(QStringLiteral("closeBox"));
    closeBox->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this));
    closeBox->setAutoRaise(true);
    closeBox->setFocusPolicy(Qt::NoFocus);
    closeBox->setAccessibleName(QStringLiteral("閉じる"));
    layout->addWidget(closeBox);
    connect(closeBox, &QToolButton::clicked, this, &QWidget::close);
    const int height = std::max(title->sizeHint().height(), closeBox->sizeHint().height()) + 2;
    caption->setGeometry(0, 0, width(), height);
    return height;
}

Form2::~Form2() {
    setHandOver(false);
}

void Form2::Form_Load() {
    items_ = readSortedTagList(tagListPath(), encodings::systemCodePage());
    List1->addItems(items_);
    SelectMatchingTag(CommandName);
}

double Form2::Height() const {
    int outer = frameGeometry().height();
    // Until the window system has framed the popup (before its first showing) the title bar
    // is not counted; the main window's frame stands in for it.
    if (outer == height() && Text1 && popupHasFrame(*this)) {
        const QWidget* main = Text1->window();
        outer += main->frameGeometry().height() - main->geometry().height();
    }
    return platform::pixelsToTwipsY(this, outer);
}

void Form2::setTop(double twips) {
    move(frameGeometry().left(), platform::twipsToPixelsY(this, twips));
}

void Form2::setLeft(double twips) {
    move(platform::twipsToPixelsX(this, twips), frameGeometry().top());
}

void Form2::showPopup() {
    List1->endComposition(); // one left from an earlier opening is over
    preparePopupShow(*this, Text1 ? Text1->window() : nullptr);
    show();
    raise();
    focusList();
}

void Form2::focusList() {
    List1->setFocus();
    setHandOver(true);
}

void Form2::setHandOver(bool on) {
    if (on == handOver_)
        return;
    handOver_ = on;
    if (Text1)
        Text1->setKeysLent(on);
    QWidget* const main = on && Text1 ? Text1->window() : nullptr;
    mainWindowId_ = main;
    mainSurfaceId_ = main ? static_cast<QObject*>(main->windowHandle()) : nullptr;
    if (!on)
        List1->endComposition(); // what the input method composes now is the editor's
    // Application-wide: a key is matched against the main window's shortcuts before any event
    // reaches the editor itself, and the shortcut override goes to the editor first.
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void Form2::unload() {
    const bool hadFocus = isActiveWindow();
    const bool hadKeyboard = hadFocus || handOver_;
    setHandOver(false);
    QWidget* const main = Text1 ? Text1->window() : nullptr;
    hide();
    unloaded_ = true;
    // The keys typed from now on are the main window's: when the user had given the popup the
    // focus, it goes back at once, not once the window manager gets round to it.
    if (hadFocus && main && main->windowHandle())
        platform::takeInputFocus(*main->windowHandle());
    if (hadKeyboard && main) {
        main->raise();
        main->activateWindow();
        Text1->setFocus();
    }
    emit unloaded();
    // Keys typed before the focus came back still arrive here; the popup lives on, hidden,
    // passing them to the editor until the main window has the focus again.
    if (hadFocus && main && !main->isActiveWindow()) {
        mainId_ = main;
        main->installEventFilter(this);
        return;
    }
    deleteLater();
}

bool Form2::passToEditor(QEvent& event) {
    if (!unloaded_ || !Text1)
        return false;
    QCoreApplication::sendEvent(Text1, &event);
    event.accept();
    return true;
}

void Form2::takeKeyboard() {
    setHandOver(true);
}

int Form2::listIndex() const {
    const QList<QListWidgetItem*> selected = List1->selectedItems();
    return selected.isEmpty() ? -1 : List1->row(selected.first());
}

void Form2::closeEvent(QCloseEvent* event) {
    event->accept();
    unload();
}

void Form2::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        setHandOver(false);
    QWidget::changeEvent(event);
}

bool Form2::eventFilter(QObject* watched, QEvent* event) {
    if (unloaded_) {
        // Installed on the main window after an unload: once it is active, no key is on its way
        // here any more.
        if (watched == mainId_ && event->type() == QEvent::WindowActivate)
            deleteLater();
        return QWidget::eventFilter(watched, event);
    }
    // Installed on the application only while the hand-over lasts. Only the editor's
    // keyboard and mouse events are looked at, told by the identity of the object they go to.
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress &&
        type != QEvent::InputMethod && type != QEvent::InputMethodQuery &&
        type != QEvent::MouseButtonPress && type != QEvent::WindowActivate)
        return QWidget::eventFilter(watched, event);
    if (!handOver_)
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::MouseButtonPress || type == QEvent::WindowActivate) {
        // The user went back to the main window on purpose: a press anywhere on it (into the
        // text, on the menu bar; every press there passes its window-system window first), or
        // its activation after the popup had the focus (a click on its title bar).
        if (watched == viewportId_ || watched == mainSurfaceId_ ||
            (type == QEvent::WindowActivate && watched == mainWindowId_))
            setHandOver(false);
        return QWidget::eventFilter(watched, event);
    }
    if (watched != editorId_)
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::InputMethodQuery) {
        answerInputMethodQuery(*static_cast<QInputMethodQueryEvent*>(event));
        return true;
    }
    if (type == QEvent::ShortcutOverride) {
        // Taken as a key: no shortcut of the main window fires, and the key press that follows
        // comes here.
        event->accept();
        return true;
    }
    // Keys and committed input-method text both belong to the list; the editor gets nothing,
    // and the event goes no further. They are handed to the list directly: sent as events,
    // they would be matched against the shortcuts again.
    if (type == QEvent::KeyPress)
        List1->takeKey(*static_cast<QKeyEvent*>(event));
    else
        List1->takeInput(*static_cast<QInputMethodEvent*>(event));
    event->accept();
    return true;
}

void Form2::answerInputMethodQuery(QInputMethodQueryEvent& event) const {
    event.accept();
    if (!Text1)
        return;
    const Qt::InputMethodQueries queries = event.queries();
    for (int bit = 0; bit < 32; ++bit) {
        const auto query = Qt::InputMethodQuery(1u << bit);
        if (!(queries & query))
            continue;
        if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle) {
            // The composition's caret, in the editor's coordinates, as the input method wants
            // them (it maps them through the focus widget's window).
            const QRect r = List1->compositionCursorRect();
            event.setValue(query,
                           QRect(Text1->mapFromGlobal(List1->mapToGlobal(r.topLeft())), r.size()));
        } else {
            event.setValue(query, Text1->inputMethodQuery(query));
        }
    }
}

// ---- keys ----------------------------------------------------------------------------------

void Form2::List1_KeyPress(int KeyAscii) {
    switch (KeyAscii) {
    case 9:
    case 13:
        InsertSelectedTag(CommandName);
        CommandName.clear();
        unload();
        break;
    case 27:
        CommandName.clear();
        unload();
        break;
    case 32: {
        const int index = listIndex();
        if (index < List1->count() - 1) {
            List1->setCurrentRow(index + 1);
            List1->scrollToItem(List1->currentItem());
        }
        break;
    }
    case 8:
        if (CommandName.isEmpty()) {
            unload();
            break;
        }
        CommandName.chop(1);
        if (Text1) {
            const int s = Text1->selStart();
            if (s > 0) {
                Text1->setSelStart(s - 1);
                Text1->setSelLength(1);
                Text1->setSelText(QString());
            }
        }
        if (CommandName.isEmpty())
            unload();
        else
            SelectMatchingTag(CommandName);
        break;
    default:
        CommandName += QChar(char16_t(KeyAscii));
        EchoTypedTag(CommandName);
        SelectMatchingTag(CommandName);
        break;
    }
}

void Form2::SelectMatchingTag(const QString& text) {
    const int index = firstMatchingTag(items_, text);
    if (index < 0)
        return; // no item begins with the text: the selection stays
    List1->setCurrentRow(index);
    List1->scrollToItem(List1->item(index));
}

void Form2::EchoTypedTag(const QString& text) {
    if (!Text1)
        return;
    const int s = Text1->selStart();
    const int n = int(text.size());
    if (s - n + 1 < 0)
        return;
    Text1->setSelStart(s - n + 1);
    Text1->setSelLength(n - 1);
    Text1->setSelText(text);
    focusList();
}

void Form2::InsertSelectedTag(const QString& text) {
    if (!Text1)
        return;
    const int s = Text1->selStart();
    const int n = int(text.size());
    if (s - n < 0)
        return;
    Text1->setSelStart(s - n);
    Text1->setSelLength(n);
    const int index = listIndex();
    Text1->setSelText(index < 0 ? QString() : items_.at(index));
}
