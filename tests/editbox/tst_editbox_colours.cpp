// The edit box with its markup in colours and its lines numbered: the pixels of a coloured row in
// both schemes, the gutter beside wrapped lines and what a click or a drag there does, and how
// much of the box a key draws anew.
#include "editbox/EditBox.h"
#include "editbox/MarkupLexer.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QtTest>

using editbox::EditBox;
using editbox::Markup;
using editbox::MarkupPalette;

namespace {

// A box in a fixed-pitch font without antialiasing, so each glyph's pixels are its pen's colour.
struct ColourBox {
    EditBox box;
    explicit ColourBox(QSize size = QSize(420, 220)) {
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        f.setPointSize(12);
        f.setStyleStrategy(QFont::NoAntialias);
        box.setFont(f);
        box.resize(size);
        box.show();
        QCoreApplication::processEvents();
    }
    QImage drawn() {
        return box.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// The WCAG contrast of two colours.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The kinds of the test row's characters: . text, T tag, A attribute, V value, C comment,
// R reference, D doctype, S script.
Markup kindOf(QChar letter) {
    switch (letter.unicode()) {
    case 'T':
        return Markup::Tag;
    case 'A':
        return Markup::Attribute;
    case 'V':
        return Markup::Value;
    case 'C':
        return Markup::Comment;
    case 'R':
        return Markup::Reference;
    case 'D':
        return Markup::Doctype;
    case 'S':
        return Markup::Script;
    default:
        return Markup::Text;
    }
}

// Records the areas the viewport paints.
struct PaintedArea : QObject {
    QRegion region;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

void typeText(QWidget& widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&widget, &press);
    }
}

} // namespace

class TestEditBoxColours : public QObject {
    Q_OBJECT
private slots:
    void palettesAreReadable_data();
    void palettesAreReadable();
    void colouredRowInThePalette_data();
    void colouredRowInThePalette();
    void compositionDrawsAsWithoutColours();
    void lineNumbersBesideWrappedLines();
    void gutterClickAndDrag();
    void keysRedrawWhatTheyRecolour_data();
    void keysRedrawWhatTheyRecolour();
};

void TestEditBoxColours::palettesAreReadable_data() {
    QTest::addColumn<bool>("black");
    QTest::newRow("white scheme") << false;
    QTest::newRow("black scheme") << true;
}

void TestEditBoxColours::palettesAreReadable() {
    QFETCH(bool, black);
    const MarkupPalette p = black ? MarkupPalette::forBlack() : MarkupPalette::forWhite();
    const QColor background = black ? Qt::black : Qt::white;
    const QColor text = black ? Qt::white : Qt::black;
    for (int k = 1; k < editbox::kMarkupKinds; ++k) {
        const QColor c = p.colour(Markup(k), text);
        QVERIFY2(contrast(c, background) >= 4.5, qPrintable(c.name()));
        // Each kind looks unlike the text and the other kinds.
        QVERIFY(c != text);
        for (int j = 1; j < k; ++j)
            QVERIFY(p.colour(Markup(j), text) != c);
    }
}

void TestEditBoxColours::colouredRowInThePalette_data() {
    QTest::addColumn<bool>("black");
    QTest::newRow("white scheme") << false;
    QTest::newRow("black scheme") << true;
}

// Every inked pixel of a character is its kind's colour in the scheme's palette (the text's
// for text outside markup), and a selected character's are the selection's; in a row of mostly
// text and in a row of mostly markup alike, and drawn again from the glyphs kept for its tags.
void TestEditBoxColours::colouredRowInThePalette() {
    QFETCH(bool, black);
    ColourBox s(QSize(700, 160));
    const QColor background = black ? Qt::black : Qt::white;
    const QColor text = black ? Qt::white : Qt::black;
    const MarkupPalette palette = black ? MarkupPalette::forBlack() : MarkupPalette::forWhite();
    s.box.setColors(background, text);
    s.box.setMarkupPalette(palette);
    s.box.setMarkupColoured(true);
    const QStringList lines{
        QStringLiteral("<!DOCTYPE html><a href=\"x\">t&amp;</a><!--c-->"),
        QStringLiteral("<script>f('s')</script>本文"),
        QStringLiteral("<b>a</b>b<i>c</i>d<u>e</u>"),
    };
    const QStringList kinds{
        QStringLiteral("DDDDDDDDDDDDDDDTT.AAAATVVVT.RRRRRTTTTCCCCCCCC"),
        QStringLiteral("TTTTTTTTSSVVVSTTTTTTTTT.."),
        QStringLiteral("TTT.TTTT.TTT.TTTT.TTT.TTTT"),
    };
    s.box.setText(lines.join(QStringLiteral("\r\n")));
    // "href" selected: drawn as selected text, not in its kind's colour.
    s.box.setSelStart(18);
    s.box.setSelLength(4);
    s.box.clearFocus(); // no caret among the pixels
    const QImage image = s.drawn();
    QCOMPARE(s.drawn(), image);
    const QPalette& pal = s.box.viewport()->palette();
    qsizetype at = 0;
    for (qsizetype l = 0; l < lines.size(); ++l) {
        for (qsizetype i = 0; i < lines[l].size(); ++i) {
            const qsizetype pos = at + i;
            const bool selected = pos >= 18 && pos < 22;
            const QColor expected = selected ? pal.color(QPalette::HighlightedText)
                                             : palette.colour(kindOf(kinds[l][i]), text);
            const QColor ground = selected ? pal.color(QPalette::Highlight) : background;
            const QRect r = s.box.characterRect(int(pos)).adjusted(1, 0, -1, 0);
            int inked = 0;
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c == ground)
                        continue;
                    ++inked;
                    if (c != expected)
                        QFAIL(qPrintable(QStringLiteral("line %1, character %2 (%3): %4 where "
                                                        "%5 was expected")
                                             .arg(l)
                                             .arg(i)
                                             .arg(lines[l][i])
                                             .arg(c.name(), expected.name())));
                }
            }
            if (!lines[l][i].isSpace())
                QVERIFY2(inked > 0, qPrintable(QString(lines[l][i])));
        }
        at += lines[l].size() + 2;
    }
}

