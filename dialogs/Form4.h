#pragma once

#include <QColor>
#include <QDialog>

class QLabel;
class QPushButton;

// The colour of the active window's border, the version window's background: a fixed light grey
// (#B4B4B4) where the window system does not tell it, which is everywhere this program runs.
QColor activeBorderColour();

// The version window "Version": the logo, the project's name and the program's version, and "OK".
// Shown modal by the main window's "バージョン(&V)"; it holds no state.
class Form4 : public QDialog {
    Q_OBJECT
public:
    explicit Form4(QWidget* parent = nullptr);
    ~Form4() override;

    // "OK": closes the window.
    void Command1_Click();

    QLabel* Picture1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Command1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
