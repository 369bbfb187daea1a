#include "platform/MessageBox.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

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

// Room on the screen that a box's frame, icon, margins and buttons take beside its text.
constexpr int kRoomBesideText = 240;
// Qt wraps a message's lines at about this width; a line cut to it stays one line.
constexpr int kLineWidth = 480;

} // namespace

QString fitMessageText(const QString& text, const QFontMetrics& metrics, int width, int lines) {
    QStringList kept = text.split(u'\n');
    const qsizetype most = std::max(2, lines);
    if (kept.size() > most) {
        kept.resize(most - 1);
        kept << QStringLiteral("…");
    }
    for (QString& line : kept)
        if (metrics.horizontalAdvance(line) > width)
            line = metrics.elidedText(line, Qt::ElideMiddle, width);
    return kept.join(u'\n');
}

int QtMessageBox::show(QWidget* owner, const QString& text, const QString& title, int flags) {
    AnswerRequiredBox box(owner);
    box.setWindowTitle(title);
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The box stays on the screen, its buttons in reach, however long the text.
    if (const QScreen* screen =
            owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QFontMetrics metrics(box.font());
        shown = fitMessageText(shown, metrics, std::min(kLineWidth, area.width() / 2),
                               (area.height() - kRoomBesideText) / metrics.lineSpacing());
    }
    box.setText(shown);
    box.setTextFormat(Qt::PlainText);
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
        return (flags & 0x0F) == mb::YesNoCancel ? mb::AnswerCancel : mb::AnswerOk;
    }
}

} // namespace platform
