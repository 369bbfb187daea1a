// The colours of markup: the lexer's kinds for each character, line by line; the states kept
// at line starts and inside a long line against reading it whole; and the colours after edits
// against colours found afresh.
#include "editbox/MarkupHighlighter.h"
#include "editbox/MarkupLexer.h"
#include "editbox/TextStore.h"

#include <QRandomGenerator>
#include <QtTest>

using editbox::Markup;
using editbox::MarkupHighlighter;
using editbox::MarkupSpan;
using editbox::MarkupState;
using editbox::TextStore;

namespace {

// One letter a character: . text, T tag, A attribute name, V value, C comment, R character
// reference, D doctype, S script or style; "|" between lines.
char letter(Markup kind) {
    // The switch has no default, so a compiler that warns about unhandled enumerators will point
    // here when a kind is added. A value outside the listed ones gives '?', which no expected
    // string in the tables contains, so it shows up as a mismatch.
    switch (kind) {
    case Markup::Text:
        return '.';
    case Markup::Tag:
        return 'T';
    case Markup::Attribute:
        return 'A';
    case Markup::Value:
        return 'V';
    case Markup::Comment:
        return 'C';
    case Markup::Reference:
        return 'R';
    case Markup::Doctype:
        return 'D';
    case Markup::Script:
        return 'S';
    }
    return '?';
}

// Paints the spans onto a string covering columns from up to, but not including, to. Spans
// reaching past either end are clipped: with from 5 and to 8, a span over 3 to 9 fills indexes 0
// to 2. A column that no span covers keeps its '?', so a gap in the colours fails a comparison
// just as a wrong colour does.
QString letters(const std::vector<MarkupSpan>& spans, qsizetype from, qsizetype to) {
    QString out(to - from, QLatin1Char('?'));
    for (const MarkupSpan& s : spans)
        for (qsizetype i = std::max(s.start, from); i < std::min(s.end, to); ++i)
            out[i - from] = QLatin1Char(letter(s.kind));
    return out;
}

// The kinds of every line of the text as the highlighter finds them.
QString kindsOf(const QString& text, qsizetype chunk = TextStore::kDefaultChunk) {
    // The store and highlighter are new for each call, so no state from another text can leak into
    // the result. The chunk size affects only how the store cuts the text, which must not be
    // visible in the letters.
    TextStore store(chunk);
    store.setText(text);
    MarkupHighlighter markup(store);
    QStringList lines;
    std::vector<MarkupSpan> spans;
    for (qsizetype l = 0; l < store.lineCount(); ++l) {
        markup.spans(l, 0, store.lineLength(l), spans);
        lines << letters(spans, 0, store.lineLength(l));
    }
    // Line breaks have no letter of their own, since the line length leaves them out. A text that
    // ends with CR LF has an empty last line, which is why such a row's expected string ends with
    // a bare "|".
    return lines.join(QLatin1Char('|'));
}

// The kinds of a whole line read in one pass from a state.
std::vector<MarkupSpan> wholeLine(const QString& line, MarkupState state = MarkupState()) {
    // This is the yardstick for the long-line tests: one lexer call from column 0 to the end, with
    // no highlighter and no kept states involved. The state comes in by value, so what the lexer
    // leaves in it is dropped here.
    std::vector<MarkupSpan> spans;
    editbox::lexMarkup(line, 0, line.size(), true, state, &spans);
    return spans;
}

// A page of markup of every kind on one line, about `size` characters long.
QString oneLinePage(qsizetype size) {
    // Each part closes what it opens, so the next one starts in plain text again. The script part
    // depends on its end tag cutting off the line comment: as there is no line break anywhere, the
    // comment would otherwise swallow the rest of the page.
    const QString parts[] = {
        QStringLiteral("<!DOCTYPE html><html lang=ja><head><title>頁 &amp; 題</title>"),
        QStringLiteral("<style>p { color: red; } /* a comment */ a::after { content: \"</p>\"; }"
                       "</style>"),
        QStringLiteral("<div class=\"c1\" title='say \"hi\"'>本文 &#x1F600; とテキスト</div>"),
        QStringLiteral("<!-- a comment with <b>markup</b> --><p data-x=bare>段落</p>"),
        QStringLiteral("<script>var s = \"</div>\"; /* c */ let t = 'it\\'s'; // line"
                       "</script>"),
        QStringLiteral("<a href=\"?a=1&b=2&amp;c=3\">link</a> a < b && c > d "),
    };
    QString s;
    s.reserve(size + 200);
    // Whole parts are appended until the size is reached, so the page may run over by less than
    // one part, which the 200 extra characters reserved above allow for. It is never cut inside a
    // tag, a string or a comment.
    for (int i = 0; s.size() < size; ++i)
        s += parts[i % std::size(parts)];
    return s;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name without the ending, so renaming one of a pair means renaming the other.
class TestMarkup : public QObject {
    Q_OBJECT
private slots:
    void kinds_data();
    void kinds();
    void longLineStatesAgainstAWholeLinePass();
    void longLineColoursAfterEdits();
    void coloursAfterEditsAsFoundAfresh_data();
    void coloursAfterEditsAsFoundAfresh();
    void anEditReadsLittle();
};

// The expected strings hold one letter for each UTF-16 unit of the line. The equals sign of an
// attribute counts as tag and the quotes count as part of the value, so href="x" reads AAAATVVV.
void TestMarkup::kinds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kinds");
    QTest::newRow("text alone") << "just text, 日本語も"
                                << "...............";
    QTest::newRow("a tag") << "<p>x</p>"
                           << "TTT.TTTT";
    QTest::newRow("attributes quoted and not") << "<a href=\"x\" id='y' n=z>"
                                               << "TT.AAAATVVV.AATVVV.ATVT";
    QTest::newRow("an attribute without value") << "<input checked>"
                                                << "TTTTTT.AAAAAAAT";
    QTest::newRow("self-closing") << "<br/>"
                                  << "TTTTT";
    QTest::newRow("a comment") << "a<!-- b -->c"
                               << ".CCCCCCCCCC.";
    // The comment's opening may share its dashes with its end: "<!-->" (5 characters) and "<!--->"
    // (6) are both complete, giving 11 letters C before the x returns to text.
    QTest::newRow("short comments") << "<!--><!--->x"
                                    << "CCCCCCCCCCC.";
    // A numeric reference is coloured even without its semicolon, as "&#38" is here, while the
    // named "&copy" without one stays text.
    QTest::newRow("character references") << "&amp; &#x1F600; &#38 &copy"
                                          << "RRRRR.RRRRRRRRR.RRRR......";
    QTest::newRow("a reference in a value") << "<a b=\"&lt;\">"
                                            << "TT.ATVRRRRVT";
    QTest::newRow("ampersands that are no references") << "?a=1&b=2 & x"
                                                       << "............";
    QTest::newRow("the doctype") << "<!DOCTYPE html>"
                                 << "DDDDDDDDDDDDDDD";
    QTest::newRow("a declaration and an instruction") << "<?xml v?><!x>"
                                                      << "DDDDDDDDDDDDD";
    QTest::newRow("a less-than sign in text") << "a < b <3"
                                              << "........";
    QTest::newRow("a tag split across lines") << "<a\r\nhref\r\n=\r\n\"x\r\ny\"\r\n>t"
                                              << "TT|AAAA|T|VV|VV|T.";
    // The line end closes the tag name, so the "v" on the next line begins an attribute instead of
    // continuing "di".
    QTest::newRow("a name ends with its line") << "<di\r\nv>"
                                               << "TTT|AT";
    QTest::newRow("an unclosed comment") << "a<!-- b\r\nc <p>\r\n"
                                         << ".CCCCCC|CCCCC|";
    QTest::newRow("a comment closed on a later line") << "<!--\r\n-- ->\r\n-->x"
                                                      << "CCCC|CCCCC|CCC.";
    QTest::newRow("quotes inside values") << "<a t='say \"hi\"' u=\"it's\">"
                                          << "TT.ATVVVVVVVVVV.ATVVVVVVT";
    QTest::newRow("script with a tag in a string") << "<script>a = \"</div>\";</script>x"
                                                   << "TTTTTTTTSSSSVVVVVVVVSTTTTTTTTT.";
    // The end tag wins over an open string: the first quote is a one-character value, then the tag
    // follows, and the last quote is already plain text.
    QTest::newRow("script ends at its end tag, even in a string") << "<script>\"</script>\""
                                                                  << "TTTTTTTTVTTTTTTTTT.";
    QTest::newRow("script comments") << "<script>a // b </p>\r\nc /* d\r\ne */ f</script>"
                                     << "TTTTTTTTSSCCCCCCCCC|SSCCCC|CCCCSSTTTTTTTTT";
    // The unclosed 'a does not carry over, so the b after it is script. The backslash at the end
    // of the second line does carry the string on, so d" is still value.
    QTest::newRow("a string ends with its line, unless escaped") << "<script>'a\r\nb\"c\\\r\nd\""
                                                                 << "TTTTTTTTVV|SVVV|VV";
    QTest::newRow("style with a string and a comment") << "<style>a{b:\"x\"}/* y */</style>"
                                                       << "TTTTTTTSSSSVVVSCCCCCCCTTTTTTTT";
    QTest::newRow("style has no line comments") << "<style>a//b</style>"
                                                << "TTTTTTTSSSSTTTTTTTT";
    QTest::newRow("names of another case") << "<SCRIPT>x</Script>"
                                           << "TTTTTTTTSTTTTTTTTT";
    QTest::newRow("a script tag with attributes") << "<script type=\"module\">x</script>"
                                                  << "TTTTTTT.AAAATVVVVVVVVTSTTTTTTTTT";
    // A name that merely begins with script or style must not switch the lexer into script or
    // style: the x and y after these tags are text.
    QTest::newRow("scripts and styles by their whole names") << "<scripts>x</scripts><styles>y"
                                                             << "TTTTTTTTT.TTTTTTTTTTTTTTTTTT.";
    QTest::newRow("Japanese in values and text") << "<p title=\"日本語の題\">本文、&nbsp;です</p>"
                                                 << "TT.AAAAATVVVVVVVT...RRRRRR..TTTT";
    QTest::newRow("full-width brackets are text") << "＜p＞"
                                                  << "...";
}

void TestMarkup::kinds() {
    QFETCH(QString, text);
    QFETCH(QString, kinds);
    QCOMPARE(kindsOf(text), kinds);
    // Small chunks put the store's joins inside the lines: the same.
    QCOMPARE(kindsOf(text, 8), kinds);
}

// The states kept inside a 2 MB one-line page are the ones a reading of the whole line has
// there, and the colours of any stretch, read from them, are the whole line's.
void TestMarkup::longLineStatesAgainstAWholeLinePass() {
    const QString page = oneLinePage(2'000'000);
    TextStore store;
    store.setText(page);
    MarkupHighlighter markup(store);
    const auto pieces = markup.pieceStates(0);
    // Guards against an empty proof: with few or no kept states, the loop below would pass while
    // checking almost nothing.
    QVERIFY(pieces.size() > 1000);
    MarkupState state;
    qsizetype at = 0;
    qsizetype previous = 0;
    // The lexer is run once along the page, stopping at each kept column and going on from there
    // with the same state. It must stop exactly on that column and hold the same bits as the
    // highlighter kept. No spans are collected, as only the states matter here.
    for (const auto& [column, kept] : pieces) {
        QVERIFY(column - previous <= MarkupHighlighter::kStride + editbox::kMarkupLookahead);
        previous = column;
        at = editbox::lexMarkup(page, at, column, true, state, nullptr);
        QCOMPARE(at, column);
        QCOMPARE(kept.bits, state.bits);
    }
    // The last kept state sits at the line's very end, so the pieces cover the whole line with no
    // unchecked tail.
    QCOMPARE(pieces.back().first, page.size());

    const std::vector<MarkupSpan> whole = wholeLine(page);
    std::vector<MarkupSpan> spans;
    // The fixed seed makes a failing run repeatable. The stretches are 1 to 299 characters long,
    // cut short at the page's end, and begin at arbitrary columns, so most of them do not start
    // where a state was kept.
    QRandomGenerator random(7);
    for (int i = 0; i < 200; ++i) {
        const qsizetype from = random.bounded(int(page.size()));
        const qsizetype to = std::min(page.size(), from + random.bounded(1, 300));
        markup.spans(0, from, to, spans);
        QCOMPARE(letters(spans, from, to), letters(whole, from, to));
    }
}

// Edits in the middle of a long line: the colours of the stretches looked at afterwards are
// those of a whole-line reading of the new text, and past the column said to be the last
// recoloured they are the old ones.
void TestMarkup::longLineColoursAfterEdits() {
    QString page = oneLinePage(300'000);
    TextStore store;
    store.setText(page);
    MarkupHighlighter markup(store);
    std::vector<MarkupSpan> spans;
    QRandomGenerator random(11);
    const QString typed[] = {"a",        "\"",        "'",     "<", ">",  "<!--", "-->",
                             "<script>", "</script>", "&amp;", " ", "/*", "*/"};
    for (int i = 0; i < 100; ++i) {
        // All hundred edits fall within the same 2,000 columns and pile up on one another, so
        // later ones meet comments, strings and scripts that earlier ones opened or broke.
        const qsizetype at = 100'000 + random.bounded(2000);
        const qsizetype removed = random.bounded(3);
        const QString text = typed[random.bounded(int(std::size(typed)))];
        const QString gone = page.mid(at, removed);
        // The old letters must be taken before the page changes. An edit makes the line at most 9
        // characters longer or 1 shorter, so the comparison below needs old columns up to at +
        // 3001 at the furthest, and 3,100 letters are enough.
        const QString before = letters(wholeLine(page), at, at + 3100);
        // The page mirrors the store so that the whole-line pass reads the same text. The
        // highlighter reads from the store, so the store must be changed before edited() reports
        // the change and before anything is asked of it.
        page.replace(at, removed, text);
        store.replace(at, removed, text);
        markup.edited(0, at, removed, 0, text.size(), 0);
        const qsizetype reach = markup.recolouredUpTo(0, at, gone, text.size(), at + 3000);
        const std::vector<MarkupSpan> whole = wholeLine(page);
        if (reach >= 0) {
            QVERIFY(reach >= at + text.size());
            // Text behind the edit has moved by shift. If "<!--" replaces one character, shift is
            // 3, and new column c was old column c - 3; subtracting at as well turns that into an
            // index in the saved letters.
            const qsizetype shift = text.size() - removed;
            QCOMPARE(letters(whole, reach, at + 3000),
                     before.mid(reach - shift - at, at + 3000 - reach));
        }
        // The stretches lie well before the edit, across it, just behind it, near the end of the
        // range asked about above, and far beyond that range, where the colours must be right
        // although nothing has looked there since the edit.
        for (const qsizetype from : {at - 1500, at - 10, at + 5, at + 2500, at + 50'000}) {
            markup.spans(0, from, from + 200, spans);
            QCOMPARE(letters(spans, from, from + 200), letters(whole, from, from + 200));
        }
    }
}

void TestMarkup::coloursAfterEditsAsFoundAfresh_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("chunk");
    QTest::newRow("a page of short lines")
        << QStringLiteral("<html>\r\n<!-- top -->\r\n<p class=\"a\">x</p>\r\n<script>\r\nvar "
                          "a = 'b';\r\n</script>\r\n<p>end &amp; more</p>\r\n")
               .repeated(40)
        << qsizetype(64);
    // The lines of 5,000 characters and more each span several chunks of 512, so edits land both
    // inside long lines and in the short ones between them.
    QTest::newRow("long lines among short ones")
        << (QStringLiteral("<p a=\"b\">short</p>\r\n") + oneLinePage(5000) + QStringLiteral("\r\n"))
               .repeated(6)
        << qsizetype(512);
}

// Random edits, line breaks among them: after each, every line's colours are those a
// highlighter finds afresh for the new text.
void TestMarkup::coloursAfterEditsAsFoundAfresh() {
    QFETCH(QString, text);
    QFETCH(qsizetype, chunk);
    TextStore store(chunk);
    store.setText(text);
    MarkupHighlighter markup(store);
    std::vector<MarkupSpan> spans;
    std::vector<MarkupSpan> fresh;
    QRandomGenerator random(3);
    const QString typed[] = {"a",    "\"",       "'",         "<",       ">",  "<!--",   "-->",
                             "\r\n", "<script>", "</script>", "<p>\r\n", "/*", "\r\n-->"};
    for (int i = 0; i < 150; ++i) {
        // The upper bound includes the store's size, so text can also be added at the very end.
        const qsizetype pos = random.bounded(int(store.size()) + 1);
        qsizetype removed = std::min<qsizetype>(random.bounded(4), store.size() - pos);
        // An edit never cuts a line break in two.
        if (pos > 0 && store.at(pos - 1) == u'\r' && store.at(pos) == u'\n')
            continue;
        // A removal that would end between CR and LF takes the LF too, which makes it up to four
        // characters long. With both ends kept off the middle of a break, counting "\r\n" in the
        // removed text gives the exact number of lines lost.
        if (pos + removed < store.size() && store.at(pos + removed - 1) == u'\r' &&
            store.at(pos + removed) == u'\n')
            ++removed;
        // The removed text, the line and the column all describe the store as it was, so they are
        // read before replace() changes it.
        const QString gone = store.mid(pos, removed);
        const QString put = typed[random.bounded(int(std::size(typed)))];
        const qsizetype line = store.lineOf(pos);
        const qsizetype column = pos - store.lineStart(line);
        store.replace(pos, removed, put);
        markup.edited(line, column, removed, gone.count(QStringLiteral("\r\n")), put.size(),
                      put.count(QStringLiteral("\r\n")));
        // Look at a few lines, as a view does, before the next edit.
        const qsizetype look = random.bounded(int(store.lineCount()));
        // These colours are not checked. Asking for them leaves the highlighter caught up in some
        // places and behind in others, which is the condition the next edit then finds it in.
        for (qsizetype l = look; l < std::min(store.lineCount(), look + 5); ++l)
            markup.spans(l, 0, store.lineLength(l), spans);
        // The full comparison reads the whole text twice, so it is made only when i ends in 9.
        if (i % 10 != 9)
            continue;
        // Both highlighters read the same store, so a difference can come only from what the older
        // one kept through the edits.
        MarkupHighlighter afresh(store);
        for (qsizetype l = 0; l < store.lineCount(); ++l) {
            markup.spans(l, 0, store.lineLength(l), spans);
            afresh.spans(l, 0, store.lineLength(l), fresh);
            if (letters(spans, 0, store.lineLength(l)) != letters(fresh, 0, store.lineLength(l)))
                QFAIL(qPrintable(QStringLiteral("edit %1, line %2: %3 against %4")
                                     .arg(i)
                                     .arg(l)
                                     .arg(letters(spans, 0, store.lineLength(l)),
                                          letters(fresh, 0, store.lineLength(l)))));
        }
    }
}

// A key in the middle of a 2 MB line reads a few pieces, not the line; one that opens a comment
// reads no further than asked.
void TestMarkup::anEditReadsLittle() {
    QString page = oneLinePage(2'000'000);
    TextStore store;
    store.setText(page);
    MarkupHighlighter markup(store);
    std::vector<MarkupSpan> spans;
    // The column lies between the two characters of a word in plain text, so the x typed there is
    // text as well and the colours settle again at once.
    const qsizetype at = page.indexOf(QStringLiteral("本文"), 1'000'000) + 1;
    // These two calls bring the highlighter up to date for the whole line before the edit. Without
    // them, the count below would include the first reading of the page.
    markup.spans(0, at - 500, at + 500, spans);
    markup.pieceStates(0);
    store.replace(at, 0, QStringLiteral("x"));
    markup.edited(0, at, 0, 0, 1, 0);
    // Counting starts after edited(), so the bound covers the three queries that follow it.
    markup.resetCharactersRead();
    const qsizetype reach = markup.recolouredUpTo(0, at, QString(), 1, at + 4000);
    markup.spans(0, at - 100, at + 100, spans);
    markup.stateAt(0);
    // The reach must take in the typed character yet stop short of the limit, which shows that the
    // search ended because the colours agreed again and not because it ran out of range.
    QVERIFY(reach >= at + 1 && reach < at + 4000);
    QVERIFY2(markup.charactersRead() < 6 * MarkupHighlighter::kStride,
             qPrintable(QString::number(markup.charactersRead())));
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// here, after the class.
QTEST_MAIN(TestMarkup)
#include "tst_markup.moc"