// Text being composed in a coloured row, its underline and its caret, are drawn as they are
// without colours; the row around it is coloured.
void TestEditBoxColours::compositionDrawsAsWithoutColours() {
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    const auto restore =
        qScopeGuard([flash] { QGuiApplication::styleHints()->setCursorFlashTime(flash); });
    QImage drawn[2];
    QRect composed;
    for (const bool coloured : {false, true}) {
        ColourBox s;
        s.box.setMarkupColoured(coloured);
        s.box.setText(QStringLiteral("<p title=\"x\">text</p>"));
        s.box.setFocus();
        QTRY_VERIFY(s.box.hasFocus());
        s.box.setSelStart(10);
        QInputMethodEvent e(QStringLiteral("にほんご"),
                            {{QInputMethodEvent::Cursor, 2, 1, QVariant()}});
        QCoreApplication::sendEvent(&s.box, &e);
        const QRect before = s.box.characterRect(10);
        composed = QRect(before.left(), before.top(),
                         int(QFontMetricsF(s.box.font()).horizontalAdvance(e.preeditString())) - 1,
                         before.height());
        drawn[coloured] = s.drawn();
    }
    QVERIFY(composed.width() > 0);
    QCOMPARE(drawn[1].copy(composed), drawn[0].copy(composed));
    QVERIFY(drawn[1].copy(0, 0, composed.left(), composed.height()) !=
            drawn[0].copy(0, 0, composed.left(), composed.height()));
}

