/*
 * Splits markup into coloured spans with a hand-written state machine, and picks the colour for a
 * span's kind. lexMarkup unpacks the caller's state into a Lexer and calls step up to the stop
 * column. There, the mode and the next character decide what is taken: step records it through
 * put, or leaves that to openTag, closeTag, ampersand or raw, and returns the next column. The
 * state is then packed again so that reading can go on from that column later. Between two lines
 * the caller passes the state through lineBreak, because a line break ends names, bare values and
 * some strings.
 */
#include "editbox/MarkupLexer.h"

#include <algorithm>

namespace editbox {

// The colours are matched by position and share one type, so two swapped by mistake would still
// compile and show only on screen. forBlack lists them in the same order.
MarkupPalette MarkupPalette::forWhite() {
    return {QColor(0x00, 0x33, 0xb3), QColor(0xa3, 0x3c, 0x00), QColor(0x06, 0x7d, 0x17),
            QColor(0x6b, 0x6b, 0x6b), QColor(0x8f, 0x2f, 0xae), QColor(0x7a, 0x5c, 0x00),
            QColor(0x00, 0x65, 0x7a)};
}

MarkupPalette MarkupPalette::forBlack() {
    return {QColor(0x6c, 0xb6, 0xff), QColor(0xf0, 0xa3, 0x5e), QColor(0x8d, 0xdb, 0x8c),
            QColor(0x9a, 0x9a, 0x9a), QColor(0xe2, 0xa8, 0xff), QColor(0xd9, 0xc2, 0x7a),
            QColor(0x4f, 0xd6, 0xd6)};
}

// Plain text has no colour in the palette and takes the caller's. The return after the switch
// catches a value outside the enumerators.
QColor MarkupPalette::colour(Markup kind, const QColor& text) const {
    switch (kind) {
    case Markup::Text:
        return text;
    case Markup::Tag:
        return tag;
    case Markup::Attribute:
        return attribute;
    case Markup::Value:
        return value;
    case Markup::Comment:
        return comment;
    case Markup::Reference:
        return reference;
    case Markup::Doctype:
        return doctype;
    case Markup::Script:
        return script;
    }
    return text;
}

namespace {

// Where the lexer is: in text; in a tag's name, between its attributes, in an attribute's
// name, after it, before its value, in its value; in a comment; in a declaration; in the
// content of <script> or <style>.
enum Mode : std::uint8_t {
    // Being 0, it makes all-zero bits unpack to the start of plain text. The mode is packed into
    // four bits, so the values must stay below 16.
    Text,
    TagName,
    InTag,
    AttrName,
    AfterAttr,
    BeforeValue,
    ValueDQ,
    ValueSQ,
    ValueBare,
    Comment,
    Decl,
    Raw,
};

// Which content a start tag opens, or a raw content is.
enum RawKind : std::uint8_t { NoRaw, Script, Style };

// Where the lexer is inside <script> or <style>: code, a string in double, single or back
// quotes, a block comment, a line comment.
enum Sub : std::uint8_t { Code, DQ, SQ, Template, Block, LineComment };

// The working form of MarkupState. The highlighter compares packed states to see whether a second
// reading has met the first, so a field that no longer matters has to go back to its default: a
// leftover value would make two equal situations look different.
struct Unpacked {
    std::uint8_t mode = Text;
    std::uint8_t raw = NoRaw;    // a start tag: the content it opens; Raw: which content
    std::uint8_t sub = Code;     // Raw only
    std::uint8_t nameLength = 0; // TagName of a start tag: letters read, at most 7
    std::uint8_t candidates = 0; // TagName of a start tag: 1 the name may be "script", 2 "style"
    bool endTag = false;         // TagName and the states after it: an end tag
    bool escaped = false;        // Raw, in a string: the line ended with a backslash, so it goes on
};

// The shifts and widths must mirror those in pack: mode in bits 0-3, raw 4-5, sub 6-8, nameLength
// 9-11, candidates 12-13, endTag 14, escaped 15.
Unpacked unpack(MarkupState m) {
    const std::uint32_t b = m.bits;
    Unpacked s;
    s.mode = std::uint8_t(b & 0xf);
    s.raw = std::uint8_t((b >> 4) & 0x3);
    s.sub = std::uint8_t((b >> 6) & 0x7);
    s.nameLength = std::uint8_t((b >> 9) & 0x7);
    s.candidates = std::uint8_t((b >> 12) & 0x3);
    s.endTag = (b >> 14) & 1;
    s.escaped = (b >> 15) & 1;
    return s;
}

// Nothing is masked here, so a value too wide for its field would spill into the next one. For
// example, a double-quoted string inside a script is mode 11, raw 1 and sub 1: 11 + 16 + 64 = 91.
MarkupState pack(const Unpacked& s) {
    return MarkupState{std::uint32_t(s.mode) | std::uint32_t(s.raw) << 4 |
                       std::uint32_t(s.sub) << 6 | std::uint32_t(s.nameLength) << 9 |
                       std::uint32_t(s.candidates) << 12 | std::uint32_t(s.endTag) << 14 |
                       std::uint32_t(s.escaped) << 15};
}

bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// ASCII only, so "<" before an accented letter opens no tag and stays text.
bool isLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(char16_t c) {
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

constexpr char16_t kScript[] = u"script";
constexpr char16_t kStyle[] = u"style";

// The state between a tag's name and its attributes.
void endName(Unpacked& s) {
    // The length check is needed because candidates only says that the letters so far fit: "scrip"
    // still has bit 1 set, but at length 5 it opens nothing.
    std::uint8_t raw = NoRaw;
    if (!s.endTag && (s.candidates & 1) && s.nameLength == 6)
        raw = Script;
    else if (!s.endTag && (s.candidates & 2) && s.nameLength == 5)
        raw = Style;
    s.mode = InTag;
    s.raw = raw;
    // The counters are of use only while a name is being read; clearing them keeps states after
    // different names equal.
    s.nameLength = 0;
    s.candidates = 0;
}

Unpacked tagName(bool endTag) {
    Unpacked s;
    s.mode = TagName;
    s.endTag = endTag;
    // Both names are possible before the first letter of a start tag. An end tag starts with none,
    // so it can never open raw content.
    s.candidates = endTag ? 0 : 3;
    return s;
}

struct Lexer {
    const char16_t* d = nullptr;
    qsizetype n = 0;
    bool lineEnds = true;
    Unpacked s;
    std::vector<MarkupSpan>* out = nullptr;

    // Gives 0 past the end, which matches no character tested for, so checks of several characters
    // ahead need no bounds tests of their own.
    char16_t at(qsizetype i) const { return i < n ? d[i] : char16_t(0); }

    // Joins a stretch to the one before when they touch and have the same kind, so the letters of
    // a tag name, taken one at a time, come out as a single span. Without an output vector only
    // the state is tracked.
    void put(qsizetype a, qsizetype b, Markup kind) {
        if (!out || a >= b)
            return;
        if (!out->empty() && out->back().kind == kind && out->back().end == a)
            out->back().end = b;
        else
            out->push_back({a, b, kind});
    }

    // The length of a character reference at i ("&amp;", "&#38;", "&#x26;"), 0 when there
    // is none. Numeric ones may lack the ";", as browsers read them; named ones need it.
    qsizetype reference(qsizetype i) const {
        // The limits on digits and letters bound how far ahead a step looks: the longest named
        // reference is "&", 32 letters or digits and ";", 34 characters in all. For "&#38;" j
        // passes "#" and two digits, then the ";", and the result is 5.
        qsizetype j = i + 1;
        if (j < n && d[j] == u'#') {
            ++j;
            const bool hex = j < n && (d[j] == u'x' || d[j] == u'X');
            if (hex)
                ++j;
            int digits = 0;
            while (j < n && digits < 8 && (hex ? isHexDigit(d[j]) : isDigit(d[j]))) {
                ++j;
                ++digits;
            }
            if (digits == 0)
                return 0;
            if (j < n && d[j] == u';')
                ++j;
            return j - i;
        }
        if (j < n && isLetter(d[j])) {
            int letters = 0;
            while (j < n && letters < 32 && (isLetter(d[j]) || isDigit(d[j]))) {
                ++j;
                ++letters;
            }
            // Without the ";" the result is 0, and ampersand then takes the "&" alone, so the
            // letters after it are read as ordinary text or value.
            if (j < n && d[j] == u';')
                return j + 1 - i;
        }
        return 0;
    }

    // "&" in text or a value: a reference, or the character alone as `kind`.
    qsizetype ampersand(qsizetype i, Markup kind) {
        const qsizetype k = reference(i);
        if (k > 0) {
            put(i, i + k, Markup::Reference);
            return i + k;
        }
        put(i, i + 1, kind);
        return i + 1;
    }

    qsizetype closeTag(qsizetype i) {
        put(i, i + 1, Markup::Tag);
        // Saved before the reset wipes it. A "/" before the ">" leaves raw as it is, so
        // "<script/>" opens script content too.
        const std::uint8_t raw = s.endTag ? std::uint8_t(NoRaw) : s.raw;
        s = Unpacked();
        if (raw != NoRaw) {
            s.mode = Raw;
            s.raw = raw;
        }
        return i + 1;
    }

    // Called in text mode only, so the branches that take a whole comment or a lone "<" can leave
    // the mode untouched.
    qsizetype openTag(qsizetype i) {
        const char16_t next = at(i + 1);
        if (next == u'!') {
            if (at(i + 2) == u'-' && at(i + 3) == u'-') {
                const qsizetype j = i + 4;
                // "<!-->" and "<!--->" are whole comments.
                if (at(j) == u'>') {
                    put(i, j + 1, Markup::Comment);
                    return j + 1;
                }
                if (at(j) == u'-' && at(j + 1) == u'>') {
                    put(i, j + 2, Markup::Comment);
                    return j + 2;
                }
                s.mode = Comment;
                put(i, j, Markup::Comment);
                return j;
            }
            s.mode = Decl;
            put(i, i + 2, Markup::Doctype);
            return i + 2;
        }
        if (next == u'?') {
            s.mode = Decl;
            put(i, i + 2, Markup::Doctype);
            return i + 2;
        }
        if (next == u'/' && isLetter(at(i + 2))) {
            s = tagName(true);
            put(i, i + 2, Markup::Tag);
            return i + 2;
        }
        if (isLetter(next)) {
            s = tagName(false);
            put(i, i + 1, Markup::Tag);
            return i + 1;
        }
        // As in "a < b" or "</>": no tag starts here, and only the "<" is taken.
        put(i, i + 1, Markup::Text);
        return i + 1;
    }

    // "</script" (or "</style") at i, where its content ends: the name, then a space, "/",
    // ">" or the line's end.
    bool endsRaw(qsizetype i) const {
        if (at(i) != u'<' || at(i + 1) != u'/')
            return false;
        const char16_t* name = s.raw == Script ? kScript : kStyle;
        const qsizetype length = s.raw == Script ? 6 : 5;
        qsizetype j = i + 2;
        for (qsizetype k = 0; k < length; ++k, ++j) {
            if (j >= n || lower(d[j]) != name[k])
                return false;
        }
        // At the end of the text the name counts as complete only if the line ends there too; in a
        // cut piece more letters might follow.
        if (j >= n)
            return lineEnds;
        return isSpace(d[j]) || d[j] == u'/' || d[j] == u'>';
    }

    // Takes the character at i without testing it, so the caller must already have ruled out its
    // special meanings. This guarantees progress: a lone "/" in code, where runs stop, is passed
    // over by the next run.
    qsizetype run(qsizetype i, qsizetype stop, Markup kind, auto stopsAt) {
        qsizetype j = i + 1;
        while (j < stop && !stopsAt(d[j]))
            ++j;
        put(i, j, kind);
        return j;
    }

    qsizetype raw(qsizetype i, qsizetype stop) {
        const char16_t c = d[i];
        // Tested before the sub-state, so the end tag closes the content even inside a string or a
        // comment. That is why the runs below all stop at "<".
        if (c == u'<' && endsRaw(i)) {
            s = tagName(true);
            put(i, i + 2, Markup::Tag);
            return i + 2;
        }
        const bool script = s.raw == Script;
        switch (s.sub) {
        case Code:
            // Back quotes and "//" have a meaning in scripts only; in a style they are passed over
            // as code.
            if (c == u'"' || c == u'\'' || (c == u'`' && script)) {
                s.sub = c == u'"' ? DQ : c == u'\'' ? SQ : Template;
                put(i, i + 1, Markup::Value);
                return i + 1;
            }
            if (c == u'/' && at(i + 1) == u'*') {
                s.sub = Block;
                put(i, i + 2, Markup::Comment);
                return i + 2;
            }
            if (c == u'/' && at(i + 1) == u'/' && script) {
                s.sub = LineComment;
                put(i, i + 2, Markup::Comment);
                return i + 2;
            }
            return run(i, stop, Markup::Script, [](char16_t x) {
                return x == u'<' || x == u'"' || x == u'\'' || x == u'`' || x == u'/';
            });
        case DQ:
        case SQ:
        case Template: {
            const char16_t quote = s.sub == DQ ? u'"' : s.sub == SQ ? u'\'' : u'`';
            if (c == u'\\') {
                if (i + 1 < n) {
                    // The escaped character goes with it, but for the "<" of an end tag.
                    const qsizetype k = d[i + 1] == u'<' ? 1 : 2;
                    put(i, i + k, Markup::Value);
                    return i + k;
                }
                // A backslash at the very end of the line carries the string over the break;
                // lineBreak reads the flag and clears it. Back-quoted strings span lines anyway
                // and need no flag.
                if (lineEnds && s.sub != Template)
                    s.escaped = true;
                put(i, i + 1, Markup::Value);
                return i + 1;
            }
            if (c == quote) {
                s.sub = Code;
                put(i, i + 1, Markup::Value);
                return i + 1;
            }
            return run(i, stop, Markup::Value,
                       [quote](char16_t x) { return x == quote || x == u'\\' || x == u'<'; });
        }
        case Block:
            if (c == u'*' && at(i + 1) == u'/') {
                s.sub = Code;
                put(i, i + 2, Markup::Comment);
                return i + 2;
            }
            return run(i, stop, Markup::Comment, [](char16_t x) { return x == u'*' || x == u'<'; });
        default: // LineComment
            return run(i, stop, Markup::Comment, [](char16_t x) { return x == u'<'; });
        }
    }

    qsizetype step(qsizetype i, qsizetype stop) {
        const char16_t c = d[i];
        switch (s.mode) {
        case Text:
            if (c == u'<')
                return openTag(i);
            if (c == u'&')
                return ampersand(i, Markup::Text);
            return run(i, stop, Markup::Text, [](char16_t x) { return x == u'<' || x == u'&'; });
        case TagName:
            if (isSpace(c)) {
                endName(s);
                put(i, i + 1, Markup::Text);
                return i + 1;
            }
            if (c == u'/') {
                endName(s);
                put(i, i + 1, Markup::Tag);
                return i + 1;
            }
            if (c == u'>') {
                // Must come before closeTag, which looks at the raw kind that endName works out;
                // otherwise "<script>" would be followed by plain text.
                endName(s);
                return closeTag(i);
            }
            // Narrows the candidates letter by letter: "s" keeps both, "c" leaves only script, "t"
            // only style. A seventh letter, as in "scripts", clears script as well. The count
            // stops at 7, the most its three bits hold.
            if (!s.endTag) {
                const char16_t l = lower(c);
                std::uint8_t still = 0;
                if ((s.candidates & 1) && s.nameLength < 6 && l == kScript[s.nameLength])
                    still |= 1;
                if ((s.candidates & 2) && s.nameLength < 5 && l == kStyle[s.nameLength])
                    still |= 2;
                s.candidates = still;
                s.nameLength = std::uint8_t(std::min(7, s.nameLength + 1));
            }
            put(i, i + 1, Markup::Tag);
            return i + 1;
        case InTag:
        case AfterAttr:
            if (isSpace(c))
                return run(i, stop, Markup::Text, [](char16_t x) { return !isSpace(x); });
            if (c == u'>')
                return closeTag(i);
            if (c == u'/') {
                s.mode = InTag;
                put(i, i + 1, Markup::Tag);
                return i + 1;
            }
            // Only after a name does "=" lead to a value; straight after the tag's name or a
            // finished value it begins an attribute name.
            if (c == u'=' && s.mode == AfterAttr) {
                s.mode = BeforeValue;
                put(i, i + 1, Markup::Tag);
                return i + 1;
            }
            s.mode = AttrName;
            put(i, i + 1, Markup::Attribute);
            return i + 1;
        case AttrName:
            if (isSpace(c)) {
                s.mode = AfterAttr;
                put(i, i + 1, Markup::Text);
                return i + 1;
            }
            if (c == u'=') {
                s.mode = BeforeValue;
                put(i, i + 1, Markup::Tag);
                return i + 1;
            }
            if (c == u'>')
                return closeTag(i);
            if (c == u'/') {
                s.mode = InTag;
                put(i, i + 1, Markup::Tag);
                return i + 1;
            }
            return run(i, stop, Markup::Attribute, [](char16_t x) {
                return isSpace(x) || x == u'=' || x == u'>' || x == u'/';
            });
        case BeforeValue:
            if (isSpace(c))
                return run(i, stop, Markup::Text, [](char16_t x) { return !isSpace(x); });
            if (c == u'"' || c == u'\'') {
                s.mode = c == u'"' ? ValueDQ : ValueSQ;
                put(i, i + 1, Markup::Value);
                return i + 1;
            }
            if (c == u'>')
                return closeTag(i);
            // The same character is read again as part of the value, so a leading "&" can still be
            // a reference. This goes one level deep, since the bare-value branch always consumes
            // something.
            s.mode = ValueBare;
            return step(i, stop);
        case ValueDQ:
        case ValueSQ: {
            const char16_t quote = s.mode == ValueDQ ? u'"' : u'\'';
            if (c == quote) {
                s.mode = InTag;
                put(i, i + 1, Markup::Value);
                return i + 1;
            }
            if (c == u'&')
                return ampersand(i, Markup::Value);
            return run(i, stop, Markup::Value,
                       [quote](char16_t x) { return x == quote || x == u'&'; });
        }
        case ValueBare:
            if (isSpace(c)) {
                s.mode = InTag;
                put(i, i + 1, Markup::Text);
                return i + 1;
            }
            if (c == u'>')
                return closeTag(i);
            if (c == u'&')
                return ampersand(i, Markup::Value);
            // "/" does not end a bare value, so paths such as a/b stay whole.
            return run(i, stop, Markup::Value,
                       [](char16_t x) { return isSpace(x) || x == u'>' || x == u'&'; });
        case Comment:
            if (c == u'-' && at(i + 1) == u'-') {
                // "-->" ends a comment, and so does "--!>".
                const qsizetype k = at(i + 2) == u'>'                        ? 3
                                    : at(i + 2) == u'!' && at(i + 3) == u'>' ? 4
                                                                             : 0;
                if (k > 0) {
                    s = Unpacked();
                    put(i, i + k, Markup::Comment);
                    return i + k;
                }
            }
            // A hyphen that ends nothing is taken alone, so "--->" is closed by the "-->" that
            // starts at its second hyphen.
            if (c == u'-') {
                put(i, i + 1, Markup::Comment);
                return i + 1;
            }
            return run(i, stop, Markup::Comment, [](char16_t x) { return x == u'-'; });
        case Decl:
            if (c == u'>') {
                s = Unpacked();
                put(i, i + 1, Markup::Doctype);
                return i + 1;
            }
            return run(i, stop, Markup::Doctype, [](char16_t x) { return x == u'>'; });
        default: // Raw
            return raw(i, stop);
        }
    }
};

} // namespace

// Modes not listed carry on unchanged: a quoted value, a comment or a declaration may span lines,
// and a value may follow its "=" on the next line.
MarkupState lineBreak(MarkupState state) {
    Unpacked s = unpack(state);
    switch (s.mode) {
    case TagName:
        // A name broken off by the line end is complete, so "<script" with its attributes on the
        // next line still opens script content.
        endName(s);
        break;
    case AttrName:
        s.mode = AfterAttr;
        break;
    case ValueBare:
        s.mode = InTag;
        break;
    case Raw:
        // A string in double or single quotes ends with its line, unless a backslash ended
        // the line; a line comment always does.
        if (s.sub == DQ || s.sub == SQ) {
            if (!s.escaped)
                s.sub = Code;
        } else if (s.sub == LineComment) {
            s.sub = Code;
        }
        s.escaped = false;
        break;
    default:
        break;
    }
    return pack(s);
}

// Reads whole steps, so the column returned may lie past stop when a reference, an escape or a
// comment opening straddles it. The next reading must start from the returned column with the
// returned state. When from is already at or past stop, nothing is read.
qsizetype lexMarkup(QStringView text, qsizetype from, qsizetype stop, bool lineEnds,
                    MarkupState& state, std::vector<MarkupSpan>* spans) {
    Lexer lexer;
    lexer.d = reinterpret_cast<const char16_t*>(text.utf16());
    lexer.n = text.size();
    lexer.lineEnds = lineEnds;
    lexer.s = unpack(state);
    lexer.out = spans;
    // Only the loop is bound by stop; lookahead runs to the end of text, so a caller that cuts a
    // line should supply some characters beyond stop.
    stop = std::min(stop, lexer.n);
    qsizetype i = std::max<qsizetype>(0, from);
    while (i < stop)
        i = lexer.step(i, stop);
    state = pack(lexer.s);
    return i;
}

} // namespace editbox
