// Find and replace in the window: F3 from the key to the match drawn, on the 10 MB page and in
// the 2 MB line, for a match on the next line, one far on, and none (the whole page searched);
// the text typed into the find field key by key; replace all with its redraw, and its undo.
#include "BigPage.h"
#include "editbox/EditBox.h"
#include "find/FindBar.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The 2 MB page of one line: markup without line breaks, as a minified page has it.
QByteArray longLine() {
    QByteArray line;
    line.reserve(2'100'000);
    // The size is tested before each append, so the line ends with a whole item, a little past
    // 2,000,000 bytes, and the 2,100,000 reserved leave room for it. These are UTF-8 bytes: 日本語
    // takes nine of them but counts as three characters in the editor.
    for (int i = 0; line.size() < 2'000'000; ++i)
        line += "<div class=\"c" + QByteArray::number(i) + "\"><span>item " +
                QByteArray::number(i) + " 日本語</span></div>";
    return line;
}

// Sends the posted update requests at once and leaves other posted events queued, so a timing that
// ends with this call includes the painting the key caused.
void drawPending() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

double ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

struct Figures {
    double median = 0;
    double max = 0;
};

// Takes a copy to sort and needs at least one time. For an even count the median is the upper of
// the two middle values: v[10], the eleventh, of 20.
Figures figuresOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

struct Bench {
    Form1& w;
    // Null until prepare(), typed() or replaceAll() has opened the bar; findNext() does not use it
    // but relies on the search prepare() has set up.
    FindBar* bar = nullptr;

    // The three flags fill the bar's options by position, so their order here matters. Focus goes
    // back to the editor last, because findNext() presses F3 there.
    void prepare(const QString& pattern, bool matchCase, bool regex, bool width) {
        w.openFind();
        bar = w.findBar();
        bar->setOptions({matchCase, regex, width});
        bar->findText->setText(pattern);
        w.Text1->setFocus();
    }

    // F3 pressed in the editor `keys` times, from the start of the page each time when
    // `fromStart`; the match drawn after each.
    Figures findNext(int keys, bool fromStart) {
        std::vector<double> times;
        w.Text1->setSelStart(0);
        drawPending();
        for (int i = 0; i < keys; ++i) {
            if (fromStart) {
                w.Text1->setSelStart(0);
                // The jump back to the start is drawn before the clock starts, so its redraw is
                // not counted as part of the search.
                drawPending();
            }
            QElapsedTimer t;
            t.start();
            QTest::keyClick(w.Text1, Qt::Key_F3);
            drawPending();
            times.push_back(ms(t));
        }
        return figuresOf(times);
    }

    // The pattern typed into the field, key by key, each key's match drawn.
    Figures typed(const QString& pattern) {
        w.openFind();
        bar = w.findBar();
        // Drops the options an earlier prepare() left, which would otherwise still govern this
        // search.
        bar->setOptions({});
        bar->findText->clear();
        w.Text1->setSelStart(0);
        drawPending();
        std::vector<double> times;
        for (const QChar c : pattern) {
            QElapsedTimer t;
            t.start();
            // toLatin1() limits patterns to Latin-1 characters; a Japanese one would arrive as a
            // null character.
            QTest::keyClick(bar->findText, c.toLatin1());
            drawPending();
            times.push_back(ms(t));
        }
        return figuresOf(times);
    }

    // すべて置換, then Ctrl+U; each with its redraw.
    void replaceAll(const char* name, const QString& pattern, bool regex, const QString& with) {
        w.openReplace();
        bar = w.findBar();
        bar->setOptions({false, regex, false});
        bar->findText->setText(pattern);
        bar->replaceText->setText(with);
        w.Text1->setSelStart(0);
        drawPending();
        QElapsedTimer t;
        t.start();
        w.replaceAll();
        drawPending();
        const double replaced = ms(t);
        // Read before the undo, so that the printed message is the one the replacement left.
        const QString said = bar->message->text();
        w.Text1->setFocus();
        t.start();
        QTest::keyClick(w.Text1, Qt::Key_U, Qt::ControlModifier);
        drawPending();
        const double undone = ms(t);
        std::printf("%-44s %9.1f %9.1f   %s\n", name, replaced, undone, qPrintable(said));
    }
};

