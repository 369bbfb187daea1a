#pragma once

#include <QColor>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace editbox {

// What a stretch of an HTML page is, for its colour: text outside markup; a tag's name and its
// "<", ">", "/" and "="; an attribute's name; its value, quoted or not (and a string inside
// <script> or <style>); a comment (also one inside <script> or <style>); a character reference;
// the doctype and other declarations; the code inside <script> or <style>.
enum class Markup : std::uint8_t {
    Text,
    Tag,
    Attribute,
    Value,
    Comment,
    Reference,
    Doctype,
    Script
};
inline constexpr int kMarkupKinds = 8;

// The colour of each kind but Text, which keeps the box's text colour.
struct MarkupPalette {
    QColor tag;
    QColor attribute;
    QColor value;
    QColor comment;
    QColor reference;
    QColor doctype;
    QColor script;
    // The colours for black text on white and for white text on black; each has a contrast
    // of at least 4.5:1 against its background.
    static MarkupPalette forWhite();
    static MarkupPalette forBlack();
    QColor colour(Markup kind, const QColor& text) const;
};

// Where the lexer stands between two of its steps, which is all it needs to go on from there. A
// page starts with the default state; a line starts with lineBreak() of the state where the
// line before ended.
struct MarkupState {
    std::uint32_t bits = 0;
    bool operator==(const MarkupState&) const = default;
};
MarkupState lineBreak(MarkupState state);

// A stretch of one kind, in columns of the text read.
struct MarkupSpan {
    qsizetype start = 0;
    qsizetype end = 0;
    Markup kind = Markup::Text;
    bool operator==(const MarkupSpan&) const = default;
};

// How far past its start a step looks: a stretch read must be given at least this much text
// after where it stops, unless it ends where the line ends.
inline constexpr qsizetype kMarkupLookahead = 40;

// Reads text (one line, or a stretch of one) from `from`, a place between two steps whose state
// is `state`, taking steps while one starts before `stop`; `lineEnds` says the text ends where
// the line ends. Each stretch read is appended to `spans` when it is given (neighbours of one
// kind joined). Returns where it stopped, at or a little past `stop` (a step is not cut), and
// sets `state` to the state there. Which characters are read, and how, depends only on the
// state and the text from `from` on: reading a line in stretches gives what reading it whole
// gives.
qsizetype lexMarkup(QStringView text, qsizetype from, qsizetype stop, bool lineEnds,
                    MarkupState& state, std::vector<MarkupSpan>* spans);

} // namespace editbox
