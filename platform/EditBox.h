#pragma once

#include <QPlainTextEdit>

namespace platform {

// The editor box. Outside, it speaks the model the editor's commands count
// with: the text has CR LF line breaks, a lone CR or LF inside a line is kept
// as it is, and positions and lengths count characters of that text (a CR LF
// counts two). Inside, a CR LF is a block break; the few characters the text
// document reserves for itself are kept as private stand-ins, so every
// character survives a load and a save unchanged.
class EditBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit EditBox(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    int selStart() const;
    int selLength() const;
    QString selText() const;
    void setSelStart(int start);
    void setSelLength(int length);
    // Replaces the selection, leaves the caret after the new text and raises
    // changed().
    void setSelText(const QString& text);

    // The editor's undo record: whether an edit can be taken back, take it back,
    // forget it.
    bool canUndo() const;
    void undoOnce();
    void emptyUndoBuffer();

    QString fontName() const;
    void setFontName(const QString& name);
    double fontSize() const;
    void setFontSize(double points);
    void setColors(const QColor& background, const QColor& text);

    // Whether the text holds one of the noncharacters the box keeps as stand-ins inside a line
    // (U+FDD2 to U+FDD6): such text would not come back unchanged.
    static bool holdsStandIn(QStringView text);

    // Model <-> widget text forms (exposed for tests and for the clipboard
    // conversion).
    static QString toWidgetText(const QString& modelText);
    static QString toModelText(const QString& widgetText);

signals:
    // The text changed, for whatever reason.
    void changed();
    // A key about to be typed, before the character is inserted: its character
    // code.
    void keyPressed(int keyAscii);
    // Mouse button pressed: 1 left, 2 right, 4 middle; shift state 1 Shift, 2
    // Ctrl, 4 Alt.
    void mouseDown(int button, int shift, QPoint pos);
    void mouseMoved(int button, int shift, QPoint pos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    int modelPosition(int docPos) const;
    int documentPosition(int modelPos) const;
    void selectModelRange(int start, int length);
};

// The key code the key handlers see for a key event, or -1 for a key that types
// nothing.
int keyAsciiFor(const QKeyEvent& event);

} // namespace platform
