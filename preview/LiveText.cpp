// The editor's text read as HTML's tokenizer reads it: tags, numbers, unfinished markup.
#include "preview/LiveText.h"

#include <algorithm>
#include <initializer_list>

namespace preview {

namespace {

// Finds the tags of the editor's text in one forward pass and answers questions about the text
// from them. scanText goes from one "<" to the next, has readTag measure each tag, and jumps over
// comments, declarations and raw text, so that a "<" inside those is not taken for a tag.
// numberedText, isHalfTyped and elementAt work on the resulting list; its positions are offsets,
// so they need the same text that was scanned. numberedText and elementAt both count start tags
// from 1, and the two counts must agree for a caret's number to name the right element.
bool isAsciiAlpha(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f';
}

bool nameIs(QStringView name, QLatin1StringView wanted) {
    return name.compare(wanted, Qt::CaseInsensitive) == 0;
}

bool nameIn(QStringView name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(),
                       [name](const char* n) { return nameIs(name, QLatin1StringView(n)); });
}

// Elements whose content is text up to their end tag.
bool holdsRawText(QStringView name) {
    // "noscript" belongs here because a browser with scripts on reads its content as plain text.
    return nameIn(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                         "noframes", "noscript"});
}

bool isVoid(QStringView name) {
    return nameIn(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                         "source", "track", "wbr", "param", "keygen"});
}

// Block elements whose start tag closes an open paragraph.
bool closesParagraph(QStringView name) {
    return nameIn(name, {"address", "article",  "aside",      "blockquote", "details", "div",
                         "dl",      "fieldset", "figcaption", "figure",     "footer",  "form",
                         "h1",      "h2",       "h3",         "h4",         "h5",      "h6",
                         "header",  "hgroup",   "hr",         "main",       "menu",    "nav",
                         "ol",      "p",        "pre",        "section",    "table",   "ul"});
}

// Where the end tag of a raw text element begins ("</name" and a space, "/" or ">"); -1 for
// none.
qsizetype rawTextEnd(QStringView text, qsizetype from, QStringView name) {
    // Tries each "</" in turn. A longer name does not count: for "script", "</scripts>" is passed
    // over because an "s" follows the name. A name that stops exactly at the text's end does
    // count; scanText then finds that end tag cut short and reports the text unfinished.
    for (qsizetype at = text.indexOf(u"</", from); at >= 0; at = text.indexOf(u"</", at + 2)) {
        const qsizetype after = at + 2 + name.size();
        if (after > text.size())
            return -1;
        if (text.mid(at + 2, name.size()).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (after == text.size() || isSpace(text[after]) || text[after] == u'/' ||
            text[after] == u'>')
            return at;
    }
    return -1;
}

// Reads a tag whose name starts at `nameStart`; false when the text ends inside it.
bool readTag(QStringView text, qsizetype begin, qsizetype nameStart, ScannedTag& tag) {
    const qsizetype n = text.size();
    qsizetype j = nameStart;
    tag.begin = begin;
    // Only a space, "/" or ">" ends the name, so "<div<p>" is a single tag named "div<p", marked
    // as holding a "<".
    while (j < n && !isSpace(text[j]) && text[j] != u'/' && text[j] != u'>') {
        tag.hasLessThan = tag.hasLessThan || text[j] == u'<';
        ++j;
    }
    tag.nameEnd = j;
    for (;;) {
        // A "/" not followed by ">" merely separates attributes. One at the very end of the text
        // is left in place for the check below.
        while (j < n && (isSpace(text[j]) || (text[j] == u'/' && j + 1 < n && text[j + 1] != u'>')))
            ++j;
        if (j >= n)
            return false;
        if (text[j] == u'>') {
            tag.end = j + 1;
            return true;
        }
        if (text[j] == u'/') { // "/>"; a "/" at the very end is unfinished
            if (j + 1 >= n)
                return false;
            tag.end = j + 2;
            return true;
        }
        // The attribute's name; a "=" first is part of it.
        qsizetype k = j + 1;
        while (k < n && !isSpace(text[k]) && text[k] != u'/' && text[k] != u'>' && text[k] != u'=')
            ++k;
        tag.hasLessThan = tag.hasLessThan || text.mid(j, k - j).contains(u'<');
        j = k;
        while (j < n && isSpace(text[j]))
            ++j;
        if (j >= n)
            return false;
        // An attribute without a value. The character reached is not consumed: the next round
        // reads it as the tag's end or as the start of another attribute.
        if (text[j] != u'=')
            continue;
        ++j;
        while (j < n && isSpace(text[j]))
            ++j;
        if (j >= n)
            return false;
        if (text[j] == u'"' || text[j] == u'\'') {
            const qsizetype close = text.indexOf(text[j], j + 1);
            if (close < 0)
                return false;
            // A quote left open runs on to the next quote, taking in the markup between: in "<a
            // href='x>b</a><p id='y'>" the first value is "x>b</a><p id=", and its "<" marks the
            // tag.
            tag.hasLessThan = tag.hasLessThan || text.mid(j + 1, close - j - 1).contains(u'<');
            j = close + 1;
        } else {
            // Unlike a name, an unquoted value does not stop at "/": "<a href=x/>" has the value
            // "x/". With ">" right after the "=", the value is empty and the next round ends the
            // tag.
            while (j < n && !isSpace(text[j]) && text[j] != u'>') {
                tag.hasLessThan = tag.hasLessThan || text[j] == u'<';
                ++j;
            }
        }
    }
}

QStringView nameOf(QStringView text, const ScannedTag& tag) {
    // Skips "<" or "</". The result is a view into `text` and lasts only as long as the text does.
    const qsizetype start = tag.begin + (tag.start ? 1 : 2);
    return text.mid(start, tag.nameEnd - start);
}

} // namespace

