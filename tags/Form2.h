#pragma once

#include <QListWidget>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace editbox {
class EditBox;
}
class Form2;
class QInputMethodQueryEvent;
class QLabel;

// The popup's list: every key that types a character goes to the popup's handler first, then,
// while the popup is still open, gets the list's standard treatment. Tab never moves the focus.
class TagListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TagListBox(Form2& owner);

    // A key or committed input-method text typed elsewhere that belongs to the list.
    void takeKey(QKeyEvent& event);
    void takeInput(QInputMethodEvent& event);

    // The input method's text being composed, shown over the list; "" when none is.
    QString composition() const;
    // Where the input method's caret is in that text, in the list's coordinates: where its
    // candidates belong (at the foot of the list before a composition starts).
    QRect compositionCursorRect() const;
    // The composition shown is over: the popup no longer takes the input method's text.
    void endComposition();

    // Off: only the popup's own search moves the selection.
    void keyboardSearch(const QString& search) override;

protected:
    // Every key is the list's own: no shortcut of the main window fires while the list has
    // the keyboard.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Committed input-method text is typing: each character goes to the popup's handler. The
    // text still being composed is shown over the list.
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void showComposition(const QString& text, int cursor);

    Form2& owner_;
    QLabel* composition_ = nullptr;
    int compositionCursor_ = 0;
};

// The tag popup "Tag List": a tool window owned by the main window holding the sorted tag list. It
// edits the main window's editor only through its selection. Creating it loads it (reads the
// tag list and searches it with CommandName); unload() closes it for good. It owns itself: it
// deletes itself after unload() or once its editor is gone.
class Form2 : public QWidget {
    Q_OBJECT
public:
    // `commandName` is the typed text, owned by the main window so that it outlives the popup.
    Form2(editbox::EditBox& editor, QString& commandName);
    ~Form2() override;

    void Form_Load();
    void List1_KeyPress(int KeyAscii);

    // Outer height and placement, twips.
    double Height() const;
    void setTop(double twips);
    void setLeft(double twips);
    // Shows the popup modeless, in front, with the list focused. The popup does not ask for the
    // window system's keyboard focus, whose move would come later than asked and race with the
    // keys typed meanwhile: the main window keeps it, and every key that reaches the editor is
    // handed to the list until the user clicks back into the editor. A click on the popup
    // gives it the window system's focus (the keys then come to it directly); a click on the
    // main window takes the focus back, and the keys are the editor's again.
    void showPopup();
    // Hides the popup, ends the hand-over of the editor's keys and emits `unloaded`. When the
    // popup had the keyboard, the editor has it again. The popup deletes itself once the event
    // in hand is done (it may be its own key), or, when it had the window system's focus, once
    // the main window has it back.
    void unload();
    // After the unload, a key or input-method text that was typed before the focus came back
    // goes on to the editor; true when it went there.
    bool passToEditor(QEvent& event);
    // The user went to the popup with the mouse: keys typed from now on are the list's.
    void takeKeyboard();
    // Whether the keys that reach the editor are the popup's now.
    bool hasKeys() const { return handOver_; }
    // The selected item's index, -1 when none is selected.
    int listIndex() const;

    TagListBox* List1 = nullptr;
    QString& CommandName;

signals:
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Draws the caption "Tag List" with a close box at the top of a popup surface, which the
    // compositor frames not at all; its height.
    int addCaption();
    void SelectMatchingTag(const QString& text);
    void EchoTypedTag(const QString& text);
    void InsertSelectedTag(const QString& text);
    void focusList();
    // While on, the keys that reach the editor go to the list instead.
    void setHandOver(bool on);
    // The input method asks the editor, which has the focus, where to put its candidates:
    // while the popup takes the keys, it is told where the popup shows the composition.
    void answerInputMethodQuery(QInputMethodQueryEvent& event) const;

    QPointer<editbox::EditBox> Text1;
    // The editor and its viewport for identity tests in the event filter, which may see events
    // of objects under destruction: compared, never cast.
    QPointer<QObject> editorId_;
    QPointer<QObject> viewportId_;
    QStringList items_; // List1's items in list order
    bool handOver_ = false;
    bool unloaded_ = false;
    QPointer<QObject> mainId_; // the main window, for the identity test after an unload
    // While the hand-over lasts: the main window and its window-system window, whose events
    // the filter tells by their identity. Any press there, on the menu bar too, and the main
    // window's activation end the hand-over.
    QPointer<QObject> mainWindowId_;
    QPointer<QObject> mainSurfaceId_;
};
