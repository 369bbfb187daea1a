// The editor's text as the preview reads it while it is typed: when it is half typed, the
// numbers its start tags get, and the element at the caret.
#include "preview/LiveText.h"

#include <QtTest>

// Table-driven checks of three functions that work on the result of preview::scanText:
// isHalfTyped, numberedText and elementAt. Qt Test pairs each slot with the _data slot of the same
// name and runs it once per row, so a new case needs only a new row. The numbers tie the last two
// together: start tags count from 1 in text order, and elementAt answers with that same count.
class TestLiveText : public QObject {
    Q_OBJECT
private slots:
    void halfTypedTextIsNotSent_data();
    void halfTypedTextIsNotSent();
    void startTagsAreNumberedInOrder_data();
    void startTagsAreNumberedInOrder();
    void elementAtTheCaret_data();
    void elementAtTheCaret();
};

// The verdict depends on lastSent as well as on the text. Rows that share a last sent page differ
// only in the text, while a few rows bring their own to control what counts as changed.
void TestLiveText::halfTypedTextIsNotSent_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lastSent");
    QTest::addColumn<bool>("halfTyped");
    const QString page = QStringLiteral("<p>a</p>\r\n<p class=\"y\">z</p>");
    QTest::newRow("whole") << page << QString() << false;
    QTest::newRow("an open <") << "<p>a<" << page << true;
    QTest::newRow("an open </") << "<p>a</" << page << true;
    QTest::newRow("a tag without its > at the end") << "<p>a<b" << page << true;
    QTest::newRow("in an attribute's value") << "<p><a href=\"x" << page << true;
    QTest::newRow("after an attribute's name") << "<p><a href" << page << true;
    QTest::newRow("an open comment") << "<p>a<!-- note" << page << true;
    QTest::newRow("an open comment's start") << "<p>a<!-" << page << true;
    QTest::newRow("an open doctype") << "<!DOCTYPE html" << page << true;
    QTest::newRow("a style without its end") << "<style>p { color: red }" << page << true;
    QTest::newRow("a script without its end") << "<script>var a = '</p>';" << page << true;
    QTest::newRow("a textarea without its end") << "<textarea>a</p><p>b" << page << true;
    // The end tag is cut short, so the title is still open and "</titl" is part of its text.
    QTest::newRow("a title without its end") << "<title>a</titl" << page << true;
    // Markup swallowed by a typo in the middle of the page.
    QTest::newRow("an open quote mid-page") << "<p><a href=\"x>t</a></p>\r\n<p class=\"y\">z</p>"
                                            << "<p><a >t</a></p>\r\n<p class=\"y\">z</p>" << true;
    // The missing > makes the tag run on to the > of "</p>", which swallows that end tag.
    QTest::newRow("a tag without its > mid-page")
        << "<p>a<b</p>\r\n<p class=\"y\">z</p>" << page << true;
    // An unquoted value may hold a <, so x takes "<b" and the next > ends the i tag. Nothing is
    // left open at the end of the text, yet it must still count as half typed.
    QTest::newRow("an unquoted value running into a tag") << "<p>a<i x=<b>c</b></i></p>"
                                                          << "<p>a<i>c</i></p>" << true;
    // What browsers read whole.
    QTest::newRow("a < of the text") << "<p>a < b</p>" << page << false;
    QTest::newRow("it's, <li> without ends, a lower-case doctype")
        << "<!doctype html><ul><li>it's<li>b</ul>" << page << false;
    // "<!-->" and "<!--->" are complete empty comments in HTML, so neither may hide the paragraph
    // behind it.
    QTest::newRow("a comment, an empty one, a bogus one")
        << "<!-- <b> --><!--><!---><?xml x?></><p>a</p>" << page << false;
    QTest::newRow("raw text with tags in it")
        << "<script>if (a<b) x = '<p>';</script><style>p>a{}</style><p>a</p>" << page << false;
    // The title's < stands in both texts and only the z is new, so it must not hold the update
    // back.
    QTest::newRow("a < in an attribute away from the change")
        << "<p title=\"a<b\">x</p><p>yz</p>"
        << "<p title=\"a<b\">x</p><p>y</p>" << false;
    QTest::newRow("a self-closing tag, end tag in capitals")
        << "<P>a<BR/><img src=x.png /></P>" << page << false;
    QTest::newRow("the same text") << page << page << false;
}

