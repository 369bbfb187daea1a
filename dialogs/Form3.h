#pragma once

#include <optional>
#include <QWidget>

class Form1;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

// The settings dialog "設定": the editor's font name and size, the colour scheme, and whether the
// markup is coloured and the lines numbered. Modeless and without an owner window; it reads the
// main window's editor when it loads and writes it only on "OK!".
class Form3 : public QWidget {
    Q_OBJECT
public:
    explicit Form3(Form1& main);
    ~Form3() override;

    // Fills the font list and presets the controls from the editor, Black, Syntax and
    // LineNumbers.
    void Form_Load();
    // Steps the size box by one point for each change of the spinner's position.
    void VScroll1_Change();
    // "OK!": applies font name, size, colour scheme and the two options, then closes.
    void Command1_Click();
    // "Cancel": closes without change.
    void Command3_Click();

    QLabel* Label3 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr; // the size box
    QScrollBar* VScroll1 = nullptr;
    QLabel* Label14 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check3 = nullptr; // the markup in colours
    QCheckBox* Check4 = nullptr; // line numbers
    QPushButton* Command1 = nullptr;
    QPushButton* Command3 = nullptr;

    // The spinner's previous position; unset until the first change after loading.
    std::optional<int> LastScrollValue;

signals:
    // The dialog has closed (OK!, Cancel or its close box).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Form1& main_;
};
