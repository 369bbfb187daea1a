// Finding and replacing in the edit box's text: plain, case, regular expressions and widths,
// whole clusters only, across the store's chunk joins; replacing every match as one edit.
#include "editbox/EditModel.h"
#include "editbox/TextSearch.h"

#include <QtTest>

using editbox::EditKind;
using editbox::EditModel;
using editbox::Found;
using editbox::Match;
using editbox::Replacement;
using editbox::SearchOptions;
using editbox::TextSearch;
using editbox::TextStore;

namespace {

// "case", "regex" and "width" in a row's option text turn that option on.
SearchOptions optionsOf(const QString& text) {
    // The words are looked for anywhere in the text, so "regex case" turns on two options and an
    // empty string leaves all three off.
    SearchOptions o;
    o.matchCase = text.contains(u"case");
    o.regex = text.contains(u"regex");
    o.ignoreWidth = text.contains(u"width");
    return o;
}

// Chunks of 8 characters put joins inside every pattern of the tables; 4,096 is the box's own.
const qsizetype kChunkSizes[] = {8, TextStore::kDefaultChunk};

// Turns a match into the form used in the tables, so that a failed comparison prints the position:
// a match of 3 characters at 8 reads "8+3".
QString describe(const std::optional<Match>& m) {
    return m ? QStringLiteral("%1+%2").arg(m->start).arg(m->length) : QStringLiteral("none");
}

} // namespace

class TestTextSearch : public QObject {
    Q_OBJECT
private slots:
    void find_data();
    void find();
    void wraps_data();
    void wraps();
    void invalidPattern_data();
    void invalidPattern();
    void replaceAll_data();
    void replaceAll();
    void replacementAt_data();
    void replacementAt();
    void regexFollowsEdits();
};

