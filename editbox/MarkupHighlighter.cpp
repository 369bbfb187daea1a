#include "editbox/MarkupHighlighter.h"

#include <algorithm>

namespace editbox {

namespace {

// A state kept for a line start not found yet: it equals no state the lexer has.
constexpr MarkupState kUnknown{0xffffffffu};

} // namespace

MarkupHighlighter::MarkupHighlighter(const TextStore& store)
    : store_(store) {
    reset();
}

void MarkupHighlighter::reset() {
    starts_.assign(1, MarkupState());
    verified_ = 1;
    breaks_.clear();
    long_.clear();
    cachedLine_ = -1;
    cached_.clear();
}

qsizetype MarkupHighlighter::lex(QStringView text, qsizetype from, qsizetype stop, bool lineEnds,
                                 MarkupState& state, std::vector<MarkupSpan>* spans) {
    const qsizetype end = lexMarkup(text, from, stop, lineEnds, state, spans);
    read_ += end - from;
    return end;
}

// ---- states at line starts -----------------------------------------------------------------

void MarkupHighlighter::edited(qsizetype line, qsizetype column, qsizetype removedChars,
                               qsizetype removedBreaks, qsizetype insertedChars,
                               qsizetype insertedBreaks) {
    cachedLine_ = -1;
    const qsizetype shift = insertedBreaks - removedBreaks;
    const qsizetype first = line + 1; // the first line start the edit can change
    // The starts of the lines it removed go; those of the lines it made are not known yet.
    if (qsizetype(starts_.size()) > first) {
        const qsizetype gone = std::min(removedBreaks, qsizetype(starts_.size()) - first);
        starts_.erase(starts_.begin() + first, starts_.begin() + first + gone);
        starts_.insert(starts_.begin() + first, size_t(insertedBreaks), kUnknown);
    }
    // Line starts past the edit move with the lines it made or removed.
    if (shift != 0 || removedBreaks != 0) {
        std::vector<qsizetype> breaks;
        for (const qsizetype b : breaks_) {
            if (b <= line)
                breaks.push_back(b);
            else if (b > line + removedBreaks)
                breaks.push_back(b + shift);
        }
        breaks_.swap(breaks);
    }
    // The kept states go on from the text as it was: past the edited line they do not follow
    // from it; and when the edit comes before what was verified, the ones past that do not
    // follow from the ones before them either.
    qsizetype chainBreak = first;
    if (first < verified_) {
        const qsizetype oldVerified = verified_;
        verified_ = first;
        chainBreak =
            oldVerified > line + removedBreaks + 1 ? oldVerified + shift : first + insertedBreaks;
    }
    if (chainBreak < qsizetype(starts_.size())) {
        const auto at = std::lower_bound(breaks_.begin(), breaks_.end(), chainBreak);
        if (at == breaks_.end() || *at != chainBreak)
            breaks_.insert(at, chainBreak);
    }

    // The marks of long lines: those of the lines removed go, those after move with them; the
    // edited line keeps the ones its edit cannot have reached.
    if (shift != 0 || removedBreaks != 0) {
        std::map<qsizetype, LongLine> moved;
        for (auto& [l, info] : long_) {
            if (l <= line)
                moved.emplace(l, std::move(info));
            else if (l > line + removedBreaks)
                moved.emplace(l + shift, std::move(info));
        }
        long_.swap(moved);
    }
    const auto it = long_.find(line);
    if (it == long_.end())
        return;
    if (store_.lineLength(line) <= kLongLine) {
        long_.erase(it);
        return;
    }
    LongLine& info = it->second;
    std::vector<Mark>& marks = info.marks;
    // A state depends on the text up to a little past it (the lexer looks ahead): those up to
    // here stay; past the edit, on the same line, they are the old ones, moved; the rest go.
    const auto byColumn = [](const Mark& m, qsizetype c) { return m.column < c; };
    const auto kept =
        std::lower_bound(marks.begin(), marks.end(), column - kMarkupLookahead + 1, byColumn);
    info.verified = std::min(info.verified, size_t(kept - marks.begin()));
    if (removedBreaks != 0 || insertedBreaks != 0) {
        marks.erase(kept, marks.end());
        return;
    }
    const auto past = std::lower_bound(kept, marks.end(), column + removedChars + 1, byColumn);
    const auto moved = marks.erase(kept, past);
    for (auto m = moved; m != marks.end(); ++m)
        m->column += insertedChars - removedChars;
    if (moved != marks.end())
        moved->fresh = true;
}

void MarkupHighlighter::advanceTo(qsizetype target) {
    target = std::min(target, store_.lineCount() - 1);
    while (verified_ <= target) {
        store_.visitLines(verified_ - 1, [&](qsizetype line, QStringView text) {
            const MarkupState state = lineBreak(endState(line, starts_[size_t(line)], text));
            const qsizetype k = line + 1;
            if (k < qsizetype(starts_.size())) {
                if (starts_[size_t(k)] == state) {
                    // As it was: the kept states hold up to where they were not found in one go.
                    const auto next = std::upper_bound(breaks_.begin(), breaks_.end(), k);
                    verified_ = next == breaks_.end() ? qsizetype(starts_.size()) : *next;
                    breaks_.erase(breaks_.begin(), next);
                    return false;
                }
                starts_[size_t(k)] = state;
            } else {
                starts_.push_back(state);
            }
            lastChanged_ = k;
            verified_ = k + 1;
            const auto b = std::lower_bound(breaks_.begin(), breaks_.end(), k);
            if (b != breaks_.end() && *b == k)
                breaks_.erase(b);
            return verified_ <= target;
        });
    }
}

MarkupState MarkupHighlighter::stateAt(qsizetype line) {
    line = std::clamp<qsizetype>(line, 0, store_.lineCount() - 1);
    advanceTo(line);
    return starts_[size_t(line)];
}

MarkupState MarkupHighlighter::endState(qsizetype line, MarkupState start, QStringView text) {
    if (text.size() <= kLongLine) {
        MarkupState state = start;
        lex(text, 0, text.size(), true, state, nullptr);
        return state;
    }
    LongLine& info = longLine(line, start);
    settle(line, info, text.size(), text);
    return info.marks[info.verified - 1].state;
}

qsizetype MarkupHighlighter::recolouredThrough(qsizetype line, qsizetype lastLine) {
    if (lastLine <= line)
        return line;
    lastChanged_ = -1;
    advanceTo(lastLine);
    return std::clamp(lastChanged_, line, lastLine);
}

// ---- states inside long lines --------------------------------------------------------------

MarkupHighlighter::LongLine& MarkupHighlighter::longLine(qsizetype line, MarkupState start) {
    LongLine& info = long_[line];
    if (!(info.from == start)) {
        // Found from another start: none holds, but where one comes out as it was, those
        // after it do again.
        info.from = start;
        info.verified = 0;
        if (!info.marks.empty())
            info.marks.front().fresh = true;
    }
    return info;
}

qsizetype MarkupHighlighter::settle(qsizetype line, LongLine& info, qsizetype column,
                                    QStringView text) {
    const qsizetype length = text.isNull() ? store_.lineLength(line) : text.size();
    column = std::min(column, length);
    std::vector<Mark>& marks = info.marks;
    qsizetype met = -1;
    QString fetched;
    for (;;) {
        const Mark last = info.verified > 0 ? marks[info.verified - 1] : Mark{0, info.from, false};
        if (info.verified > 0 && (last.column >= column || last.column >= length))
            return met;
        size_t w = info.verified;
        // Kept marks the verified ones have passed are of no use.
        while (w < marks.size() && marks[w].column <= last.column)
            marks.erase(marks.begin() + qsizetype(w));
        qsizetype stop = std::min(length, last.column + kStride);
        if (w < marks.size())
            stop = std::min(stop, marks[w].column);
        QStringView view;
        if (!text.isNull()) {
            view = text.mid(last.column);
        } else {
            const qsizetype end = std::min(length, stop + kMarkupLookahead);
            fetched = store_.mid(store_.lineStart(line) + last.column, end - last.column);
            view = fetched;
        }
        MarkupState state = last.state;
        const qsizetype at = last.column + lex(view, 0, stop - last.column,
                                               last.column + view.size() >= length, state, nullptr);
        while (w < marks.size() && marks[w].column < at)
            marks.erase(marks.begin() + qsizetype(w));
        if (w < marks.size() && marks[w].column == at) {
            Mark& old = marks[w];
            if (old.state == state) {
                // Met the states kept from before: they hold up to the next one not found
                // from the one before it.
                if (met < 0)
                    met = at;
                size_t v = w + 1;
                while (v < marks.size() && !marks[v].fresh)
                    ++v;
                old.fresh = false;
                info.verified = v;
                continue;
            }
            old.state = state;
            old.fresh = false;
            info.verified = w + 1;
            continue;
        }
        marks.insert(marks.begin() + qsizetype(w), Mark{at, state, false});
        info.verified = w + 1;
    }
}

qsizetype MarkupHighlighter::recolouredUpTo(qsizetype line, qsizetype column,
                                            const QString& removed, qsizetype insertedChars,
                                            qsizetype limit) {
    const qsizetype length = store_.lineLength(line);
    if (length <= kLongLine)
        return length;
    LongLine& info = longLine(line, stateAt(line));
    // The line as it is and as it was, read side by side from a state kept before the edit,
    // until both stand at one place past the edit in one state: from there they read alike.
    Mark mark{0, info.from, false};
    for (size_t i = 0; i < info.verified && info.marks[i].column <= column - kMarkupLookahead; ++i)
        mark = info.marks[i];
    const qsizetype tail = column + insertedChars; // the first column past the edit
    const qsizetype end = std::min(length, std::max(limit, tail) + kMarkupLookahead);
    const qsizetype lineStart = store_.lineStart(line);
    const QString now = store_.mid(lineStart + mark.column, end - mark.column);
    const qsizetype before = column - mark.column;
    QString then;
    then.reserve(now.size() + removed.size());
    then += QStringView(now).left(before);
    then += removed;
    then += QStringView(now).mid(before + insertedChars);
    const qsizetype shift = removed.size() - insertedChars; // then = now + shift past the edit
    const bool lineEnds = end >= length;
    MarkupState stateNow = mark.state;
    MarkupState stateThen = mark.state;
    qsizetype atNow = 0; // where each reading stands, in its own text
    qsizetype atThen = 0;
    qsizetype target = tail - mark.column; // in the new text; the old one's is shifted
    for (;;) {
        if (atNow < target)
            atNow = lex(now, atNow, target, lineEnds, stateNow, nullptr);
        if (atThen < target + shift)
            atThen = lex(then, atThen, target + shift, lineEnds, stateThen, nullptr);
        const qsizetype thenAsNow = atThen - shift;
        const qsizetype reached = std::max(atNow, thenAsNow);
        if (atNow == thenAsNow) {
            if (stateNow == stateThen)
                return mark.column + atNow;
            // Close to the edit, place by place; further on, in small steps.
            target = reached + (reached - (tail - mark.column) < 64 ? 1 : 16);
        } else {
            target = reached;
        }
        if (mark.column + reached >= std::min(limit, length))
            return mark.column + reached >= length && stateNow == stateThen ? length : -1;
    }
}

std::vector<std::pair<qsizetype, MarkupState>> MarkupHighlighter::pieceStates(qsizetype line) {
    std::vector<std::pair<qsizetype, MarkupState>> out;
    const qsizetype length = store_.lineLength(line);
    if (length <= kLongLine)
        return out;
    LongLine& info = longLine(line, stateAt(line));
    settle(line, info, length, QStringView());
    for (size_t i = 0; i < info.verified; ++i)
        out.emplace_back(info.marks[i].column, info.marks[i].state);
    return out;
}

// ---- the colours of rows -------------------------------------------------------------------

void MarkupHighlighter::spans(qsizetype line, qsizetype from, qsizetype to,
                              std::vector<MarkupSpan>& out) {
    out.clear();
    line = std::clamp<qsizetype>(line, 0, store_.lineCount() - 1);
    const qsizetype length = store_.lineLength(line);
    from = std::clamp<qsizetype>(from, 0, length);
    to = std::clamp<qsizetype>(to, from, length);
    if (cachedLine_ != line || from < cachedFrom_ || to > cachedTo_) {
        cached_.clear();
        const MarkupState start = stateAt(line);
        const qsizetype lineStart = store_.lineStart(line);
        if (length <= kLongLine) {
            MarkupState state = start;
            const QString text = store_.mid(lineStart, length);
            cachedFrom_ = 0;
            cachedTo_ = lex(text, 0, length, true, state, &cached_);
        } else {
            // From the last state kept at or before `from`, a piece's worth at least, so the
            // rows after this one find their colours here too.
            const qsizetype until = std::min(length, std::max(to, from + kStride));
            LongLine& info = longLine(line, start);
            settle(line, info, until, QStringView());
            Mark mark{0, info.from, false};
            const auto it =
                std::upper_bound(info.marks.begin(), info.marks.begin() + qsizetype(info.verified),
                                 from, [](qsizetype c, const Mark& m) { return c < m.column; });
            if (it != info.marks.begin())
                mark = *(it - 1);
            const qsizetype end = std::min(length, until + kMarkupLookahead);
            const QString text = store_.mid(lineStart + mark.column, end - mark.column);
            MarkupState state = mark.state;
            const qsizetype stopped =
                lex(text, 0, until - mark.column, end >= length, state, &cached_);
            for (MarkupSpan& s : cached_) {
                s.start += mark.column;
                s.end += mark.column;
            }
            cachedFrom_ = mark.column;
            cachedTo_ = mark.column + stopped;
        }
        cachedLine_ = line;
    }
    auto it = std::upper_bound(cached_.begin(), cached_.end(), from,
                               [](qsizetype c, const MarkupSpan& s) { return c < s.end; });
    for (; it != cached_.end() && it->start < to; ++it)
        out.push_back({std::max(it->start, from), std::min(it->end, to), it->kind});
}

} // namespace editbox