void TestLiveText::halfTypedTextIsNotSent() {
    QFETCH(QString, text);
    QFETCH(QString, lastSent);
    QFETCH(bool, halfTyped);
    QCOMPARE(preview::isHalfTyped(text, preview::scanText(text), lastSent), halfTyped);
}

void TestLiveText::startTagsAreNumberedInOrder_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("numbered");
    // The number goes right after the tag name, ahead of attributes and of a closing slash.
    QTest::newRow("elements, void and self-closing")
        << "<p class=a>x<br/><img src=\"y\"></p>"
        << "<p data-ml-n=\"1\" class=a>x<br data-ml-n=\"2\"/><img data-ml-n=\"3\" src=\"y\"></p>";
    // The b, i and u are not elements here and use up no number, so em gets 3.
    QTest::newRow("none in comments or raw text")
        << "<!-- <b> --><script>'<i>'</script><textarea><u></textarea><em>"
        << "<!-- <b> --><script data-ml-n=\"1\">'<i>'</script><textarea data-ml-n=\"2\"><u>"
           "</textarea><em data-ml-n=\"3\">";
    QTest::newRow("the whole page, Japanese")
        << "<!DOCTYPE html>\r\n<html lang=\"ja\"><head><title>日本</title></head>\r\n"
           "<body><p>テキスト</p></body></html>\r\n"
        << "<!DOCTYPE html>\r\n<html data-ml-n=\"1\" lang=\"ja\"><head data-ml-n=\"2\">"
           "<title data-ml-n=\"3\">日本</title></head>\r\n<body data-ml-n=\"4\">"
           "<p data-ml-n=\"5\">テキスト</p></body></html>\r\n";
    QTest::newRow("no tags") << "just text"
                             << "just text";
}

void TestLiveText::startTagsAreNumberedInOrder() {
    QFETCH(QString, text);
    QFETCH(QString, numbered);
    QCOMPARE(preview::numberedText(text, preview::scanText(text)), numbered);
}

void TestLiveText::elementAtTheCaret_data() {
    QTest::addColumn<QString>("text"); // "|" marks the caret
    QTest::addColumn<int>("number");
    QTest::newRow("in a paragraph in a div") << "<div><p>a|b</p></div>" << 2;
    QTest::newRow("after the paragraph") << "<div><p>ab</p>|</div>" << 1;
    QTest::newRow("in its start tag") << "<div><p cla|ss=x>ab</p></div>" << 2;
    QTest::newRow("in its end tag") << "<div><p>ab</|p></div>" << 2;
    QTest::newRow("outside every element") << "<p>a</p>b|" << 0;
    QTest::newRow("the body") << "<body><p>a</p>|</body>" << 1;
    // The br is number 2 but can hold nothing, so the caret is back in the paragraph.
    QTest::newRow("after a void element") << "<p>a<br>|b</p>" << 1;
    QTest::newRow("list items without ends") << "<ul><li>a<li>b|</ul>" << 3;
    QTest::newRow("a block closes the paragraph") << "<p>a<div>b|</div>" << 2;
    // The div already closed the paragraph, so after "</div>" the section is the innermost open
    // element, not number 2.
    QTest::newRow("after that block") << "<section><p>a<div>b</div>|</section>" << 1;
    QTest::newRow("a cell of a table") << "<table><tr><td>x<td>y|</table>" << 4;
    // Counted are table 1, tr 2, td 3, tr 4, td 5. The tbody a browser would add has no tag in the
    // text and takes no number.
    QTest::newRow("a row after a row") << "<table><tr><td>x<tr><td>y|</table>" << 5;
    QTest::newRow("an end tag with nothing to close") << "<p>a</b>|b</p>" << 1;
    QTest::newRow("tags in a comment") << "<p><!-- <i> -->|</p>" << 1;
    QTest::newRow("text of a script") << "<script>'<p>'|</script>" << 1;
}

// The mark must go before the scan, or offsets behind it would be one too high. In
// "<div><p>a|b</p></div>" it stands at 9, which then is the place between a and b. Each row needs
// one mark, since indexOf gives -1 without it.
void TestLiveText::elementAtTheCaret() {
    QFETCH(QString, text);
    QFETCH(int, number);
    const qsizetype caret = text.indexOf(u'|');
    text.remove(caret, 1);
    QCOMPARE(preview::elementAt(text, preview::scanText(text), caret), number);
}

QTEST_GUILESS_MAIN(TestLiveText)
#include "tst_livetext.moc"