ScannedText scanText(QStringView text) {
    ScannedText out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Ends the scan inside something: the rest is not markup the browser has seen whole.
    const auto unfinished = [&out] {
        // The tags completed before this point are still returned; the one cut short is not among
        // them.
        out.unfinished = true;
        return out;
    };
    while (i < n) {
        i = text.indexOf(u'<', i);
        if (i < 0)
            break;
        if (i + 1 >= n)
            return unfinished(); // an open "<"
        const QChar next = text[i + 1];
        if (next == u'!') {
            if (text.mid(i, 4) == u"<!--") {
                // "<!-->" and "<!--->" end at once.
                if (text.mid(i + 4, 1) == u">") {
                    i += 5;
                    continue;
                }
                if (text.mid(i + 4, 2) == u"->") {
                    i += 6;
                    continue;
                }
                // Starts after the opening "<!--", so that its own dashes cannot serve as part of
                // the closing "-->".
                const qsizetype close = text.indexOf(u"-->", i + 4);
                if (close < 0)
                    return unfinished();
                i = close + 3;
                continue;
            }
            if (i + 4 > n && QStringView(u"<!--").startsWith(text.mid(i)))
                return unfinished();
            const qsizetype close = text.indexOf(u'>', i + 2);
            if (close < 0)
                return unfinished(); // a doctype or declaration
            i = close + 1;
            continue;
        }
        if (next == u'?') {
            // Ends at the first ">", as in the browser, even one inside the instruction: "<?php
            // $a->b ?>" ends right after "->".
            const qsizetype close = text.indexOf(u'>', i + 2);
            if (close < 0)
                return unfinished();
            i = close + 1;
            continue;
        }
        if (next == u'/') {
            if (i + 2 >= n)
                return unfinished();
            if (text[i + 2] == u'>') {
                i += 3;
                continue;
            }
            if (!isAsciiAlpha(text[i + 2])) {
                // An end tag's name has to start with a letter. Something like "</3 x>" is skipped
                // up to its ">" and leaves no tag.
                const qsizetype close = text.indexOf(u'>', i + 2);
                if (close < 0)
                    return unfinished();
                i = close + 1;
                continue;
            }
            ScannedTag tag;
            tag.start = false;
            if (!readTag(text, i, i + 2, tag))
                return unfinished();
            out.tags.append(tag);
            i = tag.end;
            continue;
        }
        if (!isAsciiAlpha(next)) {
            ++i; // a "<" of the text
            continue;
        }
        ScannedTag tag;
        if (!readTag(text, i, i + 1, tag))
            return unfinished();
        out.tags.append(tag);
        i = tag.end;
        const QStringView name = nameOf(text, tag);
        // No end tag closes this element: all that follows is text, so the scan stops here without
        // calling the text unfinished.
        if (nameIs(name, QLatin1StringView("plaintext")))
            break;
        if (holdsRawText(name)) {
            const qsizetype close = rawTextEnd(text, i, name);
            if (close < 0)
                return unfinished();
            // Stops at the "</" rather than after it, so the next round records the end tag and
            // elementAt can close the element with it.
            i = close;
        }
    }
    return out;
}