// Going forward, from is the first place a match may start; going backward, it is the last place
// one may end. Positions and lengths count UTF-16 units of the stored text, not letters as seen.
void TestTextSearch::find_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("found"); // "start+length" or "none"

    const QString ab = QStringLiteral("ab ab ab");
    QTest::newRow("plain, from a place") << "<p>a</p><p>b</p>"
                                         << "<p>"
                                         << "" << 1 << true << "8+3";
    QTest::newRow("plain, at the start") << "<p>a</p>"
                                         << "<p>"
                                         << "" << 0 << true << "0+3";
    QTest::newRow("plain, at the end") << "0123456789<p>"
                                       << "<p>"
                                       << "" << 0 << true << "10+3";
    // The match covers 7 to 11, so with chunks of 8 its first character and the rest lie on
    // different sides of position 8.
    QTest::newRow("plain, across a join") << "0123456789abcdef"
                                          << "789ab"
                                          << "case" << 0 << true << "7+5";
    QTest::newRow("overlapping, from inside") << "aaaa"
                                              << "aa"
                                              << "" << 1 << true << "1+2";
    QTest::newRow("no match") << ab << "abc"
                              << "" << 0 << true << "none";
    // Position 7 is the b of the last "ab". That match starts at 6, before the place asked for,
    // and findForward does not wrap around by itself.
    QTest::newRow("no match after the last") << ab << "ab"
                                             << "" << 7 << true << "none";
    QTest::newRow("case ignored") << "Apple apple"
                                  << "APPLE"
                                  << "" << 0 << true << "0+5";
    QTest::newRow("case matched") << "Apple apple"
                                  << "apple"
                                  << "case" << 0 << true << "6+5";
    // Ignoring case goes beyond ASCII: the Kelvin sign U+212A folds to k, so a pattern of one
    // plain letter finds it.
    QTest::newRow("case ignored: Kelvin sign") << "\u212A"
                                               << "k"
                                               << "" << 0 << true << "0+1";
    QTest::newRow("backward: the last before") << ab << "ab"
                                               << "" << 6 << false << "3+2";
    // The later "ab" covers 2 and 3 and ends at 4, past the starting place 3, so the earlier one
    // is the answer.
    QTest::newRow("backward: ends before it") << "abab"
                                              << "ab"
                                              << "" << 3 << false << "0+2";
    QTest::newRow("backward: across a join") << "0123456789abcdef"
                                             << "789ab"
                                             << "" << 16 << false << "7+5";
    QTest::newRow("backward: none before") << ab << "ab"
                                           << "" << 1 << false << "none";

    QTest::newRow("regex with groups") << "id=12 id=345"
                                       << "id=(\\d+)"
                                       << "regex" << 3 << true << "6+6";
    QTest::newRow("regex ignores case") << "ABC"
                                        << "b"
                                        << "regex" << 0 << true << "1+1";
    QTest::newRow("regex matches case") << "ABC"
                                        << "b"
                                        << "regex case" << 0 << true << "none";
    // The $ stands before the CR, so the match is the a alone and replacing it would leave the
    // line break as it is.
    QTest::newRow("regex: $ before CR LF") << "a\r\nb"
                                           << "a$"
                                           << "regex" << 0 << true << "0+1";
    QTest::newRow("regex: ^ after CR LF") << "a\r\nb"
                                          << "^b"
                                          << "regex" << 0 << true << "3+1";
    // Only CR LF ends a line for the expressions. A lone LF is an ordinary character here, so $
    // does not match in front of it.
    QTest::newRow("regex: a lone LF ends no line") << "a\nb"
                                                   << "a$"
                                                   << "regex" << 0 << true << "none";
    QTest::newRow("regex: CR LF whole") << "a\r\nb"
                                        << "\\r\\n"
                                        << "regex" << 0 << true << "1+2";
    // CR LF counts as one cluster, so a match that takes only its LF is refused, although the
    // expression engine by itself would accept it.
    QTest::newRow("regex: never its LF alone") << "a\r\nb"
                                               << "\\n"
                                               << "regex" << 0 << true << "none";
    // A match may end exactly at the starting place: x3 covers 6 and 7 and ends at 8.
    QTest::newRow("regex backward") << "x1 x2 x3"
                                    << "x\\d"
                                    << "regex" << 8 << false << "6+2";
    QTest::newRow("regex backward, ends before it") << "x1 x2 x3"
                                                    << "x\\d"
                                                    << "regex" << 4 << false << "0+2";
    QTest::newRow("regex: not inside a cluster") << "e\u0301"
                                                 << "e"
                                                 << "regex" << 0 << true << "none";

    QTest::newRow("width: full-width digits") << "西暦２０２６年"
                                              << "2026"
                                              << "width" << 0 << true << "2+4";
    QTest::newRow("width: found by full-width") << "2026"
                                                << "２０２６"
                                                << "width" << 0 << true << "0+4";
    QTest::newRow("width: half-width katakana") << "カタカナ"
                                                << "ｶﾀｶﾅ"
                                                << "width" << 0 << true << "0+4";
    QTest::newRow("width: finds half-width katakana") << "　ｶﾀｶﾅ"
                                                      << "カタカナ"
                                                      << "width" << 0 << true << "1+4";
    // The text has 5 units, because the half-width voiced marks are characters of their own, while
    // the pattern has 3. The length reported is that of the stored text, since a replacement has
    // to cut out all 5.
    QTest::newRow("width: voiced mark, its real extent") << "ｶﾞｲﾄﾞ"
                                                         << "ガイド"
                                                         << "width" << 0 << true << "0+5";
    QTest::newRow("width: semi-voiced, long vowel") << "ｺﾝﾋﾟｭｰﾀ"
                                                    << "コンピュータ"
                                                    << "width" << 0 << true << "0+7";
    QTest::newRow("width: combining voiced mark") << "カ\u3099"
                                                  << "ガ"
                                                  << "width" << 0 << true << "0+2";
    // Half-width ka and its mark stand at 2 and 3, so the match has length 2 although the pattern
    // is a single character.
    QTest::newRow("width: backward") << "ガ ｶﾞ"
                                     << "ガ"
                                     << "width" << 4 << false << "2+2";
    QTest::newRow("width: full-width Latin, case ignored") << "Ａｐｐｌｅ"
                                                           << "apple"
                                                           << "width" << 0 << true << "0+5";
    QTest::newRow("width: case matched") << "Ａｐｐｌｅ"
                                         << "apple"
                                         << "width case" << 0 << true << "none";
    // The mark belongs to the kana before it, so finding the unvoiced kana here would split a
    // voiced one.
    QTest::newRow("width: never inside a voiced kana") << "ｶﾞ"
                                                       << "カ"
                                                       << "width" << 0 << true << "none";
    // The ligature is one stored character that compares as two kana. A match of only the first
    // has no extent of its own in the text, so it is refused; the next row matches both and gets
    // length 1.
    QTest::newRow("width: never half a ligature") << "㌔"
                                                  << "キ"
                                                  << "width" << 0 << true << "none";
    QTest::newRow("width: the whole ligature") << "㌔"
                                               << "キロ"
                                               << "width" << 0 << true << "0+1";
    QTest::newRow("width kept: full-width differs") << "２０２６"
                                                    << "2026"
                                                    << "" << 0 << true << "none";

    QTest::newRow("cluster: not an accented e") << "e\u0301 e"
                                                << "e"
                                                << "" << 0 << true << "3+1";
    // The first thumb is followed by a skin tone and forms a cluster of 4 units with it, so it is
    // passed over. The bare thumb comes after the space, at 5.
    QTest::newRow("cluster: not an emoji's base") << "👍🏽 👍"
                                                  << "👍"
                                                  << "" << 0 << true << "5+2";
    QTest::newRow("cluster: the whole emoji") << "a👍🏽b"
                                              << "👍🏽"
                                              << "" << 0 << true << "1+4";
    // The variation selector joins the kanji before it, so the bare kanji is not a whole cluster
    // and there is no match.
    QTest::newRow("cluster: not a kanji's variant") << "葛\U000E0100"
                                                    << "葛"
                                                    << "" << 0 << true << "none";
    // Half of a surrogate pair is not valid text but can still be in the store; it must be
    // searchable like other characters. It is built from a QChar because it has no proper spelling
    // as a character.
    QTest::newRow("a lone surrogate finds itself")
        << QStringLiteral("a") + QChar(0xD800) + u'b' << QString(QChar(0xD800)) << "" << 0 << true
        << "1+1";
    // The pattern's end would fall between CR and LF. The row after this one tries the same with
    // the pattern's start, and the last row shows that the pair is found when taken whole.
    QTest::newRow("CR LF: not its CR") << "a\r\nb"
                                       << "a\r"
                                       << "" << 0 << true << "none";
    QTest::newRow("CR LF: not its LF") << "a\r\nb"
                                       << "\nb"
                                       << "" << 0 << true << "none";
    QTest::newRow("CR LF: whole") << "a\r\nb"
                                  << "a\r\nb"
                                  << "" << 0 << true << "0+4";
}