// The gutter holds each line's number on its first row, right-aligned, as wide as the largest
// number needs; the text, the caret and what a point finds move right by its width.
void TestEditBoxColours::lineNumbersBesideWrappedLines() {
    ColourBox s(QSize(300, 260));
    QString page;
    for (int i = 1; i <= 9; ++i)
        page += (i == 3 ? QStringLiteral("a wrapped line ").repeated(6) : QStringLiteral("line")) +
                (i < 9 ? QStringLiteral("\r\n") : QString());
    s.box.setText(page);
    const QRect plainCaret = s.box.cursorRect();
    const QRect plainFirst = s.box.characterRect(0);
    s.box.setLineNumbers(true);
    const int gutter = s.box.gutterWidth();
    QVERIFY(gutter > 0);
    QCOMPARE(s.box.characterRect(0), plainFirst.translated(gutter, 0));
    QCOMPARE(s.box.cursorRect(), plainCaret.translated(gutter, 0));
    QCOMPARE(s.box.positionAt(plainFirst.center() + QPoint(gutter, 0)), 0);

    // The gutter as numbers drawn on each line's first row would make it.
    const QImage drawn = s.drawn().copy(0, 0, gutter - 1, s.box.viewport()->height());
    QImage expected(drawn.size(), QImage::Format_RGB32);
    expected.fill(s.box.viewport()->palette().color(QPalette::Base));
    {
        QPainter p(&expected);
        p.setFont(s.box.font());
        p.setPen(s.box.viewport()->palette().color(QPalette::Text));
        const QFontMetricsF fm(s.box.font());
        for (int l = 0; l < 9; ++l) {
            const QString n = QString::number(l + 1);
            const int lineStart = [&] {
                int start = 0;
                for (int k = 0; k < l; ++k)
                    start = s.box.lineEndOf(start) + 2;
                return start;
            }();
            const qreal y = s.box.characterRect(lineStart).top() + fm.ascent();
            p.drawText(QPointF(gutter - 1 - 4 - fm.horizontalAdvance(n), y), n);
        }
    }
    if (drawn != expected) {
        drawn.save(QDir::temp().filePath(QStringLiteral("gutter-drawn.png")));
        expected.save(QDir::temp().filePath(QStringLiteral("gutter-expected.png")));
        QFAIL("the gutter differs from its numbers drawn on each line's first row (both saved "
              "in the temp folder)");
    }
    QVERIFY(s.box.rowStarts(2).size() > 1); // the third line wraps

    // A tenth line widens the gutter by a digit, and the text moves with it.
    s.box.setText(page + QStringLiteral("\r\nten"));
    QCOMPARE(s.box.gutterWidth(),
             gutter + int(std::ceil(QFontMetricsF(s.box.font()).horizontalAdvance(u'0'))));
    QCOMPARE(s.box.characterRect(0), plainFirst.translated(s.box.gutterWidth(), 0));
    s.box.setLineNumbers(false);
    QCOMPARE(s.box.gutterWidth(), 0);
    QCOMPARE(s.box.characterRect(0), plainFirst);
}

// A click in the gutter puts the caret at the line's start, beside any of its rows; a drag from
// there selects whole lines, down or up.
void TestEditBoxColours::gutterClickAndDrag() {
    ColourBox s(QSize(300, 260));
    const QString wrapped = QStringLiteral("a wrapped line ").repeated(6);
    const QStringList lines{QStringLiteral("zero"), QStringLiteral("one"), wrapped,
                            QStringLiteral("three"), QStringLiteral("four")};
    s.box.setText(lines.join(QStringLiteral("\r\n")));
    s.box.setLineNumbers(true);
    const auto start = [&](int line) {
        int pos = 0;
        for (int k = 0; k < line; ++k)
            pos += int(lines[k].size()) + 2;
        return pos;
    };
    const auto beside = [&](int pos) {
        return QPoint(s.box.gutterWidth() / 2, s.box.characterRect(pos).center().y());
    };
    QWidget* view = s.box.viewport();
    // Beside the wrapped line's last row.
    QTest::mouseClick(view, Qt::LeftButton, {}, beside(start(3) - 3));
    QCOMPARE(s.box.selStart(), start(2));
    QCOMPARE(s.box.selLength(), 0);

    QTest::mousePress(view, Qt::LeftButton, {}, beside(start(1)));
    QTest::mouseMove(view, beside(start(3)));
    QTest::mouseRelease(view, Qt::LeftButton, {}, beside(start(3)));
    QCOMPARE(s.box.selStart(), start(1));
    QCOMPARE(s.box.selLength(), start(4) - start(1));

    QTest::mousePress(view, Qt::LeftButton, {}, beside(start(3)));
    QTest::mouseMove(view, beside(start(1) + 1));
    QTest::mouseRelease(view, Qt::LeftButton, {}, beside(start(1) + 1));
    QCOMPARE(s.box.selStart(), start(1));
    QCOMPARE(s.box.selLength(), start(4) - start(1));
}

