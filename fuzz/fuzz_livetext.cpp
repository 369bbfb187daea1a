// The editor's text read as HTML for the live preview: the tags found lie in order inside the
// text; numbering inserts exactly one attribute after each start tag's name and nothing else;
// the element at any caret is a start tag before it; an unfinished text is half typed.
#include "FuzzSupport.h"
#include "preview/LiveText.h"

namespace {

// The pieces markup is made of, and text, so that the fuzzer meets tags, attributes, quotes,
// comments, raw text elements and their ends, implied end tags and Japanese.
const QStringList kPieces{
    "<",         ">",   "</",    "/>",  "<!--",  "-->",     "<!",     "<?",    "=",     "\"",
    "'",         " ",   "\r\n",  "\t",  "/",     "-",       "a",      "b",     "p",     "li",
    "td",        "tr",  "table", "div", "br",    "img",     "script", "style", "title", "textarea",
    "plaintext", "x=1", "日本",  "😀",   "&amp;", "DOCTYPE", "P"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const QString text = fuzz::textFrom(in, kPieces, 80);
    const QString other = fuzz::textFrom(in, kPieces, 40);
    const preview::ScannedText scanned = preview::scanText(text);

    qsizetype last = 0;
    int starts = 0;
    for (const preview::ScannedTag& tag : scanned.tags) {
        fuzz::check(tag.begin >= last && tag.begin < tag.nameEnd && tag.nameEnd <= tag.end &&
                        tag.end <= text.size() && text.at(tag.begin) == u'<',
                    "the tags lie in order inside the text", fuzz::shown(text));
        last = tag.end;
        starts += tag.start ? 1 : 0;
    }

    // Numbering adds ` data-ml-n="N"` after each start tag's name, and nothing else.
    const QString numbered = preview::numberedText(text, scanned);
    QString stripped;
    qsizetype copied = 0, added = 0;
    int number = 0;
    for (const preview::ScannedTag& tag : scanned.tags) {
        if (!tag.start)
            continue;
        const QString inserted = QStringLiteral(" data-ml-n=\"%1\"").arg(++number);
        fuzz::check(numbered.mid(tag.nameEnd + added, inserted.size()) == inserted,
                    "each start tag has its number after its name", fuzz::shown(numbered));
        stripped += numbered.mid(copied + added, tag.nameEnd - copied);
        copied = tag.nameEnd;
        added += inserted.size();
    }
    stripped += numbered.mid(copied + added);
    fuzz::check(stripped == text, "numbering adds the numbers and nothing else",
                fuzz::shown(text) + "\n" + fuzz::shown(numbered));

    // The element at a caret is a start tag that begins before it.
    for (qsizetype caret = 0; caret <= text.size(); ++caret) {
        const int element = preview::elementAt(text, scanned, caret);
        bool before = element == 0;
        int k = 0;
        for (const preview::ScannedTag& tag : scanned.tags)
            if (tag.start && ++k == element)
                before = tag.begin < caret;
        fuzz::check(element >= 0 && element <= starts && before,
                    "the caret's element is a start tag before it",
                    fuzz::shown(text) + " caret " + QByteArray::number(caret));
    }

    fuzz::check(!scanned.unfinished || preview::isHalfTyped(text, scanned, other),
                "an unfinished text is half typed", fuzz::shown(text));
    return 0;
}
