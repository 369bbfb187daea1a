/*
 * Builds the strip of controls for finding, replacing and going to a line, and turns the user's
 * keys and clicks into signals; it searches nothing itself. All rows live in one grid made once,
 * and setMode picks which of them show, carrying the message and close button along to the row in
 * use. The fields' keys pass through eventFilter first, where Enter becomes a request that depends
 * on the field. Results come back through say, which reads the current mode to choose the field to
 * colour, so the mode is set before a message is given.
 */
#include "find/FindBar.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// The rows of the bar's grid.
constexpr int kFindRow = 0;
constexpr int kReplaceRow = 1;
constexpr int kOptionsRow = 2;
constexpr int kLineRow = 3;

// The buddy must exist already, so the fields are created before their labels. The parent owns the
// label.
QLabel* labelFor(QWidget* parent, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

// A share of 0 gives a and 1 gives b; the result is opaque. With a white base, red 230 and a share
// of 0.35, the red channel is 255 × 0.65 + 230 × 0.35, about 246, and green and blue come to about
// 180: a pale red.
QColor mixed(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

} // namespace

FindBar::FindBar(QWidget* parent)
    : QWidget(parent) {
    // A child widget paints no background by default, and what lies behind the bar would show
    // between its controls.
    setAutoFillBackground(true);
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(4, 2, 2, 2);
    grid_->setVerticalSpacing(2);

    findText = new QLineEdit(this);
    findText->setAccessibleName(QStringLiteral("検索"));
    replaceText = new QLineEdit(this);
    replaceText->setAccessibleName(QStringLiteral("置換後"));
    lineText = new QLineEdit(this);
    lineText->setAccessibleName(QStringLiteral("行へ移動"));
    lineText->setInputMethodHints(Qt::ImhDigitsOnly);
    lineText->setMaximumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12);
    message = new QLabel(this);
    message->setAccessibleName(QStringLiteral("検索の結果"));
    // Messages can quote a regular expression's error; left to detect the format, the label could
    // take markup-like characters as rich text.
    message->setTextFormat(Qt::PlainText);
    closeButton = new QToolButton(this);
    closeButton->setText(QStringLiteral("×"));
    closeButton->setAccessibleName(QStringLiteral("閉じる"));
    closeButton->setToolTip(QStringLiteral("閉じる (Esc)"));
    closeButton->setAutoRaise(true);
    // A click leaves the focus where it was, while Tab still reaches the button.
    closeButton->setFocusPolicy(Qt::TabFocus);

    QLabel* const findLabel = labelFor(this, QStringLiteral("検索"), findText);
    grid_->addWidget(findLabel, kFindRow, 0);
    grid_->addWidget(findText, kFindRow, 1);
    grid_->addWidget(message, kFindRow, 2);
    grid_->addWidget(closeButton, kFindRow, 3, Qt::AlignTop);
    // The message and close button stay out of the row lists, since every mode shows them.
    findRow_ = {findLabel, findText};

    replaceButton = new QPushButton(QStringLiteral("置換(&R)"), this);
    replaceAllButton = new QPushButton(QStringLiteral("すべて置換(&A)"), this);
    QLabel* const replaceLabel = labelFor(this, QStringLiteral("置換後"), replaceText);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(replaceButton);
    buttons->addWidget(replaceAllButton);
    buttons->addStretch();
    grid_->addWidget(replaceLabel, kReplaceRow, 0);
    grid_->addWidget(replaceText, kReplaceRow, 1);
    grid_->addLayout(buttons, kReplaceRow, 2);
    replaceRow_ = {replaceLabel, replaceText, replaceButton, replaceAllButton};

    matchCase = new QCheckBox(QStringLiteral("大文字と小文字を区別"), this);
    regex = new QCheckBox(QStringLiteral("正規表現"), this);
    ignoreWidth = new QCheckBox(QStringLiteral("全角と半角を区別しない"), this);
    // A regular expression compares the widths as they are.
    ignoreWidth->setToolTip(QStringLiteral("正規表現では使えません"));
    auto* options = new QHBoxLayout;
    options->addWidget(matchCase);
    options->addWidget(regex);
    options->addWidget(ignoreWidth);
    options->addStretch();
    grid_->addLayout(options, kOptionsRow, 1, 1, 2);
    optionsRow_ = {matchCase, regex, ignoreWidth};

    QLabel* const lineLabel = labelFor(this, QStringLiteral("行へ移動"), lineText);
    grid_->addWidget(lineLabel, kLineRow, 0);
    grid_->addWidget(lineText, kLineRow, 1);
    lineRow_ = {lineLabel, lineText};
    grid_->setColumnStretch(1, 3);
    grid_->setColumnStretch(2, 2);

    for (QLineEdit* field : {findText, replaceText, lineText})
        field->installEventFilter(this);
    // textEdited and, below, clicked come from the user alone: setText and setChecked from code
    // start no search.
    connect(findText, &QLineEdit::textEdited, this, &FindBar::searchEdited);
    for (QCheckBox* box : {matchCase, regex, ignoreWidth})
        connect(box, &QCheckBox::clicked, this, &FindBar::searchEdited);
    // toggled also fires when code changes the box, so the two boxes agree however the expression
    // option was set.
    connect(regex, &QCheckBox::toggled, this, [this](bool on) { ignoreWidth->setEnabled(!on); });
    connect(closeButton, &QToolButton::clicked, this, &FindBar::closeAsked);
    // This comes last, as it walks the row lists and touches the message and both coloured fields.
    setMode(Mode::Find);
}

