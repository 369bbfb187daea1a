#include "editbox/EditModel.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace editbox {

namespace {

// How far around a position clusters and words are looked for. A cluster or a word longer
// than this is cut at the stretch's edge.
constexpr qsizetype kWordReach = 512;

} // namespace

EditModel::EditModel(qsizetype chunk)
    : store_(chunk) {}

void EditModel::setText(const QString& text) {
    store_.setText(text);
    anchor_ = caret_ = 0;
    undo_ = UndoRecord();
}

qsizetype EditModel::normalized(qsizetype pos) const {
    pos = std::clamp(pos, qsizetype(0), store_.size());
    if (pos > 0 && store_.at(pos - 1) == u'\r' && store_.at(pos) == u'\n')
        --pos;
    return pos;
}

void EditModel::setCaret(qsizetype pos, bool extend) {
    caret_ = normalized(pos);
    if (!extend)
        anchor_ = caret_;
}

void EditModel::select(qsizetype anchor, qsizetype caret) {
    anchor_ = normalized(anchor);
    caret_ = normalized(caret);
}

std::optional<Change> EditModel::replace(qsizetype pos, qsizetype length, const QString& text,
                                         EditKind kind) {
    const qsizetype size = store_.size();
    pos = std::clamp(pos, qsizetype(0), size);
    length = std::clamp(length, qsizetype(0), size - pos);
    Change change;
    change.pos = pos;
    change.removed = store_.mid(pos, length);
    change.inserted = text;

    UndoRecord& u = undo_;
    if (kind == EditKind::Typing && u.valid && u.kind == kind && length == 0 &&
        pos == u.pos + u.inserted.size()) {
        u.inserted += text;
    } else if (kind == EditKind::Backspace && u.valid && u.kind == kind && text.isEmpty() &&
               u.inserted.isEmpty() && pos + length == u.pos) {
        u.removed.prepend(change.removed);
        u.pos = pos;
    } else if (kind == EditKind::Delete && u.valid && u.kind == kind && text.isEmpty() &&
               u.inserted.isEmpty() && pos == u.pos) {
        u.removed += change.removed;
    } else {
        u = UndoRecord{true, kind, pos, change.removed, text};
    }

    const qsizetype first = store_.lineOf(pos);
    const qsizetype oldLast = store_.lineOf(std::min(size, pos + length + 1));
    change.line = first;
    change.column = pos - store_.lineStart(first);
    store_.replace(pos, length, text);
    const qsizetype newLast = store_.lineOf(std::min(store_.size(), pos + text.size() + 1));
    change.removedBreaks = oldLast - first;
    change.insertedBreaks = newLast - first;
    anchor_ = caret_ = normalized(pos + text.size());
    return change;
}

std::optional<Change> EditModel::undo() {
    if (!undo_.valid)
        return std::nullopt;
    const UndoRecord u = undo_;
    std::optional<Change> change = replace(u.pos, u.inserted.size(), u.removed, EditKind::Other);
    undo_ = UndoRecord{true, EditKind::Other, u.pos, u.inserted, u.removed};
    return change;
}

qsizetype EditModel::previousCodePoint(qsizetype pos) const {
    if (pos <= 0)
        return 0;
    if (pos >= 2 && store_.at(pos - 1) == u'\n' && store_.at(pos - 2) == u'\r')
        return pos - 2;
    if (pos >= 2 && store_.at(pos - 1).isLowSurrogate() && store_.at(pos - 2).isHighSurrogate())
        return pos - 2;
    return pos - 1;
}

qsizetype EditModel::nextCluster(qsizetype pos) const {
    const qsizetype size = store_.size();
    if (pos >= size)
        return size;
    const QChar c = store_.at(pos);
    if ((c == u'\r' && store_.at(pos + 1) == u'\n') ||
        (c.isHighSurrogate() && store_.at(pos + 1).isLowSurrogate()))
        return pos + 2;
    return pos + 1;
}

qsizetype EditModel::previousCluster(qsizetype pos) const {
    return previousCodePoint(pos);
}

qsizetype EditModel::wordEdge(qsizetype pos, bool forward) const {
    const qsizetype line = store_.lineOf(pos);
    const qsizetype lineStart = store_.lineStart(line);
    const qsizetype length = store_.lineLength(line);
    const qsizetype column = pos - lineStart;
    if (forward && column >= length)
        return line + 1 < store_.lineCount() ? store_.lineStart(line + 1) : store_.size();
    if (!forward && column <= 0)
        return previousCodePoint(pos);
    const qsizetype from = std::max<qsizetype>(0, column - (forward ? 64 : kWordReach));
    const qsizetype to = std::min(length, column + (forward ? kWordReach : 64));
    const QString text = store_.mid(lineStart + from, to - from);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(int(column - from));
    for (;;) {
        const qsizetype p = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
        if (p < 0)
            return lineStart + (forward ? to : from);
        if ((finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem) ||
            (forward && p >= text.size()) || (!forward && p == 0))
            return lineStart + from + p;
    }
}

std::pair<qsizetype, qsizetype> EditModel::wordAt(qsizetype pos) const {
    const qsizetype line = store_.lineOf(pos);
    const qsizetype lineStart = store_.lineStart(line);
    const qsizetype length = store_.lineLength(line);
    const qsizetype column = pos - lineStart;
    const qsizetype from = std::max<qsizetype>(0, column - 256);
    const qsizetype to = std::min(length, column + 256);
    const QString text = store_.mid(lineStart + from, to - from);
    if (text.isEmpty())
        return {pos, pos};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype at = column - from;
    if (at >= text.size())
        at = text.size() - 1;
    finder.setPosition(int(at));
    const qsizetype start = finder.isAtBoundary() ? at : finder.toPreviousBoundary();
    finder.setPosition(int(at));
    qsizetype end = finder.toNextBoundary();
    if (end < 0)
        end = text.size();
    return {lineStart + from + std::max<qsizetype>(0, start), lineStart + from + end};
}

std::pair<qsizetype, qsizetype> EditModel::lineAt(qsizetype pos) const {
    const qsizetype line = store_.lineOf(pos);
    const qsizetype start = store_.lineStart(line);
    const qsizetype end = line + 1 < store_.lineCount() ? store_.lineStart(line + 1)
                                                        : start + store_.lineLength(line);
    return {start, end};
}

} // namespace editbox
