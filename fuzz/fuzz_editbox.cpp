// The editor box after any series of edits through its interface holds what a plain string
// does after the same edits: the text, the selection's start, length and text. The model's
// rules: positions count characters of the CR LF text and are clamped to it; a position
// between the CR and the LF of a line break stays on its line (before the CR), also when an
// edit has just joined the two; setText puts the caret at the start; setSelText replaces the
// selection and leaves the caret after the new text.
#include "editbox/EditBox.h"
#include "FuzzSupport.h"

#include <algorithm>
#include <QApplication>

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

// Line breaks whole and in halves, the line and paragraph separators, noncharacters (U+FDD0,
// U+FDD1), NUL, tab, Japanese, an astral character. The reserved noncharacters (U+FDD2 to
// U+FDD6) are refused before they reach the box.
const QStringList kAlphabet = [] {
    QStringList pieces = fuzz::characters(
        QStringLiteral("ab <>\t\u3042\u65e5\uff76\u2028\u2029\ufdd0\ufdd1\ufffc\U0001F600"));
    pieces << QStringLiteral("\r\n") << QStringLiteral("\r") << QStringLiteral("\n")
           << QString(QChar(0));
    return pieces;
}();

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv); // once, for every input
    fuzz::prepareOnce();
    // The first box loads the font set; it stays loaded for the whole run.
    editbox::EditBox().setText(QStringLiteral("a"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    editbox::EditBox box;
    Model model;
    QByteArray steps;
    for (int step = 0; step < 32 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: {
            const QString s = fuzz::textFrom(in, kAlphabet, 12);
            box.setText(s);
            model.setText(s);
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
        default: {
            const QString s = fuzz::textFrom(in, kAlphabet, 6);
            box.setSelText(s);
            model.setSelText(s);
            steps += " setSelText(" + fuzz::shown(s) + ")";
            break;
        }
        }
        compare(box, model, steps);
    }
    return 0;
}