// Replace keeps the find and options rows and adds its own; Line shows its row alone.
void FindBar::setMode(Mode mode) {
    mode_ = mode;
    const bool line = mode == Mode::Line;
    for (QWidget* w : findRow_ + optionsRow_)
        w->setVisible(!line);
    for (QWidget* w : replaceRow_)
        w->setVisible(mode == Mode::Replace);
    for (QWidget* w : lineRow_)
        w->setVisible(line);
    // The message and the close button stand in the first row shown.
    grid_->removeWidget(message);
    // Taking a widget out of the grid leaves it a child of the bar, ready to be added at its new
    // cell.
    grid_->removeWidget(closeButton);
    grid_->addWidget(message, line ? kLineRow : kFindRow, 2);
    grid_->addWidget(closeButton, line ? kLineRow : kFindRow, 3, Qt::AlignTop);
    say(QString());
}

editbox::SearchOptions FindBar::options() const {
    editbox::SearchOptions o;
    o.matchCase = matchCase->isChecked();
    o.regex = regex->isChecked();
    o.ignoreWidth = ignoreWidth->isChecked(); // kept while a regular expression leaves it aside
    return o;
}

// Emits no searchEdited, so restoring saved options does not move the editor's selection.
void FindBar::setOptions(const editbox::SearchOptions& options) {
    matchCase->setChecked(options.matchCase);
    regex->setChecked(options.regex);
    ignoreWidth->setChecked(options.ignoreWidth);
    ignoreWidth->setEnabled(!options.regex);
}

// A fault with an empty text counts as none. Both fields are set each time, so colour left from
// another mode goes away.
void FindBar::say(const QString& text, bool fault) {
    message->setText(text);
    faulted_ = fault && !text.isEmpty();
    colourField(findText, faulted_ && mode_ != Mode::Line);
    colourField(lineText, faulted_ && mode_ == Mode::Line);
}

void FindBar::colourField(QLineEdit* field, bool fault) {
    if (!fault) {
        field->setPalette(QPalette());
        return;
    }
    // Mixing starts from the bar's palette, not the field's, or repeated faults would deepen the
    // red each time.
    QPalette p = palette();
    p.setColor(QPalette::Base, mixed(p.color(QPalette::Base), QColor(230, 40, 40), 0.35));
    field->setPalette(p);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Ctrl with a letter is the window's command (Ctrl+U takes back a replacement, Ctrl+S
        // saves), but for the fields' own editing keys.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool fieldKey =
            key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
            key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll);
        // The modifiers must be Ctrl alone; Ctrl+Shift with a letter goes on to the field.
        if (key->modifiers() == Qt::ControlModifier && key->key() >= Qt::Key_A &&
            key->key() <= Qt::Key_Z && !fieldKey) {
            // Returning true keeps the event from the field, which might claim the key; left
            // ignored, it lets the window's shortcut run. Ctrl+F thus opens the find row, while
            // Ctrl+V still pastes.
            event->ignore();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return QWidget::eventFilter(watched, event);
    if (watched == findText)
        emit findAsked(!(key->modifiers() & Qt::ShiftModifier));
    else if (watched == replaceText)
        emit replaceAsked();
    else if (watched == lineText)
        emit lineAsked();
    else
        return QWidget::eventFilter(watched, event);
    // The field never sees this Enter, so it neither handles it nor passes it up to the bar.
    return true;
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    // Escape from any of the bar's controls: they leave it to the bar.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepting stops Escape here; other keys go to the base class, which lets them travel on
        // to the parent.
        event->accept();
        emit closeAsked();
        return;
    }
    QWidget::keyPressEvent(event);
}
