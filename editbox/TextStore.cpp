/*
 * Keeps a text as a run of chunks and answers position and line questions by adding up counts kept
 * per chunk: UTF-16 code units, CR LF breaks and, once asked for, surrogate pairs. A lookup finds
 * the chunk through these sums, then looks only at that chunk's text or break list. An edit
 * changes chunk text first and brings the sums up to date afterwards, through updateChunk while
 * the chunks keep their places and through rebuildIndex when they move. Between those two steps
 * the sums still describe the old text, and parts of the edit code rely on that.
 */
#include "editbox/TextStore.h"

#include <algorithm>
#include <atomic>

namespace editbox {

namespace {

// One atomic counter serves all stores, so no two changes share a number, even on different
// threads. The first number handed out is 1, which leaves 0 free to mean that no text has been
// seen yet.
quint64 newRevision() {
    static std::atomic<quint64> last{0};
    return ++last;
}

} // namespace

// ---- CountIndex ---------------------------------------------------------------------------

void CountIndex::assign(const std::vector<qsizetype>& counts) {
    values_.assign(counts.begin(), counts.end());
    rebuild();
}

void CountIndex::adopt(std::vector<qint32>&& counts) {
    values_ = std::move(counts);
    rebuild();
}

// Builds the tree in one pass instead of n updates. Node i covers as many entries as its lowest
// set bit, i & (~i + 1), and hands its finished sum to the next node that covers it: node 6
// (binary 110) adds itself to node 8. Counts 3, 1, 2 give nodes 3, 4, 2.
void CountIndex::rebuild() {
    const size_t n = values_.size();
    tree_.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        tree_[i] += values_[i - 1];
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n)
            tree_[parent] += tree_[i];
    }
}

// Only the nodes covering entry i change, each by the difference. For entry 4 in a tree of 8 these
// are nodes 5, 6 and 8. The index must exist already, as nothing here grows the sequence.
void CountIndex::set(qsizetype i, qsizetype count) {
    const qsizetype delta = count - values_[size_t(i)];
    if (delta == 0)
        return;
    values_[size_t(i)] = qint32(count);
    for (size_t k = size_t(i) + 1; k < tree_.size(); k += k & (~k + 1))
        tree_[k] += qint32(delta);
}

// Clearing the lowest set bit steps to the node that ends where this one begins, so prefix(6) is
// node 6 (entries 4 and 5) plus node 4 (entries 0 to 3).
qsizetype CountIndex::prefix(qsizetype i) const {
    qsizetype sum = 0;
    for (size_t k = size_t(i); k > 0; k -= k & (~k + 1))
        sum += tree_[k];
    return sum;
}

qsizetype CountIndex::find(qsizetype target) const {
    // Descend the tree: the largest index whose prefix is <= target.
    size_t pos = 0;
    size_t step = 1;
    // The descent starts at the largest power of two that is a node number, and halves from there.
    while (step * 2 < tree_.size())
        step *= 2;
    for (; step > 0; step /= 2) {
        // Using <= rather than < steps over entries with a zero count. With counts 3, 0, 2,
        // find(3) takes node 2 (sum 3), has 0 left and returns 2, not the empty entry 1; find(5)
        // also takes node 3 and returns 3, the size.
        if (pos + step < tree_.size() && tree_[pos + step] <= target) {
            pos += step;
            target -= tree_[pos];
        }
    }
    // Entries with a zero count cannot hold anything: pos is the first one with a count
    // above what is left.
    return qsizetype(pos);
}

// Moving entries changes which nodes cover them, so the tree is built anew: this costs time linear
// in the number of entries, unlike set().
void CountIndex::insert(qsizetype i, qsizetype count) {
    values_.insert(values_.begin() + i, qint32(count));
    rebuild();
}

void CountIndex::erase(qsizetype first, qsizetype count) {
    values_.erase(values_.begin() + first, values_.begin() + first + count);
    rebuild();
}

