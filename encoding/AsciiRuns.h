#pragma once

// Runs of ASCII sixteen bytes at a time, for the decoders.

#include <QtGlobal>

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace encodings::ascii {

// The units the decoders note for the line reader: CR, LF and NUL.
inline bool marked(uchar b) {
    return b == '\r' || b == '\n' || b == 0;
}

#if defined(__SSE2__)
constexpr qsizetype kRun = 16;

// Widens the sixteen bytes at `p` into `out` and tells how many of them come before the first
// byte beyond ASCII (16 when none is); with `marks`, the CRs, LFs and NULs among those are noted
// at `offset` plus their index.
Q_ALWAYS_INLINE int widen(const uchar* p, char16_t* out, quint32 offset,
                          std::vector<quint32>* marks) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
    const unsigned beyond = unsigned(_mm_movemask_epi8(v));
    const int run = beyond == 0 ? 16 : __builtin_ctz(beyond);
    if (marks) {
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                         _mm_cmpeq_epi8(v, zero));
        unsigned mask = unsigned(_mm_movemask_epi8(hit)) & ((1u << run) - 1);
        for (; mask != 0; mask &= mask - 1)
            marks->push_back(offset + quint32(__builtin_ctz(mask)));
    }
    return run;
}
#endif

} // namespace encodings::ascii
