#include "encoding/CharacterReferences.h"

#include "encoding/CodePage.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace encodings {

namespace {

// Characters encoded at a time while looking for those a code page cannot hold.
constexpr qsizetype kEncodeSlice = 4096;

bool isAsciiAlpha(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

QChar lowerAscii(QChar c) {
    return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 0x20) : c;
}

// The parser's white space (a CR has become an LF before it reads).
bool isSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

// Whether `s` is `lower` in ASCII letters of either case (as the parser compares tag names).
bool equalsIgnoringAsciiCase(QStringView s, QStringView lower) {
    if (s.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (lowerAscii(s[i]) != lower[i])
            return false;
    return true;
}

bool isOneOf(const QString& name, std::initializer_list<const char16_t*> names) {
    return std::any_of(names.begin(), names.end(),
                       [&](const char16_t* n) { return name == QStringView(n); });
}

// Tells, for the positions asked about, what the scan found where each stands.
class Places {
public:
    explicit Places(const QList<qsizetype>& positions)
        : positions_(positions)
        , reads_(positions.size(), false) {}

    // References are read (or not) from `start` up to `end`.
    void mark(qsizetype start, qsizetype end, bool reads) {
        while (next_ < positions_.size() && positions_[next_] < end) {
            if (positions_[next_] >= start)
                reads_[next_] = reads;
            ++next_;
        }
    }
    bool done() const { return next_ >= positions_.size(); }
    const QList<bool>& reads() const { return reads_; }

private:
    const QList<qsizetype>& positions_;
    QList<bool> reads_;
    qsizetype next_ = 0;
};

// An HTML parser's tokenizer, and as much of its tree builder as chooses the tokenizer's state:
// the elements whose text is raw or RCDATA, and SVG and MathML, inside which they are not (but
// for their HTML integration points). Where it cannot tell, it takes the reading that reads
// fewer references, or gives up on the rest of the text.
class ReferenceScanner {
public:
    ReferenceScanner(QStringView text, Places& places)
        : t_(text)
        , places_(places) {}

    void run();

private:
    enum class Content { Data, Rcdata, Rawtext, Script, Plaintext };
    struct Tag {
        QString name; // in lower case
        bool end = false;
        bool selfClosing = false;
        qsizetype after = 0; // past its ">"
        bool complete = false;
    };
    // An SVG or MathML element that is open, and whether its content is HTML again.
    struct Frame {
        QString name;
        bool integration = false;
    };

    QChar at(qsizetype i) const { return i < t_.size() ? t_[i] : QChar(); }
    qsizetype markup(qsizetype lt);
    qsizetype skipTo(qsizetype from, QStringView end, qsizetype endLength) const;
    qsizetype comment(qsizetype lt);
    Tag scanTag(qsizetype lt);
    void startTag(const Tag& tag);
    void endTag(const QString& name);
    bool inForeignContent() const { return !frames_.empty() && !frames_.back().integration; }
    std::size_t foreignRunStart() const;
    qsizetype rawTextEnd(qsizetype from) const;
    qsizetype scriptEnd(qsizetype from) const;

    QStringView t_;
    Places& places_;
    Content content_ = Content::Data;
    QString rawName_; // the element whose raw text or RCDATA is read
    std::vector<Frame> frames_;
    bool inSelect_ = false;
    bool lost_ = false;
};

void ReferenceScanner::run() {
    const qsizetype n = t_.size();
    qsizetype i = 0;
    while (i < n && !places_.done() && !lost_) {
        switch (content_) {
        case Content::Data: {
            const qsizetype lt = t_.indexOf(u'<', i);
            places_.mark(i, lt < 0 ? n : lt, true);
            if (lt < 0)
                return;
            i = markup(lt);
            break;
        }
        case Content::Rcdata:
        case Content::Rawtext: {
            const qsizetype end = rawTextEnd(i);
            places_.mark(i, end, content_ == Content::Rcdata);
            content_ = Content::Data; // the end tag is read next
            i = end;
            break;
        }
        case Content::Script: {
            const qsizetype end = scriptEnd(i);
            places_.mark(i, end, false);
            content_ = Content::Data;
            i = end;
            break;
        }
        case Content::Plaintext:
            places_.mark(i, n, false);
            return;
        }
    }
}

// Past the first `end` at or after `from`, or the end of the text.
qsizetype ReferenceScanner::skipTo(qsizetype from, QStringView end, qsizetype endLength) const {
    const qsizetype found = t_.indexOf(end, from);
    return found < 0 ? t_.size() : found + endLength;
}

// What starts with "<" at `lt` in the data state; returns where the data state goes on.
qsizetype ReferenceScanner::markup(qsizetype lt) {
    const qsizetype n = t_.size();
    const QChar next = at(lt + 1);
    if (isAsciiAlpha(next) || (next == u'/' && isAsciiAlpha(at(lt + 2)))) {
        const Tag tag = scanTag(lt);
        if (!tag.complete)
            return n;
        if (tag.end)
            endTag(tag.name);
        else
            startTag(tag);
        return tag.after;
    }
    qsizetype end = lt + 1;
    if (next == u'/' && at(lt + 2) == u'>') {
        end = lt + 3; // "</>" is nothing
    } else if (next == u'/' || next == u'?') {
        end = skipTo(lt + 2, u">", 1); // a bogus comment
    } else if (next == u'!') {
        const QStringView rest = t_.sliced(lt + 2);
        if (rest.startsWith(u"--")) {
            end = comment(lt);
        } else if (rest.startsWith(u"[CDATA[")) {
            // A CDATA section in SVG or MathML, a bogus comment in HTML; inside an HTML
            // integration point it depends on elements this scan does not follow.
            if (inForeignContent())
                end = skipTo(lt + 9, u"]]>", 3);
            else if (!frames_.empty())
                lost_ = true;
            else
                end = skipTo(lt + 2, u">", 1);
        } else {
            end = skipTo(lt + 2, u">", 1); // DOCTYPE, or a bogus comment
        }
    } else {
        places_.mark(lt, lt + 1, true); // a "<" of the text
        return lt + 1;
    }
    places_.mark(lt, end, false);
    return lost_ ? n : end;
}

// Past the comment starting with "<!--" at `lt`: "<!-->" and "<!--->" end at once, any other
// at its first "-->" or "--!>".
qsizetype ReferenceScanner::comment(qsizetype lt) {
    const qsizetype start = lt + 4;
    if (at(start) == u'>')
        return start + 1;
    if (at(start) == u'-' && at(start + 1) == u'>')
        return start + 2;
    return std::min(skipTo(start, u"-->", 3), skipTo(start, u"--!>", 4));
}

// A start or end tag at `lt`, its characters marked: references are read only in its
// attribute values.
ReferenceScanner::Tag ReferenceScanner::scanTag(qsizetype lt) {
    enum class S {
        Name,
        BeforeAttrName,
        AttrName,
        AfterAttrName,
        BeforeValue,
        DoubleQuoted,
        SingleQuoted,
        Unquoted,
        AfterQuoted,
        SelfClosing
    };
    Tag tag;
    qsizetype i = lt + 1;
    if (t_[i] == u'/') {
        tag.end = true;
        ++i;
    }
    S s = S::Name;
    const qsizetype n = t_.size();
    for (; i < n; ++i) {
        const QChar c = t_[i];
        bool again = true;
        bool done = false;
        S consumedIn = s;
        while (again) {
            again = false;
            consumedIn = s;
            switch (s) {
            case S::Name:
                if (isSpace(c))
                    s = S::BeforeAttrName;
                else if (c == u'/')
                    s = S::SelfClosing;
                else if (c == u'>')
                    done = true;
                else
                    tag.name += lowerAscii(c);
                break;
            case S::BeforeAttrName:
                if (c == u'/' || c == u'>') {
                    s = S::AfterAttrName;
                    again = true;
                } else if (!isSpace(c)) {
                    s = S::AttrName;
                    again = c != u'='; // "=" starts a name of its own
                }
                break;
            case S::AttrName:
                if (isSpace(c) || c == u'/' || c == u'>') {
                    s = S::AfterAttrName;
                    again = true;
                } else if (c == u'=') {
                    s = S::BeforeValue;
                }
                break;
            case S::AfterAttrName:
                if (c == u'/') {
                    s = S::SelfClosing;
                } else if (c == u'=') {
                    s = S::BeforeValue;
                } else if (c == u'>') {
                    done = true;
                } else if (!isSpace(c)) {
                    s = S::AttrName;
                    again = true;
                }
                break;
            case S::BeforeValue:
                if (c == u'"') {
                    s = S::DoubleQuoted;
                } else if (c == u'\'') {
                    s = S::SingleQuoted;
                } else if (c == u'>') {
                    done = true;
                } else if (!isSpace(c)) {
                    s = S::Unquoted;
                    again = true;
                }
                break;
            case S::DoubleQuoted:
                if (c == u'"')
                    s = S::AfterQuoted;
                break;
            case S::SingleQuoted:
                if (c == u'\'')
                    s = S::AfterQuoted;
                break;
            case S::Unquoted:
                if (isSpace(c))
                    s = S::BeforeAttrName;
                else if (c == u'>')
                    done = true;
                break;
            case S::AfterQuoted:
                if (isSpace(c)) {
                    s = S::BeforeAttrName;
                } else if (c == u'/') {
                    s = S::SelfClosing;
                } else if (c == u'>') {
                    done = true;
                } else {
                    s = S::BeforeAttrName;
                    again = true;
                }
                break;
            case S::SelfClosing:
                if (c == u'>') {
                    tag.selfClosing = true;
                    done = true;
                } else {
                    s = S::BeforeAttrName;
                    again = true;
                }
                break;
            }
        }
        places_.mark(i, i + 1,
                     consumedIn == S::DoubleQuoted || consumedIn == S::SingleQuoted ||
                         consumedIn == S::Unquoted);
        if (done) {
            tag.after = i + 1;
            tag.complete = true;
            return tag;
        }
    }
    return tag;
}

bool isIntegrationPoint(const QString& name) {
    // SVG's and MathML's; annotation-xml is one only with an HTML encoding, taken as one always.
    return isOneOf(name, {u"foreignobject", u"desc", u"title", u"mi", u"mo", u"mn", u"ms", u"mtext",
                          u"annotation-xml"});
}

// The HTML start tags that end SVG and MathML content (font only with some attributes: taken
// to end it always).
bool breaksOutOfForeignContent(const QString& name) {
    return isOneOf(name,
                   {u"b",      u"big",    u"blockquote", u"body",    u"br",    u"center", u"code",
                    u"dd",     u"div",    u"dl",         u"dt",      u"em",    u"embed",  u"h1",
                    u"h2",     u"h3",     u"h4",         u"h5",      u"h6",    u"head",   u"hr",
                    u"i",      u"img",    u"li",         u"listing", u"menu",  u"meta",   u"nobr",
                    u"ol",     u"p",      u"pre",        u"ruby",    u"s",     u"small",  u"span",
                    u"strong", u"strike", u"sub",        u"sup",     u"table", u"tt",     u"u",
                    u"ul",     u"var",    u"font"});
}

bool isTableTag(const QString& name) {
    return isOneOf(name, {u"caption", u"table", u"tbody", u"tfoot", u"thead", u"tr", u"td", u"th"});
}

// Where the SVG or MathML elements that the current one belongs to start: above the nearest
// integration point.
std::size_t ReferenceScanner::foreignRunStart() const {
    std::size_t k = frames_.size();
    while (k > 0 && !frames_[k - 1].integration)
        --k;
    return k;
}

void ReferenceScanner::startTag(const Tag& tag) {
    const QString& name = tag.name;
    if (inForeignContent()) {
        if (!breaksOutOfForeignContent(name)) {
            if (!tag.selfClosing)
                frames_.push_back({name, isIntegrationPoint(name)});
            return;
        }
        frames_.resize(foreignRunStart());
    }
    if (inSelect_) {
        // Inside a <select> most tags are dropped; these end it.
        if (name == u"select") {
            inSelect_ = false;
            return;
        }
        if (isTableTag(name) || name == u"template") {
            lost_ = true; // whether it ends the <select> depends on a table around it
            return;
        }
        if (name == u"script") {
            content_ = Content::Script;
            return;
        }
        if (name != u"input" && name != u"keygen" && name != u"textarea")
            return;
        inSelect_ = false;
    }
    if (name == u"svg" || name == u"math") {
        if (!tag.selfClosing)
            frames_.push_back({name, false});
        return;
    }
    if (name == u"select") {
        inSelect_ = true;
    } else if (name == u"frameset") {
        lost_ = true; // taken or dropped as the page's start decides
    } else if (name == u"title" || name == u"textarea") {
        content_ = Content::Rcdata;
        rawName_ = name;
    } else if (isOneOf(name, {u"style", u"xmp", u"iframe", u"noembed", u"noframes", u"noscript"})) {
        content_ = Content::Rawtext;
        rawName_ = name;
    } else if (name == u"script") {
        content_ = Content::Script;
    } else if (name == u"plaintext") {
        content_ = Content::Plaintext;
    }
}

void ReferenceScanner::endTag(const QString& name) {
    if (!inForeignContent()) {
        // In HTML, inside an integration point too, where elements this scan does not follow
        // may keep the end tag from closing an SVG or MathML element: their content stays taken
        // as HTML, which reads no more references than SVG's.
        if (inSelect_ && name == u"select")
            inSelect_ = false;
        else if (inSelect_ && isTableTag(name))
            lost_ = true;
        return;
    }
    const std::size_t start = foreignRunStart();
    if (name != u"p" && name != u"br")
        for (std::size_t k = frames_.size(); k-- > start;)
            if (frames_[k].name == name) {
                frames_.resize(k);
                return;
            }
    // An end tag of no open SVG or MathML element may close them all: taken to.
    frames_.resize(start);
}

// Where the end tag of the raw text or RCDATA element starts ("</" and its name, then a space,
// "/" or ">"), or the end of the text.
qsizetype ReferenceScanner::rawTextEnd(qsizetype from) const {
    const qsizetype n = t_.size();
    const qsizetype length = rawName_.size();
    for (qsizetype j = t_.indexOf(u"</", from); j >= 0; j = t_.indexOf(u"</", j + 2)) {
        const qsizetype after = j + 2 + length;
        if (after < n && equalsIgnoringAsciiCase(t_.sliced(j + 2, length), rawName_) &&
            (isSpace(t_[after]) || t_[after] == u'/' || t_[after] == u'>'))
            return j;
    }
    return n;
}

// Where the script's end tag starts, or the end of the text: the tokenizer's script states,
// where "<!--" escapes and "<script" inside an escape keeps a "</script>" from ending it.
qsizetype ReferenceScanner::scriptEnd(qsizetype from) const {
    enum class S {
        Data,
        LessThan,
        EndTagOpen,
        EndTagName,
        EscapeStart,
        EscapeStartDash,
        Escaped,
        EscapedDash,
        EscapedDashDash,
        EscapedLessThan,
        EscapedEndTagOpen,
        EscapedEndTagName,
        DoubleEscapeStart,
        DoubleEscaped,
        DoubleEscapedDash,
        DoubleEscapedDashDash,
        DoubleEscapedLessThan,
        DoubleEscapeEnd
    };
    const qsizetype n = t_.size();
    S s = S::Data;
    qsizetype lt = -1; // the "<" that an end tag would start at
    QString buffer;
    const auto endsName = [](QChar c) { return isSpace(c) || c == u'/' || c == u'>'; };
    for (qsizetype i = from; i < n; ++i) {
        const QChar c = t_[i];
        bool again = true;
        while (again) {
            again = false;
            switch (s) {
            case S::Data:
                if (c == u'<') {
                    s = S::LessThan;
                    lt = i;
                }
                break;
            case S::LessThan:
                if (c == u'/') {
                    s = S::EndTagOpen;
                    buffer.clear();
                } else if (c == u'!') {
                    s = S::EscapeStart;
                } else {
                    s = S::Data;
                    again = true;
                }
                break;
            case S::EndTagOpen:
            case S::EscapedEndTagOpen: {
                const bool escaped = s == S::EscapedEndTagOpen;
                s = isAsciiAlpha(c) ? (escaped ? S::EscapedEndTagName : S::EndTagName)
                                    : (escaped ? S::Escaped : S::Data);
                again = true;
                break;
            }
            case S::EndTagName:
            case S::EscapedEndTagName:
                if (isAsciiAlpha(c)) {
                    buffer += lowerAscii(c);
                } else {
                    if (endsName(c) && buffer == u"script")
                        return lt;
                    s = s == S::EscapedEndTagName ? S::Escaped : S::Data;
                    again = true;
                }
                break;
            case S::EscapeStart:
                s = c == u'-' ? S::EscapeStartDash : S::Data;
                again = c != u'-';
                break;
            case S::EscapeStartDash:
                s = c == u'-' ? S::EscapedDashDash : S::Data;
                again = c != u'-';
                break;
            case S::Escaped:
                if (c == u'-') {
                    s = S::EscapedDash;
                } else if (c == u'<') {
                    s = S::EscapedLessThan;
                    lt = i;
                }
                break;
            case S::EscapedDash:
            case S::EscapedDashDash:
                if (c == u'-') {
                    s = S::EscapedDashDash;
                } else if (c == u'<') {
                    s = S::EscapedLessThan;
                    lt = i;
                } else {
                    s = c == u'>' && s == S::EscapedDashDash ? S::Data : S::Escaped;
                }
                break;
            case S::EscapedLessThan:
                buffer.clear();
                if (c == u'/') {
                    s = S::EscapedEndTagOpen;
                } else if (isAsciiAlpha(c)) {
                    s = S::DoubleEscapeStart;
                    again = true;
                } else {
                    s = S::Escaped;
                    again = true;
                }
                break;
            case S::DoubleEscapeStart:
            case S::DoubleEscapeEnd: {
                const bool start = s == S::DoubleEscapeStart;
                if (isAsciiAlpha(c)) {
                    buffer += lowerAscii(c);
                } else if (endsName(c)) {
                    const bool script = buffer == u"script";
                    s = start ? (script ? S::DoubleEscaped : S::Escaped)
                              : (script ? S::Escaped : S::DoubleEscaped);
                } else {
                    s = start ? S::Escaped : S::DoubleEscaped;
                    again = true;
                }
                break;
            }
            case S::DoubleEscaped:
                if (c == u'-')
                    s = S::DoubleEscapedDash;
                else if (c == u'<')
                    s = S::DoubleEscapedLessThan;
                break;
            case S::DoubleEscapedDash:
            case S::DoubleEscapedDashDash:
                if (c == u'-')
                    s = S::DoubleEscapedDashDash;
                else if (c == u'<')
                    s = S::DoubleEscapedLessThan;
                else
                    s = c == u'>' && s == S::DoubleEscapedDashDash ? S::Data : S::DoubleEscaped;
                break;
            case S::DoubleEscapedLessThan:
                if (c == u'/') {
                    s = S::DoubleEscapeEnd;
                    buffer.clear();
                } else {
                    s = S::DoubleEscaped;
                    again = true;
                }
                break;
            }
        }
    }
    return n;
}

// Characters that a numeric reference does not give back: a lone surrogate and NUL read as
// U+FFFD, C1 controls as windows-1252's characters.
bool referenceGivesBack(char32_t c) {
    return c != 0 && !(c >= 0x80 && c <= 0x9F) && !(c >= 0xD800 && c <= 0xDFFF);
}

char32_t characterAt(QStringView text, qsizetype i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[i + 1]);
    return c.unicode();
}

qsizetype lengthAt(QStringView text, qsizetype i) {
    return characterAt(text, i) > 0xFFFF ? 2 : 1;
}

} // namespace