void CountIndex::replace(qsizetype first, qsizetype count, const std::vector<qsizetype>& counts) {
    values_.erase(values_.begin() + first, values_.begin() + first + count);
    values_.insert(values_.begin() + first, counts.begin(), counts.end());
    rebuild();
}

// ---- TextStore ----------------------------------------------------------------------------

TextStore::TextStore(qsizetype chunk)
    : chunk_(std::clamp<qsizetype>(chunk, 8, kLargestChunk)) {
    setText(QString());
}

// Only looks inside the chunk, so a CR as its last unit is not recorded, whatever the next chunk
// starts with. That is why a CR LF has to lie whole in one chunk. The 16-bit offsets rely on the
// chunk size limits.
void TextStore::scanBreaks(Chunk& chunk) {
    chunk.breaks.clear();
    const QStringView t(chunk.text);
    const qsizetype n = t.size();
    // From CR to CR (Qt searches for one character many at a time).
    for (qsizetype i = t.indexOf(u'\r'); i >= 0 && i + 1 < n; i = t.indexOf(u'\r', i + 1))
        if (t[i + 1] == u'\n')
            chunk.breaks.push_back(quint16(i));
}

qsizetype TextStore::pairsEndingIn(qsizetype i) const {
    const QString& t = chunks_[size_t(i)].text;
    qsizetype n = 0;
    for (qsizetype k = 1; k < t.size(); ++k)
        n += t[k].isLowSurrogate() && t[k - 1].isHighSurrogate();
    // A pair cut by a chunk edge counts in the chunk that holds its low half, so it is counted
    // once. The loop above starts at 1 and cannot see it.
    if (i > 0 && !t.isEmpty() && t.front().isLowSurrogate()) {
        const QString& before = chunks_[size_t(i - 1)].text;
        n += !before.isEmpty() && before.back().isHighSurrogate();
    }
    return n;
}

void TextStore::rebuildIndex() {
    std::vector<qsizetype> chars(chunks_.size());
    std::vector<qsizetype> breaks(chunks_.size());
    for (size_t i = 0; i < chunks_.size(); ++i) {
        chars[i] = chunks_[i].text.size();
        breaks[i] = qsizetype(chunks_[i].breaks.size());
    }
    chars_.assign(chars);
    breaks_.assign(breaks);
    // The pair counts belong to the old chunk numbers. They are dropped rather than recounted, so
    // loading and cutting chunks cost nothing for them until pairsBefore() asks again.
    pairsKnown_ = false;
}

void TextStore::countPairs() const {
    std::vector<qsizetype> pairs(chunks_.size());
    for (size_t i = 0; i < chunks_.size(); ++i)
        pairs[i] = pairsEndingIn(qsizetype(i));
    pairs_.assign(pairs);
    pairsKnown_ = true;
}

// For a chunk whose text changed while the number of chunks stayed the same. If chunks were added
// or removed, the indexes no longer line up and rebuildIndex() is needed instead.
void TextStore::updateChunk(qsizetype i) {
    Chunk& c = chunks_[size_t(i)];
    scanBreaks(c);
    chars_.set(i, c.text.size());
    breaks_.set(i, qsizetype(c.breaks.size()));
    if (!pairsKnown_)
        return;
    pairs_.set(i, pairsEndingIn(i));
    if (size_t(i) + 1 < chunks_.size()) // a pair may start at this chunk's end
        pairs_.set(i + 1, pairsEndingIn(i + 1));
}

