#pragma once

#include "editbox/TextStore.h"

#include <QString>

#include <optional>
#include <utility>

namespace editbox {

// What kind of edit a replacement is: runs of typing, of Backspace and of Delete grow one
// undo record; anything else starts a new one.
enum class EditKind { Other, Typing, Backspace, Delete };

// One replacement as it was made: where, what went and what came, and the lines it touched
// (the line holding its start, the column there, and the line breaks it removed and put in,
// counted one character past either end so a break made or unmade at an edge is seen).
struct Change {
    qsizetype pos = 0;
    QString removed;
    QString inserted;
    qsizetype line = 0;
    qsizetype column = 0;
    qsizetype removedBreaks = 0;
    qsizetype insertedBreaks = 0;
};

// The edit box's text with its caret, selection and single undo, without a widget. Positions
// count characters of the CR LF text; the caret never stands between a CR and its LF. Moves
// by character go by user-perceived characters (grapheme clusters); moves by word stop at
// Qt's word separators, spaces and every change of script.
class EditModel {
public:
    explicit EditModel(qsizetype chunk = TextStore::kDefaultChunk);

    const TextStore& store() const { return store_; }
    QString text() const { return store_.text(); }
    qsizetype size() const { return store_.size(); }
    // The whole text is replaced; the caret goes to the start and the undo is forgotten.
    void setText(const QString& text);
    // The same for a text whose line breaks are known (see TextStore::setText).
    void setText(const QString& text, const std::vector<quint32>& breaks);

    qsizetype caret() const { return caret_; }
    qsizetype anchor() const { return anchor_; }
    qsizetype selFrom() const { return std::min(anchor_, caret_); }
    qsizetype selTo() const { return std::max(anchor_, caret_); }
    bool hasSelection() const { return anchor_ != caret_; }
    QString selectedText() const { return store_.mid(selFrom(), selTo() - selFrom()); }
    void setCaret(qsizetype pos, bool extend);
    void select(qsizetype anchor, qsizetype caret);
    // pos clamped to the text and moved off the middle of a CR LF.
    qsizetype normalized(qsizetype pos) const;

    // Replaces the range and leaves the caret after the new text; nothing when the range is
    // empty and so is the text (no change, and the undo record stays as it was).
    std::optional<Change> replace(qsizetype pos, qsizetype length, const QString& text,
                                  EditKind kind);
    std::optional<Change> replaceSelection(const QString& text, EditKind kind) {
        return replace(selFrom(), selTo() - selFrom(), text, kind);
    }
    bool canUndo() const { return undo_.valid; }
    // Takes the recorded edit back; undoing again puts it back.
    std::optional<Change> undo();
    void forgetUndo() { undo_.valid = false; }

    // The edges of the user-perceived character after and before pos; a CR LF is one.
    qsizetype nextCluster(qsizetype pos) const;
    qsizetype previousCluster(qsizetype pos) const;
    // The code point before pos (a surrogate pair and a CR LF whole), for Backspace.
    qsizetype previousCodePoint(qsizetype pos) const;
    // Where Ctrl+Right and Ctrl+Left go: the start of the next word (past separators and
    // spaces), the start of the word before.
    qsizetype wordEdge(qsizetype pos, bool forward) const;
    // The word, run of separators or spaces under pos, for a double click.
    std::pair<qsizetype, qsizetype> wordAt(qsizetype pos) const;
    // The line holding pos with its line break, for a triple click.
    std::pair<qsizetype, qsizetype> lineAt(qsizetype pos) const;

private:
    struct UndoRecord {
        bool valid = false;
        EditKind kind = EditKind::Other;
        qsizetype pos = 0;
        QString removed;
        QString inserted;
    };

    TextStore store_;
    qsizetype anchor_ = 0;
    qsizetype caret_ = 0;
    UndoRecord undo_;
};

} // namespace editbox
