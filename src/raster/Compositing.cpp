/*
 * Finds where opaque or not fully opaque pixels begin, and puts a colour behind what a line leaves
 * uncovered. With SSE2, both jobs test four alphas at once and leave the last zero to three pixels
 * to the scalar loops. Those do the whole job elsewhere, so either path gives the same result.
 */
#include "raster/Compositing.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorrata::Compositing {

template <bool opaque> int nextWhereScalar(const Argb* line, int x, int end) noexcept {
    for (; x < end; ++x) {
        if ((alphaOf(line[x]) == 255) == opaque) {
            return x;
        }
    }
    return end;
}

template <bool opaque> int nextWhere(const Argb* line, int x, int end) noexcept {
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000U));
    for (; x + 3 < end; x += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(four, alpha), alpha)));
        if (!opaque) {
            mask ^= 0xFFFFU;
        }
        if (mask != 0) {
            // Each matching pixel sets four neighbouring mask bits, flipped or not. If the third
            // pixel is the first match, the lowest set bit is 8, and 8 / 4 gives offset 2.
            return x + __builtin_ctz(mask) / 4;
        }
    }
#endif
    return nextWhereScalar<opaque>(line, x, end);
}

// The header only declares these templates, so other sources link against the instances made here.
template int nextWhere<true>(const Argb*, int, int) noexcept;
template int nextWhere<false>(const Argb*, int, int) noexcept;
template int nextWhereScalar<true>(const Argb*, int, int) noexcept;
template int nextWhereScalar<false>(const Argb*, int, int) noexcept;

void fillBehindScalar(Argb* line, int count, Argb under) noexcept {
    for (int x = 0; x < count; ++x) {
        line[x] = behind(line[x], under);
    }
}

void fillBehind(Argb* line, int count, Argb under) noexcept {
    int x = 0;
#if defined(__SSE2__)
    // Nearly all of a pile is opaque by the time its backdrop goes in.
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000U));
    for (; x + 3 < count; x += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(four, opaque), opaque)) == 0xFFFF) {
            continue;
        }
        fillBehindScalar(line + x, 4, under);
    }
#endif
    fillBehindScalar(line + x, count - x, under);
}

} // namespace vorrata::Compositing
