// Finding and replacing in the edit box's text, for any text, pattern and options: the store's
// chunks change nothing (a text in chunks of 8 characters gives what it gives in one chunk);
// every match starts and ends at an edge of user-perceived characters, never inside a CR LF;
// is one that replacing in place accepts; as plain text, equals the pattern and follows the one
// before it, as a plain scan of the string finds them; with the widths ignored, has the
// pattern's NFKC form; replacing every match is one edit that undoing takes back; a regular
// expression runs over a text with lone surrogates without harm.
#include "editbox/EditModel.h"
#include "editbox/TextSearch.h"
#include "FuzzSupport.h"

#include <QTextBoundaryFinder>

#include <vector>

namespace {

using editbox::Match;
using editbox::TextSearch;
using editbox::TextStore;

// Line breaks whole and in halves, combining and voiced marks, half-width and full-width forms
// and a ligature, a kanji and its variant, an emoji with its modifier, lone surrogates,
// letters whose case folds oddly, and what regular expressions read as their own.
const QStringList kAlphabet = [] {
    QStringList pieces = fuzz::characters(QStringLiteral(
        "aAb \u212a\u3042\u30ab\u30ac\u3099\u0301e\uff76\uff9e\uff21\uff41\u3314\u845b"
        "\U000E0100\U0001F44D\U0001F3FD2\uff12.*()[]\\^$|+?{}"));
    pieces << QStringLiteral("\r\n") << QStringLiteral("\r") << QStringLiteral("\n")
           << QString(QChar(0xd800)) << QString(QChar(0xdc00)) << QStringLiteral("ab");
    return pieces;
}();

bool boundary(const QString& text, qsizetype pos) {
    if (pos <= 0 || pos >= text.size())
        return pos == 0 || pos == text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(pos);
    return finder.isAtBoundary();
}

QByteArray shown(const std::optional<Match>& m) {
    return m ? QByteArray::number(m->start) + "+" + QByteArray::number(m->length) : "none";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    editbox::SearchOptions options;
    options.matchCase = in.ConsumeBool();
    options.regex = in.ConsumeBool();
    options.ignoreWidth = in.ConsumeBool();
    const QString pattern = fuzz::textFrom(in, kAlphabet, 4);
    const QString with = fuzz::textFrom(in, kAlphabet, 3);
    const QString text = fuzz::textFrom(in, kAlphabet, 120);
    const QByteArray what =
        "text " + fuzz::shown(text) + " pattern " + fuzz::shown(pattern) + " with " +
        fuzz::shown(with) + " case " + QByteArray::number(options.matchCase) + " regex " +
        QByteArray::number(options.regex) + " width " + QByteArray::number(options.ignoreWidth);

    TextSearch search;
    if (!search.setPattern(pattern, options)) {
        fuzz::check(options.regex && !search.error().isEmpty(), "only a regex is refused", what);
        return 0;
    }
    TextStore small(8);
    small.setText(text);
    if (pattern.isEmpty()) {
        fuzz::check(!search.ready() && !search.findForward(small, 0) &&
                        search.replaceAll(small, with).count == 0,
                    "an empty pattern finds nothing", what);
        return 0;
    }
    TextStore whole(1 << 20);
    whole.setText(text);
    const qsizetype n = text.size();

    // Chunks change nothing.
    for (const qsizetype from : {qsizetype(0), n / 3, n / 2, n}) {
        fuzz::check(search.findForward(small, from) == search.findForward(whole, from),
                    "forward: chunks change nothing", what + " from " + QByteArray::number(from));
        fuzz::check(search.findBackward(small, from) == search.findBackward(whole, from),
                    "backward: chunks change nothing",
                    what + " before " + QByteArray::number(from));
        const editbox::Found a = editbox::findWrapping(search, small, from, from % 2 == 0);
        const editbox::Found b = editbox::findWrapping(search, whole, from, from % 2 == 0);
        fuzz::check(a.match == b.match && a.wrapped == b.wrapped, "wrapping: chunks change nothing",
                    what);
    }
    const editbox::Replacement r = search.replaceAll(small, with);
    const editbox::Replacement rw = search.replaceAll(whole, with);
    fuzz::check(r.count == rw.count && r.start == rw.start && r.length == rw.length &&
                    r.text == rw.text,
                "replace all: chunks change nothing", what);

    // Each match, one after the other.
    std::vector<Match> matches;
    qsizetype from = 0;
    for (int i = 0; i < 200; ++i) {
        const std::optional<Match> m = search.findForward(small, from);
        if (!m)
            break;
        const QByteArray at = what + " match " + shown(m);
        fuzz::check(m->start >= from && m->end() <= n && (m->length > 0 || options.regex),
                    "a match lies in the text, from where it was looked for", at);
        fuzz::check(boundary(text, m->start) && boundary(text, m->end()),
                    "a match holds whole characters", at);
        fuzz::check(search.replacementAt(small, m->start, m->length, with).has_value(),
                    "replacing in place takes the match", at);
        if (!options.regex && options.matchCase && !options.ignoreWidth)
            fuzz::check(text.mid(m->start, m->length) == pattern, "a plain match is the pattern",
                        at);
        if (!options.regex && options.matchCase && options.ignoreWidth)
            fuzz::check(text.mid(m->start, m->length).normalized(QString::NormalizationForm_KC) ==
                            pattern.normalized(QString::NormalizationForm_KC),
                        "a match has the pattern's NFKC form", at);
        matches.push_back(*m);
        from = m->length > 0 ? m->end() : m->end() + 1;
        if (from > n)
            break;
    }
    if (!options.regex) {
        fuzz::check(qsizetype(matches.size()) == r.count || matches.size() == 200,
                    "replace all replaces each match", what);
        if (options.matchCase && !options.ignoreWidth) {
            // A plain scan of the string.
            std::vector<Match> expected;
            for (qsizetype p = text.indexOf(pattern); p >= 0 && expected.size() < 200;) {
                if (boundary(text, p) && boundary(text, p + pattern.size())) {
                    expected.push_back({p, pattern.size()});
                    p = text.indexOf(pattern, p + pattern.size());
                } else {
                    p = text.indexOf(pattern, p + 1);
                }
            }
            fuzz::check(expected == matches, "plain matches as a scan of the string finds them",
                        what);
        }
    }

    // One edit, which one undo takes back.
    if (r.count > 0) {
        editbox::EditModel model(8);
        model.setText(text);
        model.replace(r.start, r.length, r.text, editbox::EditKind::Other);
        fuzz::check(model.store().consistent(), "the store stays whole after replace all", what);
        model.undo();
        fuzz::check(model.text() == text && model.store().consistent(),
                    "undo takes replace all back", what);
    }
    return 0;
}