void TestTextSearch::find() {
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, options);
    QFETCH(int, from);
    QFETCH(bool, forward);
    QFETCH(QString, found);
    TextSearch search;
    QVERIFY(search.setPattern(pattern, optionsOf(options)));
    // One search object serves both stores, so a result kept from the first must not be used for
    // the second. The expected match is the same, as chunk sizes must not show.
    for (const qsizetype chunk : kChunkSizes) {
        TextStore store(chunk);
        store.setText(text);
        const std::optional<Match> m =
            forward ? search.findForward(store, from) : search.findBackward(store, from);
        QCOMPARE(describe(m), found);
    }
}

void TestTextSearch::wraps_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("found");
    QTest::addColumn<bool>("wrapped");
    const QString three = QStringLiteral("one two one two one"); // "one" at 0, 8 and 16
    QTest::newRow("forward, found on") << three << 1 << true << "8+3" << false;
    // Position 17 is inside the last "one", which starts at 16, so nothing is left ahead and the
    // search begins again from the top.
    QTest::newRow("forward, past the last") << three << 17 << true << "0+3" << true;
    QTest::newRow("backward, found on") << three << 16 << false << "8+3" << false;
    // The first "one" ends at 3, past the starting place 2, so the search wraps to the last one,
    // at 16.
    QTest::newRow("backward, before the first") << three << 2 << false << "16+3" << true;
    // The only match holds the place the search starts from.
    QTest::newRow("forward, from inside the match") << "one" << 1 << true << "0+3" << true;
    QTest::newRow("backward, from inside the match") << "one" << 2 << false << "0+3" << true;
}

