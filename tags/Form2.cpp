#include "tags/Form2.h"

#include "editbox/EditBox.h"
#include "encoding/CodePage.h"
#include "platform/KeyCode.h"
#include "platform/ScreenUnits.h"
#include "tags/PopupWindowKind.h"
#include "tags/TagList.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace {

// The inner area and the list, twips; the list is a little larger than the area.
constexpr double kInnerWidth = 2505;
constexpr double kInnerHeight = 1290;
constexpr double kListWidth = 2535;
constexpr double kListHeight = 1140;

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
    if (event->type() == QEvent::ShortcutOverride) {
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
    const int code = platform::keyCode(*event);
    if (code >= 0) {
        owner_.List1_KeyPress(code);
        if (owner_.isHidden()) { // the key closed the popup
            event->accept();
            return;
        }
    }
    QListWidget::keyPressEvent(event);
}

void TagListBox::inputMethodEvent(QInputMethodEvent* event) {
    for (const QChar ch : event->commitString()) {
        if (owner_.isHidden())
            break;
        owner_.List1_KeyPress(ch.unicode());
    }
    event->accept();
}

bool TagListBox::focusNextPrevChild(bool /*next*/) {
    return false; // Tab is a key of the popup's handler
}

Form2::Form2(editbox::EditBox& editor, QString& commandName)
    : QWidget(nullptr, popupWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowCloseButtonHint | Qt::WindowDoesNotAcceptFocus))
    , CommandName(commandName)
    , Text1(&editor)
    , editorId_(&editor)
    , viewportId_(editor.viewport()) {
    setWindowTitle(QStringLiteral("Tag List"));
    resize(platform::twipsToPixelsX(this, kInnerWidth),
           platform::twipsToPixelsY(this, kInnerHeight));
    List1 = new TagListBox(*this);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setUniformItemSizes(true);
    List1->setGeometry(0, 0, platform::twipsToPixelsX(this, kListWidth),
                       platform::twipsToPixelsY(this, kListHeight));
    setFocusProxy(List1);
    connect(&editor, &QObject::destroyed, this, &QObject::deleteLater);
    onPopupSurfacePressed(*this, [this] { showPopup(); });
    Form_Load();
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
    // Application-wide: a key is matched against the main window's shortcuts before any event
    // reaches the editor itself, and the shortcut override goes to the editor first.
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void Form2::unload() {
    const bool hadKeyboard = isActiveWindow() || handOver_;
    setHandOver(false);
    hide();
    if (hadKeyboard && Text1) {
        // The main window kept the window system's focus; it is asked for all the same, in
        // case a window manager gave the popup the focus on a click.
        QWidget* const main = Text1->window();
        main->raise();
        main->activateWindow();
        Text1->setFocus();
    }
    emit unloaded();
    deleteLater();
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
    // Installed on the application only while the hand-over lasts. Only the editor's
    // keyboard and mouse events are looked at, told by the identity of the object they go to.
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress &&
        type != QEvent::InputMethod && type != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);
    if (!handOver_)
        return QWidget::eventFilter(watched, event);
    if (type == QEvent::MouseButtonPress) {
        if (watched == viewportId_)
            setHandOver(false); // the user went back to the editor on purpose
        return QWidget::eventFilter(watched, event);
    }
    if (watched != editorId_)
        return QWidget::eventFilter(watched, event);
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
