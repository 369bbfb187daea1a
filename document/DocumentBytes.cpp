#include "document/DocumentBytes.h"

#include "document/TextFile.h"
#include "platform/PathCheck.h"

#include <algorithm>

namespace {

// Pieces of about this many bytes: big enough that the system calls do not count, small enough
// to stay in the cache.
constexpr qsizetype kPiece = 256 * 1024;

} // namespace

DocumentBytes::DocumentBytes(const editbox::TextStore& store,
                             const encodings::TextEncoding& encoding, LineEnds lineEnds)
    : store_(store)
    , encoding_(encoding)
    , lineEnds_(lineEnds)
    , encoder_(encoding) {}

void DocumentBytes::addChunk(qsizetype i, QByteArray& buffer) {
    const QStringView text = store_.chunkText(i);
    if (lineEnds_ != LineEnds::Lf) {
        failed_ = !encoder_.add(text, buffer);
        return;
    }
    // An LF page: each CR LF is written as an LF, the chunk made so first (it is small).
    lfText_.resize(text.size());
    QChar* const base = lfText_.data();
    QChar* o = base;
    qsizetype from = 0;
    for (const quint16 at : store_.chunkBreaks(i)) {
        o = std::copy(text.begin() + from, text.begin() + at, o);
        *o++ = u'\n';
        from = at + 2;
    }
    o = std::copy(text.begin() + from, text.end(), o);
    failed_ = !encoder_.add(QStringView(base, o - base), buffer);
}

bool DocumentBytes::next(QByteArray& buffer) {
    if (done_)
        return false;
    buffer.resize(0);
    const qsizetype chunks = store_.chunkCount();
    while (buffer.size() < kPiece && chunk_ < chunks && !failed_)
        addChunk(chunk_++, buffer);
    if (chunk_ == chunks && !failed_) {
        // The last line gets its line end.
        const qsizetype size = store_.size();
        if (size > 0 &&
            !(size >= 2 && store_.at(size - 2) == u'\r' && store_.at(size - 1) == u'\n'))
            failed_ = !encoder_.add(lineEnds_ == LineEnds::Lf ? u"\n" : u"\r\n", buffer);
        failed_ = !encoder_.finish() || failed_;
        done_ = true;
    }
    if (failed_) {
        done_ = true;
        return false;
    }
    return true;
}

platform::IoResult DocumentBytes::complete() {
    refused_ = failed_ || !encoder_.readsBackSurely();
    if (refused_)
        return platform::IoResult::failure(QStringLiteral("文字コードを確かめ直します"));
    return platform::IoResult::success();
}

void DocumentBytes::restart() {
    encoder_ = encodings::FileEncoder(encoding_);
    chunk_ = 0;
    done_ = failed_ = refused_ = false;
}

platform::IoResult writeDocument(const QString& path, const editbox::TextStore& store,
                                 const encodings::TextEncoding& encoding, LineEnds lineEnds,
                                 const ReferenceQuestion& useReferences) {
    if (encodings::FileEncoder::takes(encoding)) {
        if (const platform::IoResult r = platform::checkRepresentable(path); !r)
            return r;
        DocumentBytes bytes(store, encoding, lineEnds);
        const platform::IoResult r = platform::writeFileSafely(path, bytes);
        if (!bytes.refused())
            return r;
    }
    // Encoded whole and read back, as a page that may read otherwise must be.
    return writeDocument(path, store.text(), encoding, lineEnds, useReferences);
}
