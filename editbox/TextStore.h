#pragma once

#include <QString>
#include <QStringView>

#include <functional>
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
    // The lengths of all lines in order, in one pass.
    std::vector<qsizetype> lineLengths() const;
    // Calls visit(line, text) for the lines from `first` on, in order, until it returns false
    // or the text ends; text is the line without its line break, valid during the call.
    void visitLines(qsizetype first,
                    const std::function<bool(qsizetype, QStringView)>& visit) const;

    void replace(qsizetype pos, qsizetype length, QStringView text);

    // For tests: whether the chunk sums, break lists and chunk rules hold.
    bool consistent() const;

    static constexpr qsizetype kDefaultChunk = 4096;

private:
    struct Chunk {
        QString text;
        std::vector<qsizetype> breaks; // offsets of the CR of each CR LF
    };
    static void scanBreaks(Chunk& chunk);
    qsizetype chunkAt(qsizetype pos) const; // the chunk holding pos (the last one at the end)
    void rechunk(qsizetype first, qsizetype last, const QString& text);
    void rebuildIndex();
    void updateChunk(qsizetype i);

    qsizetype chunk_ = kDefaultChunk;
    QString base_; // the text as loaded; never changed, chunks may point into it
    std::vector<Chunk> chunks_;
    CountIndex chars_;
    CountIndex breaks_;
};

} // namespace editbox
