// The editor box, shown, after any series of edits through its interface, typed keys, caret
// moves, compositions, resizes and undos holds what a plain string does after the same edits:
// the text, the selection's start, length and text; and the rows of its lines start where a
// QTextLayout of the whole line starts them (a line that the box laid out from a start guessed
// far into it, as it does when the caret jumps there, is laid out from its start for that, as
// those rows may break a little apart). The model's rules: positions count characters
// of the CR LF text and are clamped to it; a position between the CR and the LF of a line
// break stays on its line (before the CR), also when an edit has just joined the two; setText
// puts the caret at the start; setSelText and typing replace the selection and leave the
// caret after the new text; moves change no text; Backspace and Delete take a stretch next to
// the caret; undoing an undo puts back what it took back. Small chunks and pieces put their
// joins inside the short texts. A composition cut short by a key leaves the text as it was: the
// box types only what an input method sends. With the markup coloured (half the inputs, by their
// length, so the corpus keeps its meaning), the colours of its lines after all those edits are the
// ones found afresh for its text; line numbers are shown for half the inputs too (the rows wrap in
// what they leave of the width); a few inputs type emoji sequences too.
#include "editbox/EditBox.h"
#include "editbox/EditBoxLayout.h"
#include "editbox/MarkupHighlighter.h"
#include "FuzzSupport.h"

#include <algorithm>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextLayout>

namespace {

struct Model {
    QString text;
    int start = 0;
    int length = 0;