// Whole chunks come from the sums, and the part of the last chunk before pos is walked. A pair
// counts at its low half, so a pos between the two halves does not count it. The first call after
// a rebuild of the index reads the entire text.
qsizetype TextStore::pairsBefore(qsizetype pos) const {
    if (!pairsKnown_)
        countPairs();
    pos = std::clamp(pos, qsizetype(0), size());
    const qsizetype c = chunkAt(pos);
    const qsizetype start = chars_.prefix(c);
    const QString& t = chunks_[size_t(c)].text;
    qsizetype n = pairs_.prefix(c);
    for (qsizetype k = 0; k < pos - start; ++k) {
        if (!t[k].isLowSurrogate())
            continue;
        if (k > 0)
            n += t[k - 1].isHighSurrogate();
        else if (c > 0 && !chunks_[size_t(c - 1)].text.isEmpty())
            n += chunks_[size_t(c - 1)].text.back().isHighSurrogate();
    }
    return n;
}

void TextStore::setText(const QString& text) {
    // The chunks point into the loaded text, shared with the caller rather than copied; a
    // chunk gets a copy of its own when it is first edited.
    revision_ = newRevision();
    // The old chunks may point into the buffer of base_, so they go before base_ is given the new
    // text.
    chunks_.clear();
    base_ = text;
    chunks_.reserve(size_t(text.size() / chunk_ + 1));
    qsizetype pos = 0;
    const qsizetype n = text.size();
    // The body runs at least once, so an empty text still gets one empty chunk. The other methods
    // index a chunk without asking whether there is one.
    do {
        qsizetype end = std::min(n, pos + chunk_);
        if (end < n && text[end - 1] == u'\r' && text[end] == u'\n')
            ++end; // a break stays whole
        Chunk c;
        // This string does not own its characters: base_ must stay alive and unchanged while the
        // chunk points into it. Editing the chunk's text makes QString copy it first.
        c.text = QString::fromRawData(base_.constData() + pos, end - pos);
        scanBreaks(c);
        chunks_.push_back(std::move(c));
        pos = end;
    } while (pos < n);
    rebuildIndex();
}

void TextStore::setText(const QString& text, const std::vector<quint32>& breaks) {
    // Cut as setText(text) cuts, each chunk given the breaks that fall inside it.
    revision_ = newRevision();
    chunks_.clear();
    base_ = text;
    chunks_.reserve(size_t(text.size() / chunk_ + 1));
    qsizetype pos = 0;
    size_t b = 0;
    const qsizetype n = text.size();
    do {
        qsizetype end = std::min(n, pos + chunk_);
        if (end < n && text[end - 1] == u'\r' && text[end] == u'\n')
            ++end;
        Chunk c;
        c.text = QString::fromRawData(base_.constData() + pos, end - pos);
        const size_t first = b;
        // The list is walked once alongside the chunks, so it must be in ascending order. A
        // chunk's end never falls inside a CR LF, so a break that starts before the end also
        // finishes by it.
        while (b < breaks.size() && qsizetype(breaks[b]) < end)
            ++b;
        c.breaks.reserve(b - first);
        // Offsets become relative to the chunk: a break at 4100 in a chunk that starts at 4096 is
        // stored as 4.
        for (size_t k = first; k < b; ++k)
            c.breaks.push_back(quint16(qsizetype(breaks[k]) - pos));
        chunks_.push_back(std::move(c));
        pos = end;
    } while (pos < n);
    rebuildIndex();
}

QString TextStore::text() const {
    QString out;
    out.reserve(size());
    for (const Chunk& c : chunks_)
        out += c.text;
    return out;
}

// A position on the edge of two chunks belongs to the later one. At the end of the text find()
// gives the number of chunks, which is brought back to the last chunk.
qsizetype TextStore::chunkAt(qsizetype pos) const {
    return std::min(chars_.find(pos), qsizetype(chunks_.size()) - 1);
}

qsizetype TextStore::lineStart(qsizetype line) const {
    if (line <= 0)
        return 0;
    if (line >= lineCount())
        return size();
    // The chunk holding the line's break before it: the line-th break overall.
    const qsizetype c = breaks_.find(line - 1);
    const qsizetype inChunk = line - 1 - breaks_.prefix(c);
    return chars_.prefix(c) + chunks_[size_t(c)].breaks[size_t(inChunk)] + 2;
}