QString numberedText(QStringView text, const ScannedText& scanned) {
    QString out;
    // The attribute takes 13 characters besides its number, so 16 leaves room for three digits. A
    // larger number only costs a reallocation.
    out.reserve(text.size() + scanned.tags.size() * 16);
    qsizetype copied = 0;
    int number = 0;
    for (const ScannedTag& tag : scanned.tags) {
        if (!tag.start)
            continue;
        // "<p>a</p><br>" becomes "<p data-ml-n="1">a</p><br data-ml-n="2">". Placed right after
        // the name, the attribute comes before the tag's own, and HTML keeps the first of two
        // attributes with the same name.
        out.append(text.mid(copied, tag.nameEnd - copied));
        out.append(QLatin1StringView(" data-ml-n=\""));
        out.append(QString::number(++number));
        out.append(u'"');
        copied = tag.nameEnd;
    }
    out.append(text.mid(copied));
    return out;
}

bool isHalfTyped(QStringView text, const ScannedText& scanned, QStringView lastSent) {
    if (scanned.unfinished)
        return true;
    const qsizetype shorter = std::min(text.size(), lastSent.size());
    qsizetype prefix = 0;
    while (prefix < shorter && text[prefix] == lastSent[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The suffix must not reach back into the prefix. From "aa" to "aaa" the prefix is 2, so the
    // suffix stays 0 and the changed stretch is 2 to 3.
    while (suffix < shorter - prefix &&
           text[text.size() - 1 - suffix] == lastSent[lastSent.size() - 1 - suffix])
        ++suffix;
    const qsizetype from = prefix;
    // From "<p>a</p>" to "<p>ab</p>" the prefix is 4 and the suffix 4, so the stretch is 4 to 5.
    // The start tag ends at 3 and is left out; the end tag begins at 5 and is looked at.
    const qsizetype to = text.size() - suffix;
    // The tags that meet the changed stretch, its ends included.
    auto it = std::lower_bound(scanned.tags.cbegin(), scanned.tags.cend(), from,
                               [](const ScannedTag& t, qsizetype at) { return t.end < at; });
    for (; it != scanned.tags.cend() && it->begin <= to; ++it)
        if (it->hasLessThan)
            return true;
    return false;
}

int elementAt(QStringView text, const ScannedText& scanned, qsizetype caret) {
    struct Open {
        QStringView name;
        int number;
    };
    QList<Open> open;
    const auto popThrough = [&open](qsizetype at) { open.resize(at); };
    // The nearest open element of the names, not looking past a boundary; -1 for none.
    const auto nearest = [&open](std::initializer_list<const char*> names,
                                 std::initializer_list<const char*> boundaries) {
        // The boundary keeps nested lists apart: in "<ul><li><ul><li>" the second "li" meets the
        // inner "ul" first, so the outer "li" stays open.
        for (qsizetype k = open.size() - 1; k >= 0; --k) {
            if (nameIn(open[k].name, names))
                return k;
            if (nameIn(open[k].name, boundaries))
                return qsizetype(-1);
        }
        return qsizetype(-1);
    };
    int number = 0;
    for (const ScannedTag& tag : scanned.tags) {
        // A caret just before a tag is still outside it, and one just after its ">" is in the
        // content: in "<p>a</p>" position 0 gives 0 and position 3 gives 1.
        if (tag.begin >= caret)
            break;
        const QStringView name = nameOf(text, tag);
        if (!tag.start) {
            qsizetype k = open.size() - 1;
            while (k >= 0 && open[k].name.compare(name, Qt::CaseInsensitive) != 0)
                --k;
            // An end tag that matches nothing open is ignored. Otherwise it closes the nearest
            // element of its name and everything opened inside that one.
            if (k < 0)
                continue;
            if (caret < tag.end)
                return open[k].number; // in its end tag
            popThrough(k);
            continue;
        }
        // Counts void elements too, before any other decision, to keep step with numberedText.
        ++number;
        if (caret < tag.end)
            return number; // in its start tag
        // The end tags the browser implies.
        if (closesParagraph(name) && !open.isEmpty() &&
            nameIs(open.last().name, QLatin1StringView("p")))
            open.removeLast();
        qsizetype k = -1;
        if (nameIs(name, QLatin1StringView("li")))
            k = nearest({"li"}, {"ul", "ol", "menu"});
        else if (nameIn(name, {"dt", "dd"}))
            k = nearest({"dt", "dd"}, {"dl"});
        else if (nameIs(name, QLatin1StringView("tr")))
            k = nearest({"tr"}, {"table"});
        else if (nameIn(name, {"td", "th"}))
            k = nearest({"td", "th"}, {"tr", "table"});
        else if (nameIn(name, {"option", "optgroup"}))
            k = nearest({"option"}, {"select", "datalist"});
        // In "<ul><li>a<li>b" the second "li" finds the first at index 1. Cutting the list there
        // leaves only the "ul", and the new "li" goes in as number 3.
        if (k >= 0)
            popThrough(k);
        if (!isVoid(name))
            open.append({name, number});
    }
    return open.isEmpty() ? 0 : open.last().number;
}

} // namespace preview