    int onLine(int pos) const {
        pos = std::clamp(pos, 0, int(text.size()));
        if (pos > 0 && pos < text.size() && text[pos - 1] == u'\r' && text[pos] == u'\n')
            --pos;
        return pos;
    }
    void setText(const QString& s) {
        text = s;
        start = length = 0;
    }
    void setSelStart(int pos) {
        start = onLine(std::max(0, pos));
        length = 0;
    }
    void setSelLength(int n) { length = std::max(start, onLine(start + std::max(0, n))) - start; }
    void setSelText(const QString& s) {
        text.replace(start, length, s);
        start = onLine(start + int(s.size()));
        length = 0;
    }
};

// Line breaks whole and in halves, the separators, noncharacters, NUL, tab, Japanese, an
// astral character.
const QStringList kAlphabet = [] {
    QStringList pieces = fuzz::characters(QStringLiteral(
        "ab <>\t\u3042\u65e5\uff76\u2028\u2029\ufdd0\ufdd1\ufdd2\ufdd6\ufffc\U0001F600"));
    pieces << QStringLiteral("\r\n") << QStringLiteral("\r") << QStringLiteral("\n")
           << QString(QChar(0));
    return pieces;
}();

// The same without line breaks.
const QStringList kLineAlphabet = [] {
    QStringList pieces =
        fuzz::characters(QStringLiteral("ab <>\t\u3042\u65e5\uff76\u2028\u0301\ufdd2\U0001F600"));
    pieces << QStringLiteral("word ") << QStringLiteral("xxxxxxxx");
    return pieces;
}();

// Both with the pieces of markup that change the lexer's state, for the inputs with colours.
const QStringList kMarkup{"<!--", "-->", "\"",       "'",         "=",       "&amp;",    "&#x26;",
                          "<!",   "-",   "<script>", "</script>", "<style>", "</style>", "/*",
                          "*/",   "//",  "\\",       "`",         "<p a=b>"};

// Emoji and their parts, which the layout must keep whole across its pieces: a skin tone alone
// and after its emoji, a joiner alone and in a family, the emoji form's selector, the halves of
// a flag.
const QStringList kEmoji{QStringLiteral("\U0001F44D"),
                         QStringLiteral("\U0001F3FD"),
                         QStringLiteral("\U0001F44D\U0001F3FB"),
                         QStringLiteral("\u200D"),
                         QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
                         QStringLiteral("\u2764\uFE0F"),
                         QStringLiteral("\uFE0F"),
                         QStringLiteral("\U0001F1EF"),
                         QStringLiteral("\U0001F1F5")};

// The alphabets of an input: with markup or not, with emoji or not.
struct Alphabets {
    QStringList all;
    QStringList line;
};
const Alphabets kAlphabets[2][2] = {
    {{kAlphabet, kLineAlphabet}, {kAlphabet + kEmoji, kLineAlphabet + kEmoji}},
    {{kAlphabet + kMarkup, kLineAlphabet + kMarkup},
     {kAlphabet + kMarkup + kEmoji, kLineAlphabet + kMarkup + kEmoji}}};

void compare(const editbox::EditBox& box, const Model& model, const QByteArray& steps) {
    const QString selected = model.text.mid(model.start, model.length);
    fuzz::check(box.text() == model.text && box.selStart() == model.start &&
                    box.selLength() == model.length && box.selText() == selected,
                "the box holds what the string model holds",
                "after: " + steps + "\nbox:   " + fuzz::shown(box.text()) + " selection " +
                    QByteArray::number(box.selStart()) + "+" + QByteArray::number(box.selLength()) +
                    " " + fuzz::shown(box.selText()) + "\nmodel: " + fuzz::shown(model.text) +
                    " selection " + QByteArray::number(model.start) + "+" +
                    QByteArray::number(model.length) + " " + fuzz::shown(selected));
}

// The text's model after the box moved the caret or took text away by itself: the text must
// be the model's but for the stretch taken, which touches the old caret.
void adopt(const editbox::EditBox& box, Model& model, bool mayRemove, const QByteArray& steps) {
    const QString now = box.text();
    if (now != model.text) {
        bool removedNextToCaret = false;
        if (mayRemove && now.size() < model.text.size()) {
            const qsizetype cut = model.text.size() - now.size();
            for (qsizetype at = std::max<qsizetype>(0, model.start - cut);
                 at <= model.start + model.length && !removedNextToCaret; ++at)
                removedNextToCaret = QString(model.text).remove(at, cut) == now;
        }
        fuzz::check(removedNextToCaret, "keys change the text only where they act",
                    "after: " + steps + "\nbox:   " + fuzz::shown(now) +
                        "\nmodel: " + fuzz::shown(model.text));
    }
    model.text = now;
    model.start = box.selStart();
    model.length = box.selLength();
}

// Where rows start when the whole line is laid out at once.
std::vector<qsizetype> wholeLineRows(const QString& text, const QFont& font, qreal width) {
    QTextLayout layout(editbox::shownText(text), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<qsizetype> starts;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        starts.push_back(line.textStart());
    }
    layout.endLayout();
    return starts;
}

void compareRows(editbox::EditBox& box, const Model& model, int line, const QByteArray& steps) {
    const QStringList lines = model.text.split(QStringLiteral("\r\n"));
    line = std::clamp(line, 0, int(lines.size()) - 1);
    const qreal width = std::max(8, box.viewport()->width() - box.gutterWidth() - 8);
    const std::vector<qsizetype> expected = wholeLineRows(lines[line], box.font(), width);
    const std::vector<qsizetype> rows = box.rowStarts(line);
    const auto listed = [](const std::vector<qsizetype>& starts) {
        QByteArray out;
        for (const qsizetype s : starts)
            out += (out.isEmpty() ? "" : " ") + QByteArray::number(s);
        return out;
    };
    fuzz::check(rows == expected, "rows start where a whole-line layout starts them",
                "after: " + steps + "\nline " + QByteArray::number(line) + ": " +
                    fuzz::shown(lines[line]) + "\nwidth " + QByteArray::number(width) +
                    ", pieces of " + QByteArray::number(box.pieceSize()) +
                    "\nrows:     " + listed(rows) + "\nexpected: " + listed(expected));
}

// The box's colours of a line against a highlighter's found afresh for the text.
void compareColours(editbox::EditBox& box, int line, const QByteArray& steps) {
    editbox::TextStore store;
    store.setText(box.text());
    line = std::clamp(line, 0, int(store.lineCount()) - 1);
    editbox::MarkupHighlighter afresh(store);
    std::vector<editbox::MarkupSpan> expected;
    afresh.spans(line, 0, store.lineLength(line), expected);
    fuzz::check(box.markupSpans(line) == expected, "the colours are those found afresh",
                "after: " + steps + "\nline " + QByteArray::number(line) + ": " +
                    fuzz::shown(store.mid(store.lineStart(line), store.lineLength(line))));
}

struct KeyStep {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool removes; // Backspace or Delete
};

const KeyStep kKeys[] = {
    {Qt::Key_Left, Qt::NoModifier, false},
    {Qt::Key_Right, Qt::NoModifier, false},
    {Qt::Key_Left, Qt::ShiftModifier, false},
    {Qt::Key_Right, Qt::ShiftModifier, false},
    {Qt::Key_Left, Qt::ControlModifier, false},
    {Qt::Key_Right, Qt::ControlModifier, false},
    {Qt::Key_Up, Qt::NoModifier, false},
    {Qt::Key_Down, Qt::ShiftModifier, false},
    {Qt::Key_Home, Qt::NoModifier, false},
    {Qt::Key_End, Qt::ShiftModifier, false},
    {Qt::Key_End, Qt::ControlModifier, false},
    {Qt::Key_PageUp, Qt::NoModifier, false},
    {Qt::Key_Backspace, Qt::NoModifier, true},
    {Qt::Key_Delete, Qt::NoModifier, true},
    {Qt::Key_Backspace, Qt::ControlModifier, true},
    {Qt::Key_Delete, Qt::ControlModifier, true},
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Once, for every input, and never taken down: the key events' input device would go
    // after the application's private part at exit.
    static QApplication* app = new QApplication(*argc, *argv);
    Q_UNUSED(app);
    // The first box loads the font set; it stays loaded for the whole run.
    editbox::EditBox().setText(QStringLiteral("a"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input's last byte sets the chunk size, one of 9, so 252 to 255 say what 0 to 3 say:
    // those inputs take the alphabets with emoji, and the rest of the corpus keeps its meaning.
    const bool emoji = size > 0 && data[size - 1] >= 252;
    FuzzedDataProvider in(data, size);
    editbox::EditBox box(editbox::EditBox::Sizes{8 + in.ConsumeIntegralInRange<int>(0, 8),
                                                 16 + in.ConsumeIntegralInRange<int>(0, 16)});
    box.resize(in.ConsumeIntegralInRange<int>(60, 300), 120);
    const bool coloured = size % 2 == 1;
    box.setMarkupColoured(coloured);
    box.setLineNumbers(size % 4 >= 2);
    const QStringList& alphabet = kAlphabets[coloured][emoji].all;
    const QStringList& lineAlphabet = kAlphabets[coloured][emoji].line;
    box.show();
    Model model;
    QByteArray steps;
    bool composing = false;
    for (int step = 0; step < 32 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0: {
            // Now and then one long line, across many pieces.
            const bool oneLine = in.ConsumeBool();
            const QString s = fuzz::textFrom(in, oneLine ? lineAlphabet : alphabet, 400);
            box.setText(s);
            model.setText(s);
            composing = false;
            steps += " setText(" + fuzz::shown(s) + ")";
            break;
        }
        case 1: {
            const int pos = in.ConsumeIntegralInRange<int>(-2, int(model.text.size()) + 2);
            box.setSelStart(pos);
            model.setSelStart(pos);
            steps += " setSelStart(" + QByteArray::number(pos) + ")";
            break;
        }
        case 2: {
            const int n = in.ConsumeIntegralInRange<int>(-2, int(model.text.size()) + 2);
            box.setSelLength(n);
            model.setSelLength(n);
            steps += " setSelLength(" + QByteArray::number(n) + ")";
            break;
        }
        case 3: {
            const QString s = fuzz::textFrom(in, alphabet, 6);
            box.setSelText(s);
            model.setSelText(s);
            steps += " setSelText(" + fuzz::shown(s) + ")";
            break;
        }
        case 4: {
            // A typed character goes in like setSelText.
            const QString s = fuzz::textFrom(in, alphabet, 1);
            if (s.isEmpty() || s.at(0).category() == QChar::Other_Control || composing)
                break;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, s);
            QCoreApplication::sendEvent(&box, &press);
            model.setSelText(s);
            steps += " type(" + fuzz::shown(s) + ")";
            break;
        }
        case 5: {
            const KeyStep& k = kKeys[in.ConsumeIntegralInRange<size_t>(0, std::size(kKeys) - 1)];
            QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers);
            QCoreApplication::sendEvent(&box, &press);
            steps += " key(" + QByteArray::number(k.key, 16) + "," +
                     QByteArray::number(int(k.modifiers), 16) + ")";
            // A composition ends first: the box types none of it itself (only what an input
            // method sends goes in, and none is there), so the key alone acts.
            composing = false;
            adopt(box, model, k.removes, steps);
            break;
        }
        case 6: {
            // Composing shows text without changing it; committing types it.
            const QString s = fuzz::textFrom(in, alphabet, 8);
            const bool commit = in.ConsumeBool();
            QInputMethodEvent e(commit ? QString() : s, {});
            if (commit)
                e.setCommitString(s);
            QCoreApplication::sendEvent(&box, &e);
            if (commit && !s.isEmpty()) // nothing committed leaves the selection alone
                model.setSelText(s);
            composing = !commit && !s.isEmpty();
            steps += (commit ? " commit(" : " compose(") + fuzz::shown(s) + ")";
            break;
        }
        case 7: {
            const int width = in.ConsumeIntegralInRange<int>(40, 320);
            box.resize(width, in.ConsumeIntegralInRange<int>(40, 200));
            steps += " resize(" + QByteArray::number(width) + ")";
            break;
        }
        case 8: {
            if (composing)
                break;
            // Undo, and undo again: back where it was.
            const QString before = box.text();
            box.undoOnce();
            box.undoOnce();
            fuzz::check(box.text() == before, "undoing an undo puts back what it took back",
                        "after: " + steps + "\nbox:    " + fuzz::shown(box.text()) +
                            "\nbefore: " + fuzz::shown(before));
            box.undoOnce();
            model.text = box.text();
            model.start = box.selStart();
            model.length = box.selLength();
            steps += " undo";
            break;
        }
        default:
            box.viewport()->repaint();
            if (!composing) {
                const int line = in.ConsumeIntegralInRange<int>(0, 8);
                compareRows(box, model, line, steps);
                if (coloured)
                    compareColours(box, line, steps);
            }
            steps += " paint";
            break;
        }
        compare(box, model, steps);
    }
    return 0;
}
