#include "dialogs/Form3.h"

#include "app/Form1.h"
#include "dialogs/SettingsRules.h"
#include "editbox/EditBox.h"
#include "platform/Fonts.h"
#include "platform/ScreenUnits.h"

#include <algorithm>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {

// The inner area, in twips, before the editor's options were added below the colour scheme.
constexpr double kInnerWidth = 5220;
constexpr double kInnerHeight = 2625;
// The options' column: under the colour scheme's check box, a row apart, left of the buttons
// when they fit there (else below them), with the room below the buttons kept below them.
constexpr double kOptionsLeft = 480;
constexpr double kOptionsTop = 2160;
constexpr double kOptionsStep = 360;
constexpr double kOptionsHeight = 255;
constexpr double kOptionsRight = 2400; // the buttons start at 2520
constexpr double kBottomRoom = kInnerHeight - 2160 - 255;

// The spinner's range and resting place: it can move 50 steps either way from the middle.
constexpr int kSpinnerMaximum = 100;
constexpr int kSpinnerMiddle = 50;

// The colour check box: a greyed state (only a settings file brings it) gives way to a plain
// checked or unchecked one at the first click, from greyed to checked.
class ColourCheckBox final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {
        if (checkState() == Qt::PartiallyChecked) {
            setTristate(false);
            setCheckState(Qt::Checked);
            return;
        }
        QCheckBox::nextCheckState();
    }
};

// A drop-down list read by its name, as on other desktops; Qt's own names it by its value on
// Linux. Its value is the chosen item, and its action opens the list.
class NamedComboAccessible final : public QAccessibleWidget {
public:
    explicit NamedComboAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return static_cast<const QComboBox*>(object())->currentText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction())
            static_cast<QComboBox*>(object())->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }
};

// Assistive technologies read the dialog as a dialog, not as a plain pane, and its font list by
// its label.
QAccessibleInterface* dialogAccessible(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* const widget = static_cast<QWidget*>(object);
    if (className == u"Form3")
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    if (className == u"QComboBox" && qobject_cast<Form3*>(widget->window()))
        return new NamedComboAccessible(static_cast<QComboBox*>(widget));
    return nullptr;
}

QFont labelFont() {
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPointSizeF(9);
    font.setBold(true);
    return font;
}

} // namespace

