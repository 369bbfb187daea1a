#include "encoding/EditorTextReader.h"

#include "encoding/CharsetDeclaration.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace encodings {

namespace {

// Room past what the decoders write: their fast paths store 16 units at a time, and a carried
// sequence may end in the next block.
constexpr qsizetype kSlack = 32;

// Positions are kept in 32 bits.
constexpr qsizetype kMostUnits = qsizetype(std::numeric_limits<quint32>::max() / 2);

bool startsWith(QByteArrayView bytes, const char* prefix) {
    return bytes.startsWith(QByteArrayView(prefix));
}

} // namespace

EditorTextReader::EditorTextReader(QByteArray systemPage, qsizetype sizeHint, qsizetype head)
    : systemPage_(std::move(systemPage))
    , sizeHint_(std::max<qsizetype>(0, sizeHint))
    , head_(std::clamp<qsizetype>(head, 3, kHead)) {}

bool EditorTextReader::reserve(qsizetype units) {
    if (units > kMostUnits)
        return false;
    if (units <= text_.size())
        return true;
    // Grown by half again (without copying, where the allocator can remap a large block).
    const qsizetype size = std::max(units, text_.size() + text_.size() / 2);
    text_.reserve(size);
    text_.resize(size);
    return true;
}

EditorTextReader::Step EditorTextReader::feed(QByteArrayView block, bool last) {
    if (mode_ == Mode::Start) {
        if (!last && block.size() < head_)
            return Step::Declined;
        if (startsWith(block, "\xEF\xBB\xBF")) {
            mode_ = Mode::MarkedUtf8;
            block = block.sliced(3);
        } else if (startsWith(block, "\xFF\xFE") || startsWith(block, "\xFE\xFF")) {
            return Step::Declined; // UTF-16
        } else {
            mode_ = Mode::Utf8;
            const QByteArrayView head = block.first(std::min(block.size(), kHead));
            const QByteArray bytes = QByteArray::fromRawData(head.data(), head.size());
            meta_ = metaCharset(bytes);
            // A page that declares an encoding detection does not read by itself (windows-1252,
            // GB18030, an XML declaration) is read as that declaration says, whole.
            if (declaredCodePage(bytes) != meta_)
                return Step::Declined;
        }
        // The whole text, as a rule: a unit for each byte at most, and a line end added.
        if (!reserve(sizeHint_ + 2 + kSlack))
            return Step::Declined;
    }
    if (!reserve(length_ + block.size() + 2 + kSlack))
        return Step::Declined;
    const uchar* from = reinterpret_cast<const uchar*>(block.data());
    const uchar* to = from + block.size();
    char16_t* const base = reinterpret_cast<char16_t*>(text_.data());
    const qsizetype blockStart = length_;
    char16_t* const out = base + blockStart;
    marks_.clear();
    if (mode_ == Mode::Meta) {
        length_ = legacy_->decode(from, to, out, last, &marks_) - base;
        if (legacy_->failed() || legacy_->mixedForms())
            return Step::Declined;
    } else {
        length_ = utf8_.decode(from, to, out, last, &marks_) - base;
        if (utf8_.failed()) {
            // Not UTF-8: the encoding a meta names, from the start again (ASCII read the same
            // in it, but a byte beyond it may already have been read otherwise).
            if (mode_ != Mode::Utf8 || !isJapaneseCodePage(meta_))
                return Step::Declined;
            mode_ = Mode::Meta;
            legacy_ = std::make_unique<JapaneseDecoder>(meta_);
            length_ = settled_ = 0;
            breaks_.clear();
            pendingCr_ = false;
            noCr_ = true;
            sawLf_ = false;
            return Step::Again;
        }
    }
    if (!lineEnds(blockStart, last))
        return Step::Declined;
    return last ? finish() : Step::More;
}

