#pragma once

#include <QListWidget>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace editbox {
class EditBox;
}
class Form2;

// The popup's list: every key that types a character goes to the popup's handler first, then,
// while the popup is still open, gets the list's standard treatment. Tab never moves the focus.
class TagListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TagListBox(Form2& owner);

    // A key or committed input-method text typed elsewhere that belongs to the list.
    void takeKey(QKeyEvent& event);
    void takeInput(QInputMethodEvent& event);

    // Off: only the popup's own search moves the selection.
    void keyboardSearch(const QString& search) override;

protected:
    // Every key is the list's own: no shortcut of the main window fires while the list has
    // the keyboard.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Committed input-method text is typing: each character goes to the popup's handler.
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    Form2& owner_;
};

// The tag popup "Tag List": a top-level window without owner holding the sorted tag list. It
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
    // Shows the popup modeless, in front, with the list focused. The popup never takes the
    // window system's keyboard focus, whose move would come later than asked and race with
    // the keys typed meanwhile: the main window keeps it, and every key that reaches the editor
    // is handed to the list until the user clicks back into the editor.
    void showPopup();
    // Hides the popup, ends the hand-over of the editor's keys, emits `unloaded` and deletes
    // the popup once the event in hand is done (it may be its own key). When the popup had
    // the keyboard, the editor has it again.
    void unload();
    // The user went to the popup with the mouse: keys typed from now on are the list's.
    void takeKeyboard();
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
    void SelectMatchingTag(const QString& text);
    void EchoTypedTag(const QString& text);
    void InsertSelectedTag(const QString& text);
    void focusList();
    // While on, the keys that reach the editor go to the list instead.
    void setHandOver(bool on);

    QPointer<editbox::EditBox> Text1;
    // The editor and its viewport for identity tests in the event filter, which may see events
    // of objects under destruction: compared, never cast.
    QPointer<QObject> editorId_;
    QPointer<QObject> viewportId_;
    QStringList items_; // List1's items in list order
    bool handOver_ = false;
};