// A dialog window to the window manager (no maximise or minimise buttons where it honours the
// type), without an owner.
Form3::Form3(Form1& main)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , main_(main) {
    static const bool accessible = [] {
        QAccessible::installFactory(dialogAccessible);
        return true;
    }();
    (void)accessible;
    setWindowTitle(QStringLiteral("設定"));
    setWindowIcon(main.windowIcon());
    setFixedSize(platform::twipsToPixelsX(this, kInnerWidth),
                 platform::twipsToPixelsY(this, kInnerHeight));

    const auto place = [this](QWidget* w, double left, double top, double width, double height) {
        w->setGeometry(platform::twipsToPixelsX(this, left), platform::twipsToPixelsY(this, top),
                       platform::twipsToPixelsX(this, width),
                       platform::twipsToPixelsY(this, height));
    };
    const auto label = [&](const QString& caption, double left, double top, double width,
                           double height, bool sizedToText) {
        auto* l = new QLabel(caption, this);
        l->setFont(labelFont());
        place(l, left, top, width, height);
        if (sizedToText)
            l->adjustSize();
        return l;
    };

    Label3 = label(QStringLiteral("[フォントの設定]"), 120, 120, 1380, 180, true);
    Label1 = label(QStringLiteral("Font Name"), 480, 480, 1335, 255, false);
    Combo1 = new QComboBox(this);
    Combo1->setEditable(false);
    place(Combo1, 480, 720, 2775, 300);
    Label2 = label(QStringLiteral("Font Size"), 3480, 480, 975, 255, false);
    Text1 = new QLineEdit(QStringLiteral("10"), this);
    place(Text1, 3480, 720, 735, 300);
    VScroll1 = new QScrollBar(Qt::Vertical, this);
    VScroll1->setRange(0, 32767);
    VScroll1->setValue(0);
    // A drag changes the position once, where the thumb is let go.
    VScroll1->setTracking(false);
    VScroll1->setFocusPolicy(Qt::TabFocus);
    place(VScroll1, 4200, 720, 375, 300);
    Label14 = label(QStringLiteral("[その他]"), 120, 1320, 735, 180, true);
    Check2 = new ColourCheckBox(QStringLiteral("背景を黒、文字を白に"), this);
    place(Check2, 480, 1800, 2535, 255);
    Command1 = new QPushButton(QStringLiteral("OK!"), this);
    place(Command1, 2520, 2160, 975, 255);
    Command3 = new QPushButton(QStringLiteral("Cancel"), this);
    place(Command3, 3840, 2160, 975, 255);
    Check3 = new QCheckBox(QStringLiteral("タグに色を付ける"), this);
    Check4 = new QCheckBox(QStringLiteral("行番号を表示する"), this);
    {
        // As wide as their captions need; the dialog grows only by the rows they take.
        const int need = std::max(Check3->sizeHint().width(), Check4->sizeHint().width());
        const bool besideButtons =
            need <= platform::twipsToPixelsX(this, kOptionsRight - kOptionsLeft);
        const double top = besideButtons ? kOptionsTop : kOptionsTop + kOptionsStep;
        const int left = platform::twipsToPixelsX(this, kOptionsLeft);
        const int height = platform::twipsToPixelsY(this, kOptionsHeight);
        for (int i = 0; QCheckBox * box : {Check3, Check4}) {
            box->setGeometry(left, platform::twipsToPixelsY(this, top + i++ * kOptionsStep), need,
                             height);
        }
        setFixedSize(width(), platform::twipsToPixelsY(this, top + kOptionsStep + kOptionsHeight +
                                                                 kBottomRoom));
    }
    for (QPushButton* button : {Command1, Command3}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // Each control is named by its label, as assistive technologies read it.
    Label1->setBuddy(Combo1);
    Label2->setBuddy(Text1);
    Combo1->setAccessibleName(Label1->text());
    Text1->setAccessibleName(Label2->text());
    VScroll1->setAccessibleName(Label2->text());

    setTabOrder(Command1, Command3);
    setTabOrder(Command3, Combo1);
    setTabOrder(Combo1, Text1);
    setTabOrder(Text1, Check2);
    setTabOrder(Check2, VScroll1);
    setTabOrder(VScroll1, Check3);
    setTabOrder(Check3, Check4);
    Command1->setFocus();

    connect(VScroll1, &QScrollBar::valueChanged, this, &Form3::VScroll1_Change);
    connect(Command1, &QPushButton::clicked, this, &Form3::Command1_Click);
    connect(Command3, &QPushButton::clicked, this, &Form3::Command3_Click);
}

Form3::~Form3() = default;

void Form3::Form_Load() {
    const QStringList items = fontListItems(platform::screenFontFamilies());
    Combo1->clear();
    Combo1->addItems(items);
    Combo1->setCurrentIndex(fontListSelection(items, main_.Text1->fontName()));

    Text1->setText(sizeBoxText(main_.Text1->fontSize()));

    LastScrollValue.reset();
    VScroll1->setMaximum(kSpinnerMaximum);
    VScroll1->setSingleStep(1);
    VScroll1->setPageStep(1);
    VScroll1->setValue(kSpinnerMiddle); // runs VScroll1_Change once, which keeps the size

    Check2->setTristate(false);
    Check2->setCheckState(checkStateForBlack(main_.Black));
    Check3->setChecked(main_.Syntax == 1);
    Check4->setChecked(main_.LineNumbers == 1);
}

void Form3::VScroll1_Change() {
    const int position = VScroll1->value();
    const int size = steppedSize(Text1->text(), LastScrollValue.value_or(kSpinnerMiddle), position);
    Text1->setText(QString::number(size));
    LastScrollValue = position;
}

void Form3::Command1_Click() {
    // With an empty font list there is no item to take; the editor keeps its font.
    if (Combo1->currentIndex() >= 0)
        main_.Text1->setFontName(Combo1->currentText());
    // A size that is not a positive number leaves the editor's size as it is.
    if (const std::optional<double> size = fontSizeToApply(Text1->text()))
        main_.Text1->setFontSize(*size);
    main_.Black = blackForCheckState(Check2->checkState());
    main_.Syntax = Check3->isChecked() ? 1 : 0;
    main_.LineNumbers = Check4->isChecked() ? 1 : 0;
    main_.ChangeColor();
    main_.ShowLineNumbers();
    close();
}

void Form3::Command3_Click() {
    close();
}

void Form3::keyPressEvent(QKeyEvent* event) {
    // Neither button is the default one, yet Enter presses the button that has the focus, as
    // on Windows. Other keys go their usual way.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (focusWidget() == Command1 || focusWidget() == Command3)) {
        static_cast<QPushButton*>(focusWidget())->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form3::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closed();
}