void TestEditBoxColours::keysRedrawWhatTheyRecolour_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("before"); // the caret goes before its first occurrence
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("toTheBottom"); // else as much as without colours
    const QString page =
        QStringLiteral("<p class=\"a\">some text</p>\r\n").repeated(4) +
        QStringLiteral("<p class=\"b\">the line typed in</p>\r\n") +
        QStringLiteral("<p class=\"a\">more text &amp; so on</p>\r\n").repeated(12);
    QTest::newRow("a letter in text") << page << "typed"
                                      << "xyz" << false;
    QTest::newRow("a quote in a value") << page << "b\""
                                        << "\"" << false;
    QTest::newRow("a comment opened") << page << "the line"
                                      << "<!--" << true;
    QString open = page;
    open.insert(open.indexOf(QStringLiteral("the line")), QStringLiteral("<!--"));
    QTest::newRow("the comment closed") << open << "line typed"
                                        << "-->" << true;
    QString longLine;
    for (int i = 0; longLine.size() < 40'000; ++i)
        longLine += QStringLiteral("<div class=\"c%1\"><span>item %1</span> text</div>").arg(i);
    QTest::newRow("a letter in a long line")
        << longLine << QStringLiteral("item 300<") << "xyz" << false;
    QTest::newRow("a quote in a long line")
        << longLine << QStringLiteral("c300\"") << "\"" << false;
    QTest::newRow("a comment opened in a long line")
        << longLine << QStringLiteral("item 300<") << "<!--" << true;
}

// After each key, the screen is what drawing the box anew gives; a key whose colours change
// only where it typed draws what it draws without colours, one that changes the state of the
// lines after it draws them down to the bottom of the view.
void TestEditBoxColours::keysRedrawWhatTheyRecolour() {
    QFETCH(QString, text);
    QFETCH(QString, before);
    QFETCH(QString, typed);
    QFETCH(bool, toTheBottom);
    QRegion plain;
    for (const bool coloured : {false, true}) {
        ColourBox s(QSize(500, 300));
        s.box.setMarkupColoured(coloured);
        s.box.setText(text);
        s.box.setSelStart(int(text.indexOf(before)));
        // The caret in the middle of the view, rows below it in view.
        QScrollBar* bar = s.box.verticalScrollBar();
        if (s.box.cursorRect().top() > s.box.viewport()->height() / 2)
            bar->setValue(bar->value() + bar->pageStep() / 2);
        s.box.viewport()->repaint();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        PaintedArea painted;
        s.box.viewport()->installEventFilter(&painted);
        for (const QChar c : typed) {
            painted.region = QRegion();
            typeText(s.box, QString(c));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            const QRect area(s.box.viewport()->mapTo(&s.box, QPoint(0, 0)),
                             s.box.viewport()->size());
            const QImage shown =
                s.box.screen()
                    ->grabWindow(s.box.winId(), area.x(), area.y(), area.width(), area.height())
                    .toImage()
                    .convertToFormat(QImage::Format_RGB32);
            if (shown != s.drawn()) {
                shown.save(QDir::temp().filePath(QStringLiteral("colours-shown.png")));
                s.drawn().save(QDir::temp().filePath(QStringLiteral("colours-anew.png")));
                QFAIL("the screen differs from the box drawn anew (both saved in the temp "
                      "folder)");
            }
        }
        s.box.viewport()->removeEventFilter(&painted);
        if (!coloured) {
            plain = painted.region;
            continue;
        }
        const QRect last = painted.region.boundingRect();
        if (toTheBottom)
            QVERIFY2(last.bottom() >= s.box.viewport()->height() - 4,
                     qPrintable(QStringLiteral("%1..%2").arg(last.top()).arg(last.bottom())));
        else
            QCOMPARE(last, plain.boundingRect());
    }
}

QTEST_MAIN(TestEditBoxColours)
#include "tst_editbox_colours.moc"
