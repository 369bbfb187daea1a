// Where a character a page's encoding cannot hold may be written as a numeric character
// reference: only where an HTML parser reads references back.
#include "encoding/CharacterReferences.h"

#include <QTest>

class TestCharacterReferences : public QObject {
    Q_OBJECT
private slots:
    void readsReferencesWhereHtmlDoes_data();
    void readsReferencesWhereHtmlDoes();
    void unencodableCharactersAndTheirReferences();
};

// Each row pairs an HTML text with a string of y and n, one letter for each UTF-16 unit from
// U+0080 up, in text order. A character outside the BMP would need two letters, since both its
// surrogates are counted.
void TestCharacterReferences::readsReferencesWhereHtmlDoes_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("reads"); // for each character beyond ASCII: y where it is read
    QTest::newRow("text") << QStringLiteral("a〜b <〜 < 〜") << "yyy";
    QTest::newRow("after a reference of the text") << QStringLiteral("&amp〜 &#x41〜 &〜") << "yyy";
    QTest::newRow("title and textarea")
        << QStringLiteral("<title>〜<p>〜</title>〜<TEXTAREA>〜</textarea >") << "yyyy";
    QTest::newRow("attribute values")
        << QStringLiteral("<a href=\"〜\" title='〜' alt=〜 x = 〜>") << "yyyy";
    QTest::newRow("an end tag's attribute value") << QStringLiteral("</a b=\"〜\">") << "y";
    // References in tag and attribute names stay literal, so writing one would change the name. In
    // the fourth tag the character right after the closing quote starts a new attribute name.
    QTest::newRow("tag and attribute names")
        << QStringLiteral("<a〜><a 〜=1><a x 〜><a x=''〜></a〜>") << "nnnnn";
    // The two shortest forms are complete comments, and a close with an exclamation mark counts
    // too, so text after them is read. Two hyphens parted from the bracket by a space close
    // nothing, which gives the n near the end.
    QTest::newRow("comments") << QStringLiteral(
                                     "<!-- 〜 -->〜<!-->〜<!--->〜<!-- --!>〜<!-- -- > 〜 -->〜")
                              << "nyyyyny";
    QTest::newRow("DOCTYPE and bogus comments")
        << QStringLiteral("<!DOCTYPE 〜>〜<?〜>〜</〜>〜<!x〜>〜</>〜") << "nynynynyy";
    QTest::newRow("script") << QStringLiteral("<script>〜</script>〜<SCRIPT a=b>〜</script >〜")
                            << "nyny";
    QTest::newRow("script ends only at its own end tag")
        << QStringLiteral("<script></scripts>〜</script>〜") << "ny";
    QTest::newRow("script escaped, ended in the escape")
        << QStringLiteral("<script><!-- 〜 </script>〜") << "ny";
    // The inner start tag makes the first end tag leave just the inner level, so the character
    // after it is still script text. The end tag past the comment's close ends the element.
    QTest::newRow("script double escaped: </script> inside does not end it")
        << QStringLiteral("<script><!--<script></script>〜--></script>〜") << "ny";
    QTest::newRow("raw text elements")
        << QStringLiteral("<style>〜</style>〜<xmp>〜</xmp><iframe>〜</iframe><noembed>〜</noembed>"
                          "<noframes>〜</noframes><noscript>〜</noscript>〜")
        << "nynnnnny";
    QTest::newRow("plaintext to the end") << QStringLiteral("<plaintext>〜</plaintext>〜") << "nn";
    QTest::newRow("svg style and script read references")
        << QStringLiteral("<svg><style>〜</style><script>〜</script></svg><style>〜</style>")
        << "yyn";
    QTest::newRow("CDATA in svg") << QStringLiteral("<svg><![CDATA[〜>〜]]>〜</svg>") << "nny";
    QTest::newRow("CDATA in HTML is a comment to its first >")
        << QStringLiteral("<![CDATA[〜>〜]]>〜") << "nyy";
    QTest::newRow("HTML inside svg: integration points, breakouts")
        << QStringLiteral("<svg><foreignObject><style>〜</style></foreignObject></svg>"
                          "<svg><p><style>〜</style></svg>"
                          "<math><mi><style>〜</style></mi></math>")
        << "nnn";
    QTest::newRow("svg inside an integration point")
        << QStringLiteral("<math><annotation-xml><svg><style>〜</style>") << "y";
    QTest::newRow("svg closed by an end tag of no svg element")
        << QStringLiteral("<svg></div><style>〜</style>") << "n";
    QTest::newRow("self-closed svg") << QStringLiteral("<svg/><style>〜</style>") << "n";
    // Inside select the parser ignores the svg, style and title tags, so their contents are
    // ordinary text and read references. A script tag still opens a script there.
    QTest::newRow("select drops svg, style, title, not script")
        << QStringLiteral("<select><svg><script>〜</script><style>〜</style><title>〜"
                          "<script>〜</script></select><style>〜</style>")
        << "nyynn";
    QTest::newRow("frameset: nothing after it") << QStringLiteral("〜<frameset>〜") << "yn";
    // HTML turns references to U+0085 and U+009F into other characters, and one to a surrogate
    // into U+FFFD, so none of the three would come back as written.
    QTest::newRow("characters a reference does not give back")
        << QStringLiteral("<p>\u0085 \u009F ") + QChar(0xD800) + QStringLiteral(" 〜") << "nnny";
}

void TestCharacterReferences::readsReferencesWhereHtmlDoes() {
    QFETCH(QString, html);
    QFETCH(QString, reads);
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < html.size(); ++i)
        if (html.at(i).unicode() >= 0x80)
            positions << i;
    // A row with the wrong number of letters stops here, before letters are matched to the wrong
    // characters.
    QCOMPARE(positions.size(), reads.size());
    QString found;
    for (const bool r : encodings::referencesReadAt(html, positions))
        found += r ? u'y' : u'n';
    QCOMPARE(found, reads);
}

void TestCharacterReferences::unencodableCharactersAndTheirReferences() {
    // A long text, so that the search goes on across its slices; a pair at a slice's edge.
    QString text = QStringLiteral("日本") + QString(4094, u'a') + QStringLiteral("😀〜𠮷");
    text += QString(5000, u'b') + QStringLiteral("한");
    const QList<qsizetype> found = encodings::unencodableCharacters(text, "windows-1252");
    // Positions count UTF-16 units: the a's fill 2 to 4095, the emoji takes 4096 and 4097, the
    // wave dash 4098, the next pair 4099 and 4100, and the b's end at 9100.
    QCOMPARE(found, (QList<qsizetype>{0, 1, 4096, 4098, 4099, 9101}));
    const QList<qsizetype> sjis = encodings::unencodableCharacters(text, "windows-31j");
    QCOMPARE(sjis, (QList<qsizetype>{4096, 4099, 9101})); // 〜 is written as ～
    // Index 4 is the second pair, after a, two surrogates and b. Both units of a pair give way to
    // one reference that holds the whole code point.
    QCOMPARE(encodings::withCharacterReferences(QStringLiteral("a😀b𠮷"), {1, 4}),
             QStringLiteral("a&#x1F600;b&#x20BB7;"));
    QVERIFY(encodings::unencodableCharacters(text, "UTF-8").isEmpty());
    QVERIFY(encodings::unencodableCharacters(text, "GB18030").isEmpty());
}

QTEST_GUILESS_MAIN(TestCharacterReferences)
#include "tst_characterreferences.moc"