void TestTextSearch::wraps() {
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(bool, forward);
    QFETCH(QString, found);
    QFETCH(bool, wrapped);
    TextStore store(8);
    store.setText(text);
    // Wrapping has to behave alike for each way of matching, so every row runs with no option and
    // with each option on its own.
    for (const QString& options : {QStringLiteral(""), QStringLiteral("case"),
                                   QStringLiteral("width"), QStringLiteral("regex")}) {
        TextSearch search;
        QVERIFY(search.setPattern(QStringLiteral("one"), optionsOf(options)));
        const Found f = editbox::findWrapping(search, store, from, forward);
        QCOMPARE(describe(f.match), found);
        QCOMPARE(f.wrapped, wrapped);
    }
    TextSearch none;
    QVERIFY(none.setPattern(QStringLiteral("three"), SearchOptions()));
    const Found f = editbox::findWrapping(none, store, from, forward);
    QVERIFY(!f.match);
    // A search that finds nothing has gone round the whole text too, but wrapped stays false: it
    // describes a match that was found, not the route taken.
    QVERIFY(!f.wrapped);
}

void TestTextSearch::invalidPattern_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("offset"); // in the pattern as typed
    // The offset is 3 in three of the rows, which is the pattern's length: something is still
    // missing when the pattern ends. A quantifier with nothing to repeat is wrong where it stands,
    // at 0.
    QTest::newRow("open group") << "(ab" << 3;
    QTest::newRow("open class") << "x[a" << 3;
    QTest::newRow("quantifier without atom") << "*a" << 0;
    QTest::newRow("trailing backslash") << "ab\\" << 3;
}

void TestTextSearch::invalidPattern() {
    QFETCH(QString, pattern);
    QFETCH(int, offset);
    TextSearch search;
    SearchOptions o;
    o.regex = true;
    // A pattern that does not compile leaves the search not ready, with a message and an offset to
    // show. Searching with it is still allowed and finds nothing, and replacing reports a count of
    // 0.
    QVERIFY(!search.setPattern(pattern, o));
    QVERIFY(!search.ready());
    QVERIFY(!search.error().isEmpty());
    QCOMPARE(search.errorOffset(), offset);
    TextStore store;
    // The text contains all four patterns letter for letter, so finding nothing here is due to the
    // bad expression and not to missing text.
    store.setText(QStringLiteral("(ab x[a *a ab\\"));
    QVERIFY(!search.findForward(store, 0));
    QCOMPARE(search.replaceAll(store, QStringLiteral("x")).count, 0);
    // As plain text the same pattern is found.
    o.regex = false;
    // The same object takes the pattern again, this time as plain text, which shows that a failed
    // setPattern() does not block the next one.
    QVERIFY(search.setPattern(pattern, o));
    QVERIFY(search.findForward(store, 0));
}

