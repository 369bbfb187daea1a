#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace editbox {

// Sums over a sequence of counts with O(log n) prefix sums, point updates and
// searches (a Fenwick tree).
class CountIndex {
public:
    void assign(const std::vector<qsizetype>& counts);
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
    std::vector<qsizetype> values_;
    std::vector<qsizetype> tree_; // 1-based
};

// The editor's text as a sequence of chunks of a few thousand characters, each
// with the offsets of its line breaks (CR LF). A CR LF never straddles two
// chunks. Position <-> (line, column) walks the chunk sums in O(log chunks) and
// then one chunk; an edit rewrites one chunk, or the few it spans.
class TextStore {
public:
    // Chunks hold about `chunk` characters (at least 8); tests use small ones to cross joins
    // with short strings.
    explicit TextStore(qsizetype chunk = kDefaultChunk);
    qsizetype chunkSize() const { return chunk_; }

    void setText(const QString& text);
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

    void replace(qsizetype pos, qsizetype length, QStringView text);

    // The chunks, for reading the text in place: how many, the one holding pos (the last one
    // at the end), where one starts, and its text, good until the next change.
    qsizetype chunkCount() const { return qsizetype(chunks_.size()); }
    qsizetype chunkAt(qsizetype pos) const;
    qsizetype chunkStart(qsizetype i) const { return chars_.prefix(i); }
    QStringView chunkText(qsizetype i) const { return chunks_[size_t(i)].text; }
    // A number that every change of the text makes new, unique among all stores: a copy of
    // the text made at one revision is the text as long as the revision stays.
    quint64 revision() const { return revision_; }

    // For tests: whether the chunk sums, break lists and chunk rules hold.
    bool consistent() const;

    static constexpr qsizetype kDefaultChunk = 4096;

private:
    struct Chunk {
        QString text;
        std::vector<qsizetype> breaks; // offsets of the CR of each CR LF
    };
    static void scanBreaks(Chunk& chunk);
    // The surrogate pairs that end in chunk i, one that starts at the end of the chunk before
    // included.
    qsizetype pairsEndingIn(qsizetype i) const;
    void rechunk(qsizetype first, qsizetype last, const QString& text);
    void rebuildIndex();
    void updateChunk(qsizetype i);

    qsizetype chunk_ = kDefaultChunk;
    QString base_; // the text as loaded; never changed, chunks may point into it
    std::vector<Chunk> chunks_;
    CountIndex chars_;
    CountIndex breaks_;
    quint64 revision_ = 0;
    CountIndex pairs_;
};

} // namespace editbox
