#pragma once

#include <QString>
#include <QStringView>

#include <algorithm>
#include <functional>
#include <span>
#include <vector>

namespace editbox {

// Sums over a sequence of counts with O(log n) prefix sums, point updates and
// searches (a Fenwick tree). Counts and their sum stay below 2^31 (a document is far smaller),
// so they are kept in 32 bits.
class CountIndex {
public:
    void assign(const std::vector<qsizetype>& counts);
    void adopt(std::vector<qint32>&& counts); // as assign, taking the vector over
    qsizetype size() const { return qsizetype(values_.size()); }
    qsizetype value(qsizetype i) const { return values_[size_t(i)]; }
    void set(qsizetype i, qsizetype count);
    qsizetype prefix(qsizetype i) const; // the sum of the first i counts
    qsizetype total() const { return prefix(size()); }
    // The index i whose range [prefix(i), prefix(i + 1)) holds target; size() when target
    // is at or past the total.
    qsizetype find(qsizetype target) const;
    void insert(qsizetype i, qsizetype count);
    void erase(qsizetype first, qsizetype count);
    // The count entries from first become the given ones.
    void replace(qsizetype first, qsizetype count, const std::vector<qsizetype>& counts);

private:
    void rebuild();
    std::vector<qint32> values_;
    std::vector<qint32> tree_; // 1-based
};

// The editor's text as a sequence of chunks of a few thousand characters, each
// with the offsets of its line breaks (CR LF). A CR LF never straddles two
// chunks. Position <-> (line, column) walks the chunk sums in O(log chunks) and
// then one chunk; an edit rewrites one chunk, or the few it spans.
class TextStore {
public:
    // Chunks hold about `chunk` characters (8 to 16,384); tests use small ones to cross joins
    // with short strings.
    explicit TextStore(qsizetype chunk = kDefaultChunk);
    qsizetype chunkSize() const { return chunk_; }

    void setText(const QString& text);
    // The same, for a text whose line breaks are known: `breaks` holds where each CR LF of the
    // text starts, in order (every CR LF, as a scan from the start pairs them).
    void setText(const QString& text, const std::vector<quint32>& breaks);
    QString text() const;
    qsizetype size() const { return chars_.total(); }
    qsizetype lineCount() const { return breaks_.total() + 1; }

    qsizetype lineStart(qsizetype line) const;
    qsizetype lineLength(qsizetype line) const; // without its CR LF
    // The line holding pos; a position between the CR and the LF of a break
    // belongs to the line before it.
    qsizetype lineOf(qsizetype pos) const;
    QString mid(qsizetype pos, qsizetype length) const;
    QChar at(qsizetype pos) const;
    // How many characters outside the Basic Multilingual Plane (surrogate pairs) end before pos.
    qsizetype pairsBefore(qsizetype pos) const;
    // The lengths of all lines in order, in one pass.
    std::vector<qsizetype> lineLengths() const;
    template <typename F> void forEachLineLength(F f) const;
    // The lengths of `count` lines from `first`, in one pass.
    template <typename F> void forEachLineLength(qsizetype first, qsizetype count, F f) const;
    // Calls visit(line, text) for the lines from `first` on, in order, until it returns false
    // or the text ends; text is the line without its line break, valid during the call.
    void visitLines(qsizetype first,
                    const std::function<bool(qsizetype, QStringView)>& visit) const;

    void replace(qsizetype pos, qsizetype length, QStringView text);

    // The chunks, for reading the text in place: how many, the one holding pos (the last one
    // at the end), where one starts, its text and where each CR LF in it starts, good until
    // the next change. A CR LF is never split between chunks (a surrogate pair may be).
    qsizetype chunkCount() const { return qsizetype(chunks_.size()); }
    qsizetype chunkAt(qsizetype pos) const;
    qsizetype chunkStart(qsizetype i) const { return chars_.prefix(i); }
    QStringView chunkText(qsizetype i) const { return chunks_[size_t(i)].text; }
    std::span<const quint16> chunkBreaks(qsizetype i) const { return chunks_[size_t(i)].breaks; }
    // A number that every change of the text makes new, unique among all stores: a copy of
    // the text made at one revision is the text as long as the revision stays.
    quint64 revision() const { return revision_; }

    // For tests: whether the chunk sums, break lists and chunk rules hold.
    bool consistent() const;

    static constexpr qsizetype kDefaultChunk = 4096;
    static constexpr qsizetype kLargestChunk = 16384; // so that a chunk's offsets fit 16 bits

private:
    struct Chunk {
        QString text;
        std::vector<quint16> breaks; // offsets of the CR of each CR LF
    };
    static void scanBreaks(Chunk& chunk);
    // The surrogate pairs that end in chunk i, one that starts at the end of the chunk before
    // included.
    qsizetype pairsEndingIn(qsizetype i) const;
    void rechunk(qsizetype first, qsizetype last, const std::vector<QStringView>& parts);
    void rebuildIndex();
    void updateChunk(qsizetype i);

    qsizetype chunk_ = kDefaultChunk;
    QString base_; // the text as loaded; never changed, chunks may point into it
    std::vector<Chunk> chunks_;
    CountIndex chars_;
    CountIndex breaks_;
    quint64 revision_ = 0;
    // Counted only once something asks (assistive technologies), then kept up to date.
    mutable CountIndex pairs_;
    mutable bool pairsKnown_ = false;
    void countPairs() const;
};

template <typename F> void TextStore::forEachLineLength(F f) const {
    qsizetype chunkStart = 0;
    qsizetype lineStartPos = 0;
    for (const Chunk& c : chunks_) {
        for (const qsizetype b : c.breaks) {
            f(chunkStart + b - lineStartPos);
            lineStartPos = chunkStart + b + 2;
        }
        chunkStart += c.text.size();
    }
    f(chunkStart - lineStartPos);
}

template <typename F>
void TextStore::forEachLineLength(qsizetype first, qsizetype count, F f) const {
    if (count <= 0)
        return;
    qsizetype start = lineStart(first);
    qsizetype c = chunkAt(start);
    qsizetype chunkStart = chars_.prefix(c);
    for (; count > 0 && size_t(c) < chunks_.size(); ++c) {
        const std::vector<quint16>& b = chunks_[size_t(c)].breaks;
        for (auto it = std::lower_bound(b.begin(), b.end(), start - chunkStart);
             it != b.end() && count > 0; ++it, --count) {
            f(chunkStart + *it - start);
            start = chunkStart + *it + 2;
        }
        chunkStart += chunks_[size_t(c)].text.size();
    }
    if (count > 0)
        f(size() - start); // the last line, which no break ends
}

} // namespace editbox