void TestTextSearch::replaceAll_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("with");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");

    QString many;
    QString manyLonger;
    QString manyShorter;
    // Each line contains "b>" twice, in the start tag and in the end tag, so 30 lines make 60
    // matches. The two results are built alongside with the longer and the shorter replacement.
    for (int i = 0; i < 30; ++i) {
        many += QStringLiteral("<b>%1</b>\r\n").arg(i);
        manyLonger += QStringLiteral("<strong>%1</strong>\r\n").arg(i);
        manyShorter += QStringLiteral("<>%1</>\r\n").arg(i);
    }
    QTest::newRow("longer, across joins") << many << "b>"
                                          << ""
                                          << "strong>" << manyLonger << 60;
    QTest::newRow("shorter, across joins") << many << "b>"
                                           << ""
                                           << ">" << manyShorter << 60;
    QTest::newRow("removed") << "a-b-c"
                             << "-"
                             << ""
                             << ""
                             << "abc" << 2;
    // The search goes on behind each match: those at 0 and 2 are replaced and the fifth a is left
    // over, giving "bba". Overlapping matches are found by findForward but are not replaced twice.
    QTest::newRow("overlapping, once each") << "aaaaa"
                                            << "aa"
                                            << ""
                                            << "b"
                                            << "bba" << 2;
    QTest::newRow("case ignored") << "Tag tag TAG"
                                  << "tag"
                                  << ""
                                  << "x"
                                  << "x x x" << 3;
    QTest::newRow("case matched") << "Tag tag TAG"
                                  << "tag"
                                  << "case"
                                  << "x"
                                  << "Tag x TAG" << 1;
    QTest::newRow("no match") << "abc"
                              << "x"
                              << ""
                              << "y"
                              << "abc" << 0;
    QTest::newRow("whole clusters only") << "e\u0301 e"
                                         << "e"
                                         << ""
                                         << "x"
                                         << "e\u0301 x" << 1;
    // The first match is 5 units long and the second 3, so the length of each match has to be used
    // and not that of the pattern.
    QTest::newRow("width: each real extent") << "ｶﾞｲﾄﾞとガイド"
                                             << "ガイド"
                                             << "width"
                                             << "guide"
                                             << "guideとguide" << 2;
    // In a regular expression's replacement, a backslash and a digit insert what that group
    // matched: "a=1" becomes "1=a".
    QTest::newRow("regex groups") << "a=1, bc=22"
                                  << "(\\w+)=(\\d+)"
                                  << "regex"
                                  << "\\2=\\1"
                                  << "1=a, 22=bc" << 2;
    QTest::newRow("regex whole match") << "x1 x2"
                                       << "x\\d"
                                       << "regex"
                                       << "[\\0]"
                                       << "[x1] [x2]" << 2;
    // In the replacement, \n inserts CR LF, the store's line break, and a doubled backslash
    // inserts one backslash.
    QTest::newRow("regex line break and backslash") << "a,b;c"
                                                    << "[,;]"
                                                    << "regex"
                                                    << "\\n\\\\"
                                                    << "a\r\n\\b\r\n\\c" << 2;
    // A backslash before a letter with no meaning stays as typed, and so does one at the very end,
    // where nothing follows it.
    QTest::newRow("regex other backslashes kept") << "a"
                                                  << "a"
                                                  << "regex"
                                                  << "\\q\\"
                                                  << "\\q\\" << 1;
    // The matches are empty, so nothing is removed. The search must still move on after each one
    // or it would stay at the same place; the three line starts give three insertions.
    QTest::newRow("regex at every line start") << "a\r\nb\r\nc"
                                               << "^"
                                               << "regex"
                                               << "> "
                                               << "> a\r\n> b\r\n> c" << 3;
    // The end of the text counts as a line end as well, which makes two matches with one CR LF.
    QTest::newRow("regex at every line end") << "a\r\nb"
                                             << "$"
                                             << "regex"
                                             << ";"
                                             << "a;\r\nb;" << 2;
}

void TestTextSearch::replaceAll() {
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, options);
    QFETCH(QString, with);
    QFETCH(QString, expected);
    QFETCH(int, count);
    TextSearch search;
    QVERIFY(search.setPattern(pattern, optionsOf(options)));
    for (const qsizetype chunk : kChunkSizes) {
        // As the window applies it: one edit of the model, which one undo takes back.
        EditModel model(chunk);
        model.setText(text);
        // The search changes nothing itself: it returns one stretch and the new text for it, with
        // all the matches already replaced inside.
        const Replacement r = search.replaceAll(model.store(), with);
        QCOMPARE(r.count, count);
        // Without a match there is nothing to apply, and an undo would have no edit to take back.
        if (count == 0)
            continue;
        model.replace(r.start, r.length, r.text, EditKind::Other);
        QCOMPARE(model.text(), expected);
        QVERIFY(model.store().consistent());
        // A single undo has to restore the whole text, which proves that the replacements went in
        // as one edit. The store's structure is checked both after the edit and after the undo.
        model.undo();
        QCOMPARE(model.text(), text);
        QVERIFY(model.store().consistent());
    }
}

