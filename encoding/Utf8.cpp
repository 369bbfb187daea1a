#include "encoding/Utf8.h"

#include "encoding/AsciiRuns.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace encodings {

namespace {

// How many bytes the sequence led by `b` takes (a byte beyond ASCII); 0 for no lead byte.
int sequenceLength(uchar b) {
    if (b < 0xC2)
        return 0;
    if (b < 0xE0)
        return 2;
    if (b < 0xF0)
        return 3;
    return b < 0xF5 ? 4 : 0;
}

// The sequence at p, led by a byte beyond ASCII: its length, with the code point in `c`; 0 when
// the bytes end before it does (every byte there being right so far); -1 when it is not UTF-8.
int sequence(const uchar* p, const uchar* end, char32_t& c) {
    const uchar b = p[0];
    const int length = sequenceLength(b);
    if (length == 0)
        return -1;
    // The second byte's range narrows for the leads that could spell an overlong form, a
    // surrogate or a code point above U+10FFFF.
    uchar low = 0x80;
    uchar high = 0xBF;
    if (b == 0xE0)
        low = 0xA0;
    else if (b == 0xED)
        high = 0x9F;
    else if (b == 0xF0)
        low = 0x90;
    else if (b == 0xF4)
        high = 0x8F;
    const qsizetype left = end - p;
    if (left < 2)
        return 0;
    if (p[1] < low || p[1] > high)
        return -1;
    char32_t value = b & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if (k >= left)
            return 0;
        if ((p[k] & 0xC0) != 0x80)
            return -1;
        value = value << 6 | (p[k] & 0x3F);
    }
    c = value;
    return length;
}

char16_t* put(char16_t* out, char32_t c) {
    if (c < 0x10000) {
        *out++ = char16_t(c);
        return out;
    }
    *out++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
    *out++ = char16_t(0xDC00 + (c & 0x3FF));
    return out;
}

// Completes a sequence carried from the block before with the bytes at the start of this one:
// how many of them it took, -1 when the sequence is not UTF-8 or (with `last`) never ends; with
// `taken` < what it needs, the bytes ended first and are carried further.
int completeCarried(uchar (&carried)[4], int& carriedLength, const uchar* from, const uchar* to,
                    bool last, char32_t& c, bool& done) {
    const int length = sequenceLength(carried[0]);
    const int take = int(std::min<qsizetype>(length - carriedLength, to - from));
    std::memcpy(carried + carriedLength, from, size_t(take));
    const int have = carriedLength + take;
    const int n = sequence(carried, carried + have, c);
    done = n > 0;
    if (n < 0 || (n == 0 && last))
        return -1;
    carriedLength = n > 0 ? 0 : have;
    return take;
}

} // namespace