void row(const char* name, const Figures& f) {
    std::printf("%-44s %9.2f %9.2f\n", name, f.median, f.max);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    MainWindowFixture f;
    Form1& w = f.start();
    w.resize(1000, 760);
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w))
        std::printf("the window is not active: the keys may not arrive\n");
    Bench b{w};

    f.writeFile("big.html", bigPage());
    f.writeFile("line.html", longLine());
    if (!w.LoadDocument(f.path("big.html")))
        return 1;
    QCoreApplication::processEvents();
    std::printf("10 MB page: %lld characters, %lld lines\n",
                static_cast<long long>(w.Text1->model().size()),
                static_cast<long long>(w.Text1->model().store().lineCount()));
    std::printf("%-44s %9s %9s   (ms)\n", "F3, key to match drawn", "median", "max");
    b.prepare(QStringLiteral("line"), false, false, false);
    row("next line: \"line\"", b.findNext(200, false));
    // Lines are numbered from 0, so 199999 is on the last one; starting from the top each time
    // makes all 20 searches cross the whole page.
    b.prepare(QStringLiteral("行 199999"), false, false, false);
    row("last line from the start: \"行 199999\"", b.findNext(20, true));
    b.prepare(QStringLiteral("zzz"), false, false, false);
    row("no match: \"zzz\"", b.findNext(20, false));
    b.prepare(QStringLiteral("zzz"), true, false, false);
    row("no match, case matched", b.findNext(20, false));
    b.prepare(QStringLiteral("ｚｚｚ"), false, false, true);
    row("no match, widths ignored: \"ｚｚｚ\"", b.findNext(20, false));
    b.prepare(QStringLiteral("z{3}"), false, true, false);
    row("no match, regex \"z{3}\"", b.findNext(20, false));
    b.prepare(QStringLiteral("行 \\d+9 "), false, true, false);
    row("regex, ten lines on: \"行 \\d+9 \"", b.findNext(200, false));
    row("typed \"199999\", per key", b.typed(QStringLiteral("199999")));
    row("typed \"zzzzzz\" (no match), per key", b.typed(QStringLiteral("zzzzzz")));

    std::printf("\n%-44s %9s %9s   (ms)\n", "replace all, with its redraw", "replace", "undo");
    b.replaceAll("\"line\" -> \"row\"", QStringLiteral("line"), false, QStringLiteral("row"));
    // Matches the last digit of odd numbers with the space and first dot after it, so half of the
    // lines change: 13 becomes 1X.
    b.replaceAll("regex \"[13579] \\.\" -> \"X .\"", QStringLiteral("[13579] \\."), true,
                 QStringLiteral("X ."));

    if (!w.LoadDocument(f.path("line.html")))
        return 1;
    QCoreApplication::processEvents();
    std::printf("\n2 MB line: %lld characters\n", static_cast<long long>(w.Text1->model().size()));
    std::printf("%-44s %9s %9s   (ms)\n", "F3, key to match drawn", "median", "max");
    // Each item holds the word twice, in its opening and closing tags, so 200 presses pass through
    // 100 items.
    b.prepare(QStringLiteral("span"), false, false, false);
    row("next match: \"span\"", b.findNext(200, false));
    b.prepare(QStringLiteral("zzz"), false, false, false);
    row("no match: \"zzz\"", b.findNext(20, false));
    std::printf("\n%-44s %9s %9s   (ms)\n", "replace all, with its redraw", "replace", "undo");
    b.replaceAll("\"span\" -> \"em\"", QStringLiteral("span"), false, QStringLiteral("em"));
    return 0;
}