QList<qsizetype> unencodableCharacters(const QString& text, const QByteArray& codePage) {
    QList<qsizetype> found;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = std::min(text.size(), i + kEncodeSlice);
        if (end < text.size() && text.at(end - 1).isHighSurrogate())
            ++end; // a pair stays in one slice
        const Encoded e = encode(text.sliced(i, end - i), codePage);
        if (e.ok) {
            i = end;
            continue;
        }
        if (e.errorIndex < 0)
            break; // the code page is not known: nothing is told apart
        const qsizetype at = i + e.errorIndex;
        found << at;
        i = at + lengthAt(text, at);
    }
    return found;
}

QList<bool> referencesReadAt(QStringView text, const QList<qsizetype>& positions) {
    Places places(positions);
    ReferenceScanner(text, places).run();
    QList<bool> reads = places.reads();
    for (qsizetype k = 0; k < positions.size(); ++k)
        if (positions[k] < 0 || positions[k] >= text.size() ||
            !referenceGivesBack(characterAt(text, positions[k])))
            reads[k] = false;
    return reads;
}

QString characterReference(char32_t c) {
    return QStringLiteral("&#x") + QString::number(c, 16).toUpper() + u';';
}

QString withCharacterReferences(QStringView text, const QList<qsizetype>& positions) {
    QString out;
    out.reserve(text.size() + 8 * positions.size());
    qsizetype from = 0;
    for (const qsizetype at : positions) {
        out += text.sliced(from, at - from);
        out += characterReference(characterAt(text, at));
        from = at + lengthAt(text, at);
    }
    out += text.sliced(from);
    return out;
}

} // namespace encodings