qsizetype TextStore::lineLength(qsizetype line) const {
    const qsizetype start = lineStart(line);
    if (line + 1 >= lineCount())
        return size() - start;
    return lineStart(line + 1) - 2 - start;
}

// A break at offset 5 takes up 5 and 6, so only from offset 7 on does the position belong to the
// next line: the search for off - 2 counts the breaks whose LF is already passed.
qsizetype TextStore::lineOf(qsizetype pos) const {
    pos = std::clamp(pos, qsizetype(0), size());
    const qsizetype c = chunkAt(pos);
    const qsizetype off = pos - chars_.prefix(c);
    const std::vector<quint16>& b = chunks_[size_t(c)].breaks;
    // Breaks that end at or before off.
    const auto it = std::upper_bound(b.begin(), b.end(), off - 2);
    return breaks_.prefix(c) + qsizetype(it - b.begin());
}

// A range reaching outside the text is cut to it, so the result may be shorter than length.
QString TextStore::mid(qsizetype pos, qsizetype length) const {
    pos = std::clamp(pos, qsizetype(0), size());
    length = std::clamp(length, qsizetype(0), size() - pos);
    QString out;
    out.reserve(length);
    qsizetype c = chunkAt(pos);
    qsizetype off = pos - chars_.prefix(c);
    while (length > 0 && size_t(c) < chunks_.size()) {
        const QString& t = chunks_[size_t(c)].text;
        const qsizetype take = std::min(length, t.size() - off);
        out.append(QStringView(t).mid(off, take));
        length -= take;
        off = 0;
        ++c;
    }
    return out;
}

QChar TextStore::at(qsizetype pos) const {
    if (pos < 0 || pos >= size())
        return QChar();
    const qsizetype c = chunkAt(pos);
    return chunks_[size_t(c)].text.at(pos - chars_.prefix(c));
}

std::vector<qsizetype> TextStore::lineLengths() const {
    std::vector<qsizetype> out;
    out.reserve(size_t(lineCount()));
    forEachLineLength([&out](qsizetype length) { out.push_back(length); });
    return out;
}

// A line inside one chunk is handed over as a view of the chunk itself, and a line spanning chunks
// as a view of a joined copy. The visitor must not change the store, since the walk holds on to
// its chunks.
void TextStore::visitLines(qsizetype first,
                           const std::function<bool(qsizetype, QStringView)>& visit) const {
    first = std::max<qsizetype>(0, first);
    const qsizetype lines = lineCount();
    if (first >= lines)
        return;
    const qsizetype pos = lineStart(first);
    size_t c = size_t(chunkAt(pos));
    qsizetype off = pos - chars_.prefix(qsizetype(c));
    QString joined; // a line that spans chunks
    for (qsizetype line = first; line < lines; ++line) {
        const Chunk& chunk = chunks_[c];
        const auto end = std::lower_bound(chunk.breaks.begin(), chunk.breaks.end(), off);
        if (end != chunk.breaks.end()) {
            if (!visit(line, QStringView(chunk.text).mid(off, *end - off)))
                return;
            off = *end + 2;
            // Moves on when the break closed the chunk, so that the next line can be read in place
            // rather than joined from an empty rest. In the last chunk off stays at the end, which
            // yields the final empty line.
            if (off >= chunk.text.size() && c + 1 < chunks_.size()) {
                ++c;
                off = 0;
            }
            continue;
        }
        joined = QStringView(chunk.text).mid(off).toString();
        bool broken = false;
        for (++c; c < chunks_.size(); ++c) {
            const Chunk& next = chunks_[c];
            if (!next.breaks.empty()) {
                joined += QStringView(next.text).left(next.breaks.front());
                off = next.breaks.front() + 2;
                broken = true;
                break;
            }
            joined += next.text;
        }
        // Without a break the joined text ran to the end of the store, so this was the last line.
        if (!visit(line, joined) || !broken)
            return;
        if (off >= chunks_[c].text.size() && c + 1 < chunks_.size()) {
            ++c;
            off = 0;
        }
    }
}

