#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace preview {

// The editor's text read as the browser's tokenizer reads HTML, for the updates the preview
// sends while the page is typed: where its start tags are (each gets a number, which the tab
// uses to find the element at the caret), and whether the text stops half-way through markup.

struct ScannedTag {
    qsizetype begin = 0;      // at its "<"
    qsizetype nameEnd = 0;    // just after its name
    qsizetype end = 0;        // just after its ">" (the text's end for an unfinished tag)
    bool start = true;        // a start tag, else an end tag
    bool hasLessThan = false; // a "<" in its name or attributes: markup swallowed by a typo
};

struct ScannedText {
    QList<ScannedTag> tags; // in order; start tags are numbered from 1 in this order
    // The text ends inside a tag, an attribute's value, a comment, a doctype, or an element
    // whose content is raw text (script, style, textarea, title …) before its end tag.
    bool unfinished = false;
};

ScannedText scanText(QStringView text);

// The text with ` data-ml-n="N"` after the name of each start tag, N counting them from 1.
QString numberedText(QStringView text, const ScannedText& scanned);

// The page is half typed and the tab should keep the last text sent: the text is unfinished,
// or a tag where it differs from `lastSent` (between their common start and end) has a "<" in
// its name or attributes (an open quote or a tag without its ">" that swallowed what follows).
bool isHalfTyped(QStringView text, const ScannedText& scanned, QStringView lastSent);

// The number of the innermost element open at `caret`, as the browser builds the tree (a void
// element holds nothing; an end tag closes up to its element; a block's start closes an open
// "p", a "li" an open "li" and so on); 0 when none is.
int elementAt(QStringView text, const ScannedText& scanned, qsizetype caret);

} // namespace preview