char16_t* Utf8Decoder::decode(const uchar* p, const uchar* end, char16_t* out, bool last,
                              std::vector<quint32>* marks) {
    if (failed_)
        return out;
    char16_t* const start = out;
    if (carriedLength_ > 0) {
        char32_t c = 0;
        bool done = false;
        const int took = completeCarried(carried_, carriedLength_, p, end, last, c, done);
        if (took < 0) {
            failed_ = true;
            return out;
        }
        if (!done)
            return out;
        out = put(out, c);
        p += took;
    }
    while (p < end) {
        if (*p < 0x80) {
#if defined(__SSE2__)
            if (end - p >= ascii::kRun) {
                const int run = ascii::widen(p, out, quint32(out - start), marks);
                p += run;
                out += run;
                continue;
            }
#endif
            if (marks && ascii::marked(*p))
                marks->push_back(quint32(out - start));
            *out++ = *p++;
            continue;
        }
        beyondAscii_ = true;
        // Most text beyond ASCII is three bytes led by E1-EC or EE-EF (kana and kanji among
        // them), whose second byte may be any continuation byte.
        if (const uchar b = *p; b >= 0xE1 && b <= 0xEF && b != 0xED && end - p >= 3 &&
                                (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            *out++ = char16_t((b & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
            p += 3;
            continue;
        }
        char32_t c = 0;
        const int n = sequence(p, end, c);
        if (n > 0) {
            out = put(out, c);
            p += n;
            continue;
        }
        if (n == 0 && !last) {
            carriedLength_ = int(end - p);
            std::memcpy(carried_, p, size_t(carriedLength_));
            return out;
        }
        failed_ = true;
        return out;
    }
    return out;
}

void Utf8Validator::add(const uchar* p, const uchar* end) {
    if (failed_)
        return;
    if (carriedLength_ > 0) {
        char32_t c = 0;
        bool done = false;
        const int took = completeCarried(carried_, carriedLength_, p, end, false, c, done);
        if (took < 0) {
            failed_ = true;
            return;
        }
        p += took;
    }
    while (p < end) {
        if (*p < 0x80) {
#if defined(__SSE2__)
            if (end - p >= 16) {
                const unsigned beyond = unsigned(
                    _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
                p += beyond == 0 ? 16 : __builtin_ctz(beyond);
                continue;
            }
#endif
            ++p;
            continue;
        }
        char32_t c = 0;
        const int n = sequence(p, end, c);
        if (n > 0) {
            p += n;
            continue;
        }
        if (n == 0) {
            carriedLength_ = int(end - p);
            std::memcpy(carried_, p, size_t(carriedLength_));
            return;
        }
        failed_ = true;
        return;
    }
}

bool Utf8Encoder::add(const char16_t* p, const char16_t* end, QByteArray& out) {
    const qsizetype start = out.size();
    // At most three bytes a unit, and four for a pair that the piece before began.
    out.resize(start + 3 * (end - p) + 4);
    char* const base = out.data();
    char* o = base + start;
    const char16_t* const from = p;
    const auto fail = [&](qsizetype at) {
        errorIndex_ = at;
        out.resize(o - base);
        return false;
    };
    const auto pair = [&o](char16_t high, char16_t low) {
        const char32_t c = 0x10000 + ((char32_t(high) - 0xD800) << 10) + (low - 0xDC00);
        *o++ = char(0xF0 | c >> 18);
        *o++ = char(0x80 | (c >> 12 & 0x3F));
        *o++ = char(0x80 | (c >> 6 & 0x3F));
        *o++ = char(0x80 | (c & 0x3F));
    };
    if (high_ != 0) {
        if (p == end) {
            out.resize(o - base);
            return true;
        }
        if (*p < 0xDC00 || *p > 0xDFFF)
            return fail(-1);
        pair(std::exchange(high_, char16_t(0)), *p++);
    }
    while (p < end) {
#if defined(__SSE2__)
        if (end - p >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i zero = _mm_setzero_si128();
            const __m128i beyond = _mm_and_si128(v, _mm_set1_epi16(short(0xFF80)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyond, zero)) == 0xFFFF) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
                o += 8;
                p += 8;
                continue;
            }
        }
#endif
        const char16_t c = *p;
        if (c < 0x80) {
            *o++ = char(c);
            ++p;
            continue;
        }
        if (c < 0x800) {
            *o++ = char(0xC0 | c >> 6);
            *o++ = char(0x80 | (c & 0x3F));
            ++p;
        } else if (c < 0xD800 || c > 0xDFFF) {
            *o++ = char(0xE0 | c >> 12);
            *o++ = char(0x80 | (c >> 6 & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
            ++p;
        } else if (c >= 0xDC00) {
            return fail(p - from); // a low surrogate without its high one
        } else if (p + 1 == end) {
            high_ = c; // its pair may start the next piece
            ++p;
        } else if (p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            pair(c, p[1]);
            p += 2;
        } else {
            return fail(p - from);
        }
    }
    out.resize(o - base);
    return true;
}

} // namespace encodings
