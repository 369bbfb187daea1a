// Find, replace and go to line: the bar at the foot of the main window and its keys.
#include "app/Form1.h"

#include "editbox/EditBox.h"
#include "editbox/TextSearch.h"
#include "find/FindBar.h"
#include "find/LineNumber.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>

namespace {

const QString kNotFound = QStringLiteral("見つかりません");

// The selection as a pattern: the characters a regular expression reads as its own escaped.
QString escapedForRegex(const QString& text) {
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (special.contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

} // namespace

void Form1::buildFindKeys() {
    // Keys of the window, in no menu: the menu bar keeps its items.
    const auto key = [this](const QKeySequence& sequence, auto handler) {
        auto* action = new QAction(this);
        action->setShortcut(sequence);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, handler);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_F), &Form1::openFind);
    key(QKeySequence(Qt::CTRL | Qt::Key_R), &Form1::openReplace);
    key(QKeySequence(Qt::CTRL | Qt::Key_G), &Form1::openGoToLine);
    key(QKeySequence(Qt::Key_F3), [this] { findAgain(true); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { findAgain(false); });
}

FindBar& Form1::makeFindBar() {
    if (findBar_)
        return *findBar_;
    findBar_ = new FindBar(inner_);
    findBar_->hide();
    findBar_->setOptions(FindOptions);
    connect(findBar_, &FindBar::findAsked, this, &Form1::findAgain);
    connect(findBar_, &FindBar::replaceAsked, this, &Form1::replaceOne);
    connect(findBar_->replaceButton, &QPushButton::clicked, this, &Form1::replaceOne);
    connect(findBar_->replaceAllButton, &QPushButton::clicked, this, &Form1::replaceAll);
    connect(findBar_, &FindBar::lineAsked, this, &Form1::goToLine);
    connect(findBar_, &FindBar::closeAsked, this, &Form1::closeFindBar);
    connect(findBar_, &FindBar::searchEdited, this, &Form1::searchAsTyped);
    return *findBar_;
}

void Form1::openFind() {
    makeFindBar().setMode(FindBar::Mode::Find);
    showFindBar();
}

void Form1::openReplace() {
    makeFindBar().setMode(FindBar::Mode::Replace);
    showFindBar();
}

void Form1::openGoToLine() {
    makeFindBar().setMode(FindBar::Mode::Line);
    showFindBar();
}

void Form1::showFindBar() {
    FindBar& bar = *findBar_;
    const editbox::EditModel& model = Text1->model();
    QLineEdit* field = bar.findText;
    if (bar.mode() == FindBar::Mode::Line) {
        const editbox::TextStore& store = model.store();
        bar.lineText->setText(QString::number(store.lineOf(model.caret()) + 1));
        bar.say(QStringLiteral("1～%1").arg(store.lineCount()));
        field = bar.lineText;
    } else {
        // A selection of one line is what to find; else the last search stays.
        const QString selected = model.selectedText();
        const bool oneLine = !selected.isEmpty() && !selected.contains(u'\r') &&
                             !selected.contains(u'\n') &&
                             selected.size() <= bar.findText->maxLength();
        if (oneLine) {
            bar.findText->setText(bar.regex->isChecked() ? escapedForRegex(selected) : selected);
            bar.shown = editbox::Match{model.selFrom(), selected.size()};
        } else {
            bar.shown.reset();
        }
        bar.origin = model.selFrom();
    }
    bar.show();
    bar.raise();
    Form_Resize();
    // The editor grew shorter: what is selected stays in view.
    Text1->setSelection(int(model.anchor()), int(model.caret()));
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

void Form1::closeFindBar() {
    if (!findBar_ || findBar_->isHidden())
        return;
    findBar_->hide();
    findBar_->search.forgetText();
    Form_Resize();
    Text1->setFocus(Qt::OtherFocusReason);
}

int Form1::placeFindBar() {
    if (!findBar_ || findBar_->isHidden())
        return 0;
    const int height = std::min(findBar_->sizeHint().height(), inner_->height());
    findBar_->setGeometry(0, inner_->height() - height, inner_->width(), height);
    return height;
}

bool Form1::preparePattern() {
    FindBar& bar = *findBar_;
    FindOptions = bar.options();
    const QString pattern = bar.findText->text();
    if (pattern != bar.search.pattern() || FindOptions != bar.search.options() ||
        (!bar.search.ready() && bar.search.error().isEmpty()))
        bar.search.setPattern(pattern, FindOptions);
    if (pattern.isEmpty()) {
        bar.say(QString());
        return false;
    }
    if (!bar.search.ready()) {
        bar.say(QStringLiteral("正規表現の誤り（%1 文字目）: %2")
                    .arg(bar.search.errorOffset() + 1)
                    .arg(bar.search.error()),
                true);
        return false;
    }
    return true;
}

void Form1::searchAsTyped() {
    FindBar& bar = *findBar_;
    // The user moved in the editor since the bar last selected there: the search starts
    // from the new place.
    const editbox::EditModel& model = Text1->model();
    if (!bar.stillShown(model.selFrom(), model.selTo()))
        bar.origin = model.selFrom();
    if (!preparePattern())
        return;
    const editbox::Found found = editbox::findWrapping(bar.search, model.store(), bar.origin, true);
    if (!found.match) {
        // Nothing to show: the caret goes back to where the search began.
        Text1->setSelStart(int(bar.origin));
        bar.shown = editbox::Match{bar.origin, 0};
    }
    showFound(found, true);
}

void Form1::findAgain(bool forward) {
    if (!findBar_ || findBar_->findText->text().isEmpty()) {
        openFind(); // nothing was looked for yet
        return;
    }
    FindBar& bar = *findBar_;
    if (!preparePattern()) {
        if (!bar.findShown()) {
            // The reason is in the bar.
            bar.setMode(FindBar::Mode::Find);
            preparePattern();
            bar.show();
            Form_Resize();
            bar.findText->setFocus(Qt::ShortcutFocusReason);
        }
        return;
    }
    const editbox::EditModel& model = Text1->model();
    const editbox::TextStore& store = model.store();
    editbox::Found found;
    if (forward) {
        qsizetype from = model.selTo();
        // An empty match just shown is passed over, or it would be found again in place.
        const bool passEmpty =
            bar.stillShown(model.selFrom(), model.selTo()) && bar.shown->length == 0;
        if (passEmpty && from >= store.size()) {
            found.match = bar.search.findForward(store, 0);
            found.wrapped = found.match.has_value();
        } else {
            if (passEmpty)
                from = model.nextCluster(from);
            found = editbox::findWrapping(bar.search, store, from, true);
        }
    } else {
        found = editbox::findWrapping(bar.search, store, model.selFrom(), false);
    }
    if (found.match)
        bar.origin = found.match->start;
    showFound(found, forward);
}

void Form1::showFound(const editbox::Found& found, bool forward) {
    FindBar& bar = *findBar_;
    if (!found.match) {
        tellFind(kNotFound, true);
        return;
    }
    const editbox::Match& m = *found.match;
    Text1->setSelection(int(m.start), int(m.end()));
    bar.shown = m;
    if (found.wrapped)
        tellFind(forward ? QStringLiteral("先頭から検索しました")
                         : QStringLiteral("末尾から検索しました"),
                 false);
    else
        tellFind(QString(), false);
}

void Form1::tellFind(const QString& text, bool fault) {
    FindBar& bar = *findBar_;
    if (bar.findShown()) {
        bar.say(text, fault);
        return;
    }
    // With the bar closed (F3 from the editor), the word shows at the caret.
    if (!text.isEmpty()) {
        const QRect caret = Text1->cursorRect();
        QToolTip::showText(Text1->viewport()->mapToGlobal(caret.bottomLeft()), text, Text1);
    }
}

void Form1::replaceOne() {
    FindBar& bar = makeFindBar();
    if (!preparePattern())
        return;
    const editbox::EditModel& model = Text1->model();
    const qsizetype start = model.selFrom();
    const qsizetype length = model.selTo() - start;
    const std::optional<QString> with =
        bar.search.replacementAt(model.store(), start, length, bar.replaceText->text());
    if (with) {
        Text1->setSelText(*with);
        // After an empty match the search goes on past the caret.
        bar.shown = length == 0 ? std::optional(editbox::Match{model.caret(), 0}) : std::nullopt;
    }
    findAgain(true);
}

void Form1::replaceAll() {
    FindBar& bar = makeFindBar();
    if (!preparePattern())
        return;
    const editbox::EditModel& model = Text1->model();
    const qsizetype caret = model.caret();
    const editbox::Replacement r = bar.search.replaceAll(model.store(), bar.replaceText->text());
    if (r.count == 0) {
        bar.say(kNotFound, true);
        return;
    }
    // One edit from the first match to the end of the last: one undo takes it all back.
    Text1->setSelection(int(r.start), int(r.start + r.length));
    Text1->setSelText(r.text);
    // The caret stays where it was in the text around the replaced stretch; inside it, at its
    // start.
    qsizetype at = caret;
    if (caret >= r.start + r.length)
        at = caret - r.length + r.text.size();
    else if (caret > r.start)
        at = r.start;
    Text1->setSelStart(int(at));
    bar.shown = editbox::Match{at, 0};
    bar.origin = at;
    bar.say(QStringLiteral("%1 件置換しました").arg(r.count));
}

void Form1::goToLine() {
    FindBar& bar = makeFindBar();
    const editbox::TextStore& store = Text1->model().store();
    const std::optional<qsizetype> line = lineNumberTarget(bar.lineText->text(), store.lineCount());
    if (!line) {
        bar.say(QStringLiteral("1～%1 の行番号を入力してください").arg(store.lineCount()), true);
        return;
    }
    Text1->setSelStart(int(store.lineStart(*line)));
    closeFindBar();
}
