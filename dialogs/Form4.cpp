#include "dialogs/Form4.h"

#include "platform/ScreenUnits.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {

// The inner area, in twips.
constexpr double kInnerWidth = 3030;
constexpr double kInnerHeight = 2265;
// The picture box's border on each side, in pixels.
constexpr int kPictureBorder = 2;

QFont pGothic(double points, bool bold) {
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

QColor activeBorderColour() {
    return QColor(0xB4, 0xB4, 0xB4);
}

Form4::Form4(QWidget* parent)
    : QDialog(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Version"));
    resize(platform::twipsToPixelsX(this, kInnerWidth),
           platform::twipsToPixelsY(this, kInnerHeight));
    // The background is the active window border's colour. Neither X11 nor Wayland tells the
    // colour of a window manager's frame, and Qt's palette has no such role: the light grey
    // that Windows gives the active border by default stands in.
    QPalette background = palette();
    background.setColor(QPalette::Window, activeBorderColour());
    setPalette(background);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    const auto at = [this](QWidget* w, double left, double top) {
        w->move(platform::twipsToPixelsX(this, left), platform::twipsToPixelsY(this, top));
    };

    // The picture box takes the size of its picture plus its border.
    Picture1 = new QLabel(this);
    const QPixmap logo(QStringLiteral(":/logo.xpm"));
    Picture1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Picture1->setLineWidth(kPictureBorder);
    Picture1->setPixmap(logo);
    Picture1->setFixedSize(logo.size() + QSize(2 * kPictureBorder, 2 * kPictureBorder));
    Picture1->setFocusPolicy(Qt::TabFocus);
    at(Picture1, 120, 240);

    Label1 = new QLabel(QStringLiteral("Marlune Project"), this);
    Label1->setFont(pGothic(9.75, false));
    Label1->adjustSize();
    at(Label1, 600, 1200);

    Label2 = new QLabel(QStringLiteral("Version ") + QStringLiteral(MARLUNE_VERSION), this);
    Label2->setFont(pGothic(9.75, true));
    Label2->adjustSize();
    at(Label2, 240, 1440);

    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setFont(pGothic(9, true));
    Command1->setAutoDefault(false);
    Command1->setDefault(false);
    Command1->setGeometry(platform::twipsToPixelsX(this, 960), platform::twipsToPixelsY(this, 1800),
                          platform::twipsToPixelsX(this, 975), platform::twipsToPixelsY(this, 255));
    connect(Command1, &QPushButton::clicked, this, &Form4::Command1_Click);

    setTabOrder(Picture1, Command1);
    Picture1->setFocus();
}

Form4::~Form4() = default;

void Form4::Command1_Click() {
    accept();
}

void Form4::keyPressEvent(QKeyEvent* event) {
    // "OK" is not the cancel button: Escape leaves the window open. Enter presses the button
    // only while it has the focus, as on Windows.
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focusWidget() == Command1)
            Command1->click();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
