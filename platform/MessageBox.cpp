/*
 * Shows a modal notice or question through QMessageBox and turns the button chosen into one of the
 * mb answer numbers. show() reads an icon and a button set from flags, sets the box up and blocks
 * in exec(). For a Yes/No question it also clears escapeAllowed, which both event handlers of the
 * box consult.
 */
#include "platform/MessageBox.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>

namespace platform {

namespace {

// Without a Cancel button, Qt would take Escape and the close box as "No" and
// so discard the user's text; here they do nothing.
class AnswerRequiredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool escapeAllowed = true;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!escapeAllowed && event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        // clickedButton() is null until a button is pressed, so the close box is refused before an
        // answer, while closing after one goes through.
        if (!escapeAllowed && !clickedButton()) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

} // namespace

int QtMessageBox::show(QWidget* owner, const QString& text, const QString& title, int flags) {
    AnswerRequiredBox box(owner);
    box.setWindowTitle(title);
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setText(shown);
    // Left to detect the format itself, Qt could take text with tags in it for rich text.
    box.setTextFormat(Qt::PlainText);
    // For example 52 is 48 + 4: 52 & 0x70 gives 48, the warning icon, and 52 & 0x0F gives 4, Yes
    // and No.
    switch (flags & 0x70) {
    case mb::IconWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case mb::IconInformation:
        box.setIcon(QMessageBox::Information);
        break;
    case 16:
        box.setIcon(QMessageBox::Critical);
        break;
    case 32:
        box.setIcon(QMessageBox::Question);
        break;
    default:
        break;
    }
    switch (flags & 0x0F) {
    case mb::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case mb::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.escapeAllowed = false;
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
        return mb::AnswerYes;
    case QMessageBox::No:
        return mb::AnswerNo;
    case QMessageBox::Cancel:
        return mb::AnswerCancel;
    default:
        // Ok arrives here too, as does a box that ended with no button clicked.
        return (flags & 0x0F) == mb::YesNoCancel ? mb::AnswerCancel : mb::AnswerOk;
    }
}

} // namespace platform