void TextStore::rechunk(qsizetype first, qsizetype last, const std::vector<QStringView>& parts) {
    // Chunks first..last become the parts one after another, cut again into chunks of the
    // usual size, each copied from the parts once.
    qsizetype n = 0;
    for (const QStringView part : parts)
        n += part.size();
    size_t k = 0;         // the part where the next chunk starts
    qsizetype inPart = 0; // and where in it
    // Reads a unit that lies ahead of the next chunk's start without moving k or inPart, stepping
    // over empty parts. The offset must stay within the parts, which holds because it is asked
    // only while end < n.
    const auto peek = [&](qsizetype ahead) {
        size_t j = k;
        qsizetype offset = inPart + ahead;
        while (offset >= parts[j].size()) {
            offset -= parts[j].size();
            ++j;
        }
        return parts[j][offset];
    };
    std::vector<Chunk> pieces;
    qsizetype pos = 0;
    while (pos < n) {
        qsizetype end = std::min(n, pos + chunk_);
        // With chunks of 4096, a rest of up to 1023 units joins the chunk before it, which then
        // holds at most 5119.
        if (n - end < chunk_ / 4)
            end = n; // no small leftover chunk
        if (end < n && peek(end - 1 - pos) == u'\r' && peek(end - pos) == u'\n')
            ++end;
        Chunk c;
        c.text.reserve(end - pos);
        for (qsizetype need = end - pos; need > 0;) {
            const QStringView part = parts[k].sliced(inPart);
            const qsizetype take = std::min(need, part.size());
            c.text.append(part.first(take));
            need -= take;
            inPart += take;
            if (inPart == parts[k].size()) {
                ++k;
                inPart = 0;
            }
        }
        scanBreaks(c);
        pieces.push_back(std::move(c));
        pos = end;
    }
    // The parts may be views into the very chunks erased here, so the new pieces are finished
    // before anything is removed.
    chunks_.erase(chunks_.begin() + first, chunks_.begin() + last + 1);
    chunks_.insert(chunks_.begin() + first, std::make_move_iterator(pieces.begin()),
                   std::make_move_iterator(pieces.end()));
    if (chunks_.empty())
        chunks_.push_back(Chunk());
    rebuildIndex();
}