bool EditorTextReader::lineEnds(qsizetype blockStart, bool last) {
    char16_t* d = reinterpret_cast<char16_t*>(text_.data());
    qsizetype end = length_;
    // A CR at the end waits for the next block, which may start with its LF.
    qsizetype stop = end;
    if (!last && stop > settled_ && d[stop - 1] == u'\r')
        --stop;
    // Without a byte-order mark a NUL makes it a file of another kind.
    const bool nul = mode_ != Mode::MarkedUtf8;
    inserts_.clear();
    qsizetype base = blockStart; // where the marks count from
    qsizetype done = settled_;   // what comes before is made
    size_t k = 0;
    // The CRs, LFs and NULs the decoder noted, after a CR that the block before ended with.
    const auto next = [&]() {
        if (std::exchange(pendingCr_, false))
            return settled_;
        while (k < marks_.size()) {
            const qsizetype at = base + qsizetype(marks_[k++]);
            if (at >= done)
                return at;
        }
        return end;
    };
    for (;;) {
        qsizetype at = next();
        if (at >= stop)
            break;
        const char16_t c = d[at];
        if (c == 0) {
            if (nul)
                return false;
            done = at + 1;
            continue;
        }
        if (c == u'\r') {
            if (noCr_) {
                const qsizetype removed = firstCr(at, end, stop);
                base -= removed;
                d = reinterpret_cast<char16_t*>(text_.data());
            }
            breaks_.push_back(quint32(at + qsizetype(inserts_.size())));
            if (at + 1 < end && d[at + 1] == u'\n') {
                done = at + 2;
            } else {
                inserts_.push_back({at + 1, u'\n'}); // a lone CR: the line end becomes CR LF
                done = at + 1;
            }
        } else {
            sawLf_ = true;
            if (noCr_) {
                // So far an LF page: its line ends become CR LF.
                breaks_.push_back(quint32(at + qsizetype(inserts_.size())));
                inserts_.push_back({at, u'\r'});
            }
            done = at + 1;
        }
    }
    if (!putInserts(end))
        return false;
    pendingCr_ = stop < length_;
    settled_ = stop + (end - length_);
    length_ = end;
    return true;
}

qsizetype EditorTextReader::firstCr(qsizetype& at, qsizetype& end, qsizetype& stop) {
    // A file with a CR is no LF page: its LFs stay as they are. Those of this block are not
    // changed yet; those before it became CR LF, and lose their CR again.
    noCr_ = false;
    breaks_.resize(breaks_.size() - inserts_.size());
    inserts_.clear();
    if (breaks_.empty())
        return 0;
    char16_t* d = reinterpret_cast<char16_t*>(text_.data());
    qsizetype to = breaks_.front();
    for (size_t k = 0; k < breaks_.size(); ++k) {
        const qsizetype from = qsizetype(breaks_[k]) + 1;
        const qsizetype next = k + 1 < breaks_.size() ? qsizetype(breaks_[k + 1]) : end;
        std::memmove(d + to, d + from, size_t(next - from) * sizeof(char16_t));
        to += next - from;
    }
    const qsizetype removed = qsizetype(breaks_.size());
    breaks_.clear();
    at -= removed;
    end -= removed;
    stop -= removed;
    settled_ -= removed;
    length_ -= removed;
    return removed;
}

bool EditorTextReader::putInserts(qsizetype& end) {
    if (inserts_.empty())
        return true;
    const qsizetype count = qsizetype(inserts_.size());
    if (!reserve(end + count + 2 + kSlack))
        return false;
    char16_t* d = reinterpret_cast<char16_t*>(text_.data());
    // From the last one back, each stretch moves up by the units put in before it.
    qsizetype tail = end;
    for (qsizetype k = count - 1; k >= 0; --k) {
        const Insert& in = inserts_[size_t(k)];
        std::memmove(d + in.at + k + 1, d + in.at, size_t(tail - in.at) * sizeof(char16_t));
        d[in.at + k] = in.unit;
        tail = in.at;
    }
    end += count;
    return true;
}

EditorTextReader::Step EditorTextReader::finish() {
    // The last line gets its line end.
    char16_t* d = reinterpret_cast<char16_t*>(text_.data());
    if (length_ > 0 && !(length_ >= 2 && d[length_ - 2] == u'\r' && d[length_ - 1] == u'\n')) {
        breaks_.push_back(quint32(length_));
        d[length_++] = u'\r';
        d[length_++] = u'\n';
    }
    text_.resize(length_);
    if (text_.capacity() - length_ > 4096 + length_ / 16)
        text_.squeeze();
    return Step::Done;
}

EditorText EditorTextReader::take() {
    EditorText t;
    t.text = std::move(text_);
    t.breaks = std::move(breaks_);
    t.lineEnds = noCr_ && sawLf_ ? LineEnds::Lf : LineEnds::CrLf;
    switch (mode_) {
    case Mode::MarkedUtf8:
        t.encoding = {"UTF-8", true};
        break;
    case Mode::Meta:
        t.encoding = {meta_, false, legacy_->takePreferred()};
        break;
    default:
        // Plain ASCII keeps the charset its page declares, else the system's.
        t.encoding = {utf8_.beyondAscii() ? QByteArray("UTF-8")
                                          : (meta_.isEmpty() ? systemPage_ : meta_),
                      false};
        break;
    }
    return t;
}

} // namespace encodings
