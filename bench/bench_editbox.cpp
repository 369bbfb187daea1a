// The edit box alone: setting the text and showing it, moving the caret to the middle or the
// end, and typing there, for a big page, long lines with and without spaces and a small page;
// then the caret's moves. After each key the box draws what it asked to have drawn. All of it
// with the markup plain, then in colours ("--colours": in colours only; "--plain": plain only).
#include "editbox/EditBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString bigPage() {
    // About 10 MB of HTML in 214,000 lines, English and Japanese.
    QString s;
    s.reserve(10'600'000);
    for (int i = 0; i < 214'000; ++i) {
        if (i % 2)
            s += QStringLiteral("<p class=\"line\">日本語の段落です。番号 ") + QString::number(i) +
                 QStringLiteral(" の行、少し長めの文章。</p>\r\n");
        else
            s += QStringLiteral("<li><a href=\"page") + QString::number(i) +
                 QStringLiteral(".html\">An English line of text</a></li>\r\n");
    }
    return s;
}

QString minifiedLine(qsizetype size) {
    QString s;
    s.reserve(size + 100);
    for (int i = 0; s.size() < size; ++i)
        s += QStringLiteral("<div class=\"c%1\"><span>item %1 日本語</span></div>").arg(i);
    return s;
}

QString noSpaceLine(qsizetype size) {
    QString s(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        s[i] = QChar(char16_t(u'a' + i % 26));
    return s;
}

QString smallPage() {
    QString s;
    while (s.size() < 2000)
        s += QStringLiteral("<p>A small page, 日本語も少し。</p>\r\n");
    return s;
}

// Draws what the box asked to have drawn, as the window does before the next event.
void drawPending() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

struct Times {
    double open = 0;
    double keyMedian = 0;
};

// With the markup in colours, `plain` holds the times of the same case without them: the
// ratios follow the times.
Times run(editbox::EditBox& box, const char* name, const QString& text, bool middle,
          const Times* plain = nullptr) {
    QElapsedTimer t;
    t.start();
    box.setText(text);
    box.viewport()->repaint();
    const double open = ms(t);

    t.start();
    if (middle) {
        box.setSelStart(int(text.size() / 2));
        box.viewport()->repaint();
    } else {
        QTest::keyClick(&box, Qt::Key_End, Qt::ControlModifier);
        box.viewport()->repaint();
    }
    const double move = ms(t);

    std::vector<double> keys;
    const char letters[] = "zqjxkvbwmzqjxkvbwmzqjxkvbwmzqj";
    for (const char c : std::string_view(letters)) {
        t.start();
        QTest::keyClick(&box, c);
        drawPending();
        keys.push_back(ms(t));
    }
    std::sort(keys.begin(), keys.end());
    const double median = keys[keys.size() / 2];
    const double p95 = keys[std::min(keys.size() - 1, size_t(double(keys.size()) * 0.95))];
    std::printf("%-28s %9.1f %9.1f %9.2f %9.2f %9.2f", name, open, move, median, p95, keys.back());
    if (plain)
        std::printf(" %9.2f %9.2f", median / plain->keyMedian, open / plain->open);
    std::printf("\n");
    return {open, median};
}

double keyTime(editbox::EditBox& box, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QElapsedTimer t;
    t.start();
    QTest::keyClick(&box, key, modifiers);
    drawPending();
    return ms(t);
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Caret moves on a text just set and shown: to the end and back, a page down, then the
// median of ten Down, ten Ctrl+Right and ten End from the middle of the text.
void moves(editbox::EditBox& box, const char* name, const QString& text) {
    box.setText(text);
    box.viewport()->repaint();
    const double end = keyTime(box, Qt::Key_End, Qt::ControlModifier);
    const double home = keyTime(box, Qt::Key_Home, Qt::ControlModifier);
    const double page = keyTime(box, Qt::Key_PageDown, Qt::NoModifier);
    box.setSelStart(int(text.size() / 2));
    box.viewport()->repaint();
    std::vector<double> down, word, rowEnd;
    for (int i = 0; i < 10; ++i)
        down.push_back(keyTime(box, Qt::Key_Down, Qt::NoModifier));
    for (int i = 0; i < 10; ++i)
        word.push_back(keyTime(box, Qt::Key_Right, Qt::ControlModifier));
    for (int i = 0; i < 10; ++i) {
        rowEnd.push_back(keyTime(box, Qt::Key_End, Qt::NoModifier));
        QTest::keyClick(&box, Qt::Key_Down);
    }
    std::printf("%-28s %9.1f %9.1f %9.2f %9.2f %9.2f %9.2f\n", name, end, home, page,
                medianOf(down), medianOf(word), medianOf(rowEnd));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    editbox::EditBox box;
    box.resize(1000, 700);
    box.show();
    box.setFocus();
    QCoreApplication::processEvents();
    const QStringList args = app.arguments();
    std::vector<bool> modes{false, true};
    if (args.contains(QStringLiteral("--colours")))
        modes = {true};
    else if (args.contains(QStringLiteral("--plain")))
        modes = {false};

    const QString oneLine = minifiedLine(2'000'000);
    struct Case {
        const char* name;
        QString text;
        bool middle;
        Times plain;
    };
    std::vector<Case> cases{
        {"small page 2 KB, end", smallPage(), false, {}},
        {"10 MB, 214k lines, end", bigPage(), false, {}},
        {"10 MB, 214k lines, middle", bigPage(), true, {}},
        {"2 MB one line, middle", oneLine, true, {}},
        {"2 MB one line, end", oneLine, false, {}},
        {"1 MB line no spaces, middle", noSpaceLine(1'000'000), true, {}},
        {"1 MB line no spaces, end", noSpaceLine(1'000'000), false, {}},
        {"5 MB line no spaces, middle", noSpaceLine(5'000'000), true, {}},
        {"5 MB line no spaces, end", noSpaceLine(5'000'000), false, {}},
    };
    bool plainRun = false;
    for (const bool coloured : modes) {
        box.setMarkupColoured(coloured);
        const bool ratios = coloured && plainRun;
        std::printf("%s\n", coloured ? "markup in colours" : "markup plain");
        std::printf("%-28s %9s %9s %9s %9s %9s", "input", "set+show", "move", "key med", "key p95",
                    "key max");
        if (ratios)
            std::printf(" %9s %9s", "key ratio", "set ratio");
        std::printf("   (ms)\n");
        for (Case& c : cases) {
            const Times t = run(box, c.name, c.text, c.middle, ratios ? &c.plain : nullptr);
            if (!coloured)
                c.plain = t;
        }
        plainRun = plainRun || !coloured;

        std::printf("\n%-28s %9s %9s %9s %9s %9s %9s   (ms)\n", "moves", "ctrl+end", "ctrl+home",
                    "page dn", "down med", "word med", "end med");
        moves(box, "small page 2 KB", smallPage());
        moves(box, "10 MB, 214k lines", bigPage());
        moves(box, "2 MB one line", oneLine);
        moves(box, "5 MB line no spaces", noSpaceLine(5'000'000));
        std::printf("\n");
    }
    return 0;
}