void TextStore::replace(qsizetype pos, qsizetype length, QStringView text) {
    pos = std::clamp(pos, qsizetype(0), size());
    length = std::clamp(length, qsizetype(0), size() - pos);
    // An edit that changes nothing keeps the revision, so copies made of the text stay good.
    if (length == 0 && text.isEmpty())
        return;
    revision_ = newRevision();
    qsizetype first = chunkAt(pos);
    const qsizetype firstStart = chars_.prefix(first);
    qsizetype last = first;
    qsizetype lastStart = firstStart;
    // The chunk holding the end of the range (a range ending at a chunk's end stays in it).
    while (pos + length > lastStart + chunks_[size_t(last)].text.size() &&
           size_t(last) + 1 < chunks_.size()) {
        lastStart += chunks_[size_t(last)].text.size();
        ++last;
    }
    const qsizetype off = pos - firstStart;
    const qsizetype endOff = pos + length - lastStart;
    const qsizetype newSize = off + text.size() + (chunks_[size_t(last)].text.size() - endOff);
    // The quick way, for ordinary typing: with chunks of 4096 the edited chunk may hold 512 to
    // 8192 units. The upper bound also keeps break offsets within 16 bits for the largest chunk
    // size.
    if (first == last && newSize <= 2 * chunk_ && newSize >= chunk_ / 8) {
        chunks_[size_t(first)].text.replace(off, length, text.data(), text.size());
        updateChunk(first);
    } else {
        // Spanning chunks, or the chunk grows too big or too small: cut this stretch
        // again, with small neighbours taken in so chunks do not fragment.
        if (first > 0 && chunks_[size_t(first - 1)].text.size() < chunk_ / 2)
            --first;
        if (size_t(last) + 1 < chunks_.size() && chunks_[size_t(last + 1)].text.size() < chunk_ / 2)
            ++last;
        const qsizetype end = pos + length;
        // The stretch is what stays before the range, the new text, then what stays after it. For
        // chunks 0 to 10 and 10 to 20, replacing 5 to 15 keeps the first chunk's left 5 units and
        // the second's from 5 on. These are views, and chars_ still holds the old sums, so no
        // chunk may change before rechunk().
        std::vector<QStringView> stretch;
        for (qsizetype c = first; c <= last; ++c) {
            const qsizetype cs = chars_.prefix(c);
            const QString& t = chunks_[size_t(c)].text;
            if (cs < pos)
                stretch.push_back(QStringView(t).left(pos - cs));
        }
        stretch.push_back(text);
        for (qsizetype c = first; c <= last; ++c) {
            const qsizetype cs = chars_.prefix(c);
            const QString& t = chunks_[size_t(c)].text;
            if (cs + t.size() > end)
                stretch.push_back(QStringView(t).mid(std::max(qsizetype(0), end - cs)));
        }
        rechunk(first, last, stretch);
    }
    // A CR at a chunk's end and an LF at the next one's start make a break: keep it in one
    // chunk.
    const qsizetype from = std::max(qsizetype(0), first - 1);
    for (qsizetype c = from; c + 1 < qsizetype(chunks_.size()) && c <= last + 1; ++c) {
        Chunk& a = chunks_[size_t(c)];
        Chunk& b = chunks_[size_t(c + 1)];
        if (!a.text.isEmpty() && a.text.back() == u'\r' && !b.text.isEmpty() &&
            b.text.front() == u'\n') {
            // The LF moves back to its CR, so the text as a whole stays the same while both
            // chunks' sums and breaks change.
            a.text += u'\n';
            b.text.remove(0, 1);
            updateChunk(c);
            if (b.text.isEmpty()) {
                chunks_.erase(chunks_.begin() + c + 1);
                rebuildIndex();
            } else {
                updateChunk(c + 1);
            }
        }
    }
    for (qsizetype c = from; c < qsizetype(chunks_.size()) && c <= last + 1; ++c) {
        if (chunks_[size_t(c)].text.isEmpty() && chunks_.size() > 1) {
            chunks_.erase(chunks_.begin() + c);
            rebuildIndex();
            // The next chunk has slid into this index, so the index is looked at again.
            --c;
        }
    }
}

// Scans each chunk afresh and compares the result with the stored breaks and counts, so it reads
// the whole text. Pair counts are compared only while they are known, since otherwise they may be
// left over from earlier chunks.
bool TextStore::consistent() const {
    if (chunks_.empty() || chars_.size() != qsizetype(chunks_.size()))
        return false;
    for (size_t i = 0; i < chunks_.size(); ++i) {
        const Chunk& c = chunks_[i];
        if (chunks_.size() > 1 && c.text.isEmpty())
            return false;
        Chunk copy;
        copy.text = c.text;
        scanBreaks(copy);
        if (copy.breaks != c.breaks || chars_.value(qsizetype(i)) != c.text.size() ||
            breaks_.value(qsizetype(i)) != qsizetype(c.breaks.size()) ||
            (pairsKnown_ && pairs_.value(qsizetype(i)) != pairsEndingIn(qsizetype(i))))
            return false;
        if (i + 1 < chunks_.size() && !c.text.isEmpty() && c.text.back() == u'\r' &&
            chunks_[i + 1].text.startsWith(u'\n'))
            return false;
    }
    return true;
}

} // namespace editbox