void TestTextSearch::replacementAt_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("replacement"); // "(none)" when the stretch is no match
    // In "id=12 ID=345":
    QTest::newRow("the match") << "id="
                               << "" << 6 << 3 << "n=";
    // The stretch 6+4 is "ID=3". It begins with a match but is longer than it, so there is no
    // replacement: the stretch must be the match exactly.
    QTest::newRow("a stretch too long") << "id="
                                        << "" << 6 << 4 << "(none)";
    QTest::newRow("not a match") << "id="
                                 << "" << 5 << 3 << "(none)";
    QTest::newRow("case matched") << "id="
                                  << "case" << 6 << 3 << "(none)";
    // The stretch 6+6 is "ID=345". The groups hold "ID" and "345", and the swapped replacement
    // gives "345=ID".
    QTest::newRow("regex, its groups") << "(\\w+)=(\\d+)"
                                       << "regex" << 6 << 6 << "345=ID";
    // "ID=34" fits the expression when read alone, but in the text the digits run on to 12. The
    // match must be the one found in its surroundings, so a shorter piece is refused.
    QTest::newRow("regex, only part of a match") << "(\\w+)=(\\d+)"
                                                 << "regex" << 6 << 5 << "(none)";
}

void TestTextSearch::replacementAt() {
    QFETCH(QString, pattern);
    QFETCH(QString, options);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, replacement);
    TextStore store(8);
    store.setText(QStringLiteral("id=12 ID=345"));
    TextSearch search;
    QVERIFY(search.setPattern(pattern, optionsOf(options)));
    // The group references would be plain characters in a text search, so the rows without "regex"
    // use a plain replacement instead.
    const QString with = optionsOf(options).regex ? QStringLiteral("\\2=\\1") : "n=";
    const std::optional<QString> r = search.replacementAt(store, start, length, with);
    // A missing result is turned into "(none)", so one column can hold both outcomes and a failure
    // prints which of them came back.
    QCOMPARE(r.value_or(QStringLiteral("(none)")), replacement);
}

// A regular expression runs over a copy of the text: the copy follows every edit, and a lone
// surrogate in the text stops nothing.
void TestTextSearch::regexFollowsEdits() {
    TextStore store(8);
    // The text begins with half of a surrogate pair, which is not valid UTF-16, so the x behind it
    // is at 2.
    store.setText(QStringLiteral("\xD800 x"));
    TextSearch search;
    SearchOptions o;
    o.regex = true;
    QVERIFY(search.setPattern(QStringLiteral("x+"), o));
    QCOMPARE(describe(search.findForward(store, 0)), QStringLiteral("2+1"));
    // The search is not told about the edit; it has to notice that the store has changed. Four
    // characters go in front, so the new run is found at 0 and the old x moves from 2 to 6.
    store.replace(0, 0, QStringLiteral("xxx "));
    QCOMPARE(describe(search.findForward(store, 0)), QStringLiteral("0+3"));
    // Going backward from the end finds the x that was there first, now behind the surrogate, so
    // the copy is right on both sides of the edit.
    QCOMPARE(describe(search.findBackward(store, store.size())), QStringLiteral("6+1"));
    // Taking the four characters out again must bring back the first answer. A copy left over from
    // the longer text would still report a match at 0.
    store.replace(0, 4, QString());
    QCOMPARE(describe(search.findForward(store, 0)), QStringLiteral("2+1"));
    QCOMPARE(search.replaceAll(store, QStringLiteral("y")).count, 1);
}

// As the test class is declared in this source file, its moc output is included after it; without
// that, the slots could not be run.
QTEST_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
