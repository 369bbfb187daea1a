/*
 * Encodes text piece by piece while gathering facts about the bytes produced, so that at the end
 * it can judge whether they would be detected correctly. Callers check takes() first, then call
 * add() for the pieces in order, finish() once, and readsBackSurely() last. A failure in add() or
 * finish() sticks and makes the later calls answer false.
 */
#include "encoding/FileEncoder.h"

#include "encoding/JapaneseCodePage.h"

#include <algorithm>
#include <cstring>

namespace encodings {

namespace {

constexpr qsizetype kHead = 4096; // where detection looks for a meta

bool beyondAscii(const char* from, const char* to) {
    return std::any_of(from, to, [](char c) { return uchar(c) >= 0x80; });
}

} // namespace

bool FileEncoder::takes(const TextEncoding& encoding) {
    if (encoding.original || encoding.uncertain)
        return false;
    if (encoding.codePage == "UTF-8")
        return true;
    // add() writes only the UTF-8 mark, so a Japanese page that carries a mark is not taken.
    return isJapaneseCodePage(encoding.codePage) && !encoding.bom;
}

FileEncoder::FileEncoder(const TextEncoding& encoding)
    : encoding_(encoding)
    , utf8_(encoding.codePage == "UTF-8") {}

void FileEncoder::look(const char* from, const char* to) {
    if (head_.size() < kHead)
        head_.append(from, std::min<qsizetype>(to - from, kHead - head_.size()));
    nul_ = nul_ || std::memchr(from, 0, size_t(to - from)) != nullptr;
    if (utf8_)
        return;
    beyondAscii_ = beyondAscii_ || beyondAscii(from, to);
    validUtf8_.add(reinterpret_cast<const uchar*>(from), reinterpret_cast<const uchar*>(to));
}

bool FileEncoder::add(QStringView piece, QByteArray& out) {
    if (failed_)
        return false;
    const qsizetype start = out.size();
    if (!std::exchange(started_, true) && encoding_.bom)
        out.append("\xEF\xBB\xBF");
    if (utf8_)
        failed_ = !toUtf8_.add(piece.utf16(), piece.utf16() + piece.size(), out);
    else
        failed_ = encodeJapaneseInto(piece, encoding_.codePage, encoding_.preferred, out) >= 0;
    // Only the bytes of this piece are looked at; out may already hold earlier ones.
    if (!failed_)
        look(out.constData() + start, out.constData() + out.size());
    return !failed_;
}

bool FileEncoder::finish() {
    // A high surrogate held back for its partner has none coming any more.
    failed_ = failed_ || toUtf8_.waiting();
    return !failed_;
}

bool FileEncoder::readsBackSurely() const {
    if (failed_ || nul_)
        return false;
    if (utf8_)
        return true;
    if (head_.startsWith("\xEF\xBB\xBF") || head_.startsWith("\xFF\xFE") ||
        head_.startsWith("\xFE\xFF"))
        return false;
    return !beyondAscii_ || (metaCharset(head_) == encoding_.codePage && !validUtf8_.valid());
}

} // namespace encodings
