#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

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
