#pragma once

#include "raster/Pixels.h"

#include <cstddef>
#include <cstdint>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/*
 * Reading a picture between its pixels, as a painter samples a scaled or turned picture: the
 * four pixels around a point mixed by weights of 256, down first, then across. The vector
 * paths keep all four channels of a pixel in one register and give the same bytes as the
 * scalar ones, which stay compiled so that can be checked. Pure; any thread.
 */
namespace vorrata::Sampling {

/** Two premultiplied pixels mixed, `t` of 256 towards the second, two channels at a time. */
[[nodiscard]] inline uint32_t mix(uint32_t a, uint32_t b, uint32_t t) noexcept {
    const uint32_t u = 256 - t;
    const uint32_t redBlue = (((a & 0x00FF00FFU) * u + (b & 0x00FF00FFU) * t) >> 8U) & 0x00FF00FFU;
    const uint32_t alphaGreen =
        (((a >> 8U) & 0x00FF00FFU) * u + ((b >> 8U) & 0x00FF00FFU) * t) & 0xFF00FF00U;
    return redBlue | alphaGreen;
}

/**
 * Four premultiplied pixels mixed, `across` of 256 towards the right ones and `down` of 256
 * towards the lower ones, one pixel at a time. Down first, as the vector path does: each mix
 * rounds, so the other order would give other bytes.
 */
[[nodiscard]] inline Argb bilinearScalar(Argb topLeft, Argb topRight, Argb bottomLeft,
                                         Argb bottomRight, uint32_t across,
                                         uint32_t down) noexcept {
    return mix(mix(topLeft, bottomLeft, down), mix(topRight, bottomRight, down), across);
}

/**
 * Four one-byte values (a black layer's alpha) mixed as bilinearScalar mixes a channel: down
 * first, then across, each rounding down.
 */
[[nodiscard]] inline uint32_t bilinearByte(uint32_t topLeft, uint32_t topRight,
                                           uint32_t bottomLeft, uint32_t bottomRight,
                                           uint32_t across, uint32_t down) noexcept {
    const uint32_t left = (topLeft * (256 - down) + bottomLeft * down) >> 8U;
    const uint32_t right = (topRight * (256 - down) + bottomRight * down) >> 8U;
    return (left * (256 - across) + right * across) >> 8U;
}

#if defined(__SSE2__)
/**
 * Every weight a mix takes, 0 to 256, in every 16-bit lane, and as the pair (256 - w, w) in
 * the low and high halves: loaded rather than spread into lanes at each pixel.
 */
struct MixWeights {
    static constexpr size_t kCount = 257;
    __m128i splat[kCount]; // NOLINT(*-avoid-c-arrays): std::array drops the vector's alignment
    __m128i pair[kCount];  // NOLINT(*-avoid-c-arrays)

    MixWeights() noexcept {
        for (size_t w = 0; w < kCount; ++w) {
            splat[w] = _mm_set1_epi16(static_cast<short>(w));
        }
        for (size_t w = 0; w < kCount; ++w) {
            pair[w] = _mm_unpacklo_epi64(splat[256 - w], splat[w]);
        }
    }
};
inline const MixWeights kMixWeights;

/**
 * Two pixels side by side, in the low and the high four 16-bit lanes, and the two below them:
 * mixed down first, then across.
 */
[[nodiscard]] inline Argb mixPairs(__m128i top, __m128i bottom, uint32_t across,
                                   uint32_t down) noexcept {
    // 255 * 256 at most, so the sums fit 16 bits.
    const __m128i column =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, kMixWeights.splat[256 - down]),
                                     _mm_mullo_epi16(bottom, kMixWeights.splat[down])),
                       8);
    __m128i row = _mm_mullo_epi16(column, kMixWeights.pair[across]);
    row = _mm_srli_epi16(_mm_add_epi16(row, _mm_srli_si128(row, 8)), 8);
    return static_cast<Argb>(_mm_cvtsi128_si32(_mm_packus_epi16(row, row)));
}
#endif

/** bilinearScalar, all four channels at once where the machine has the vectors for it. */
[[nodiscard]] inline Argb bilinear(Argb topLeft, Argb topRight, Argb bottomLeft, Argb bottomRight,
                                   uint32_t across, uint32_t down) noexcept {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Left pixel in the low four 16-bit lanes, right one in the high four.
    const __m128i top =
        _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(topLeft)),
                                             _mm_cvtsi32_si128(static_cast<int>(topRight))),
                          zero);
    const __m128i bottom =
        _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(bottomLeft)),
                                             _mm_cvtsi32_si128(static_cast<int>(bottomRight))),
                          zero);
    return mixPairs(top, bottom, across, down);
#else
    return bilinearScalar(topLeft, topRight, bottomLeft, bottomRight, across, down);
#endif
}

/** `bilinear` of two pixels side by side in a row and the two below them. */
[[nodiscard]] inline Argb bilinearAdjacent(const Argb* upper, const Argb* lower, uint32_t across,
                                           uint32_t down) noexcept {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i top =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper)), zero);
    const __m128i bottom =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lower)), zero);
    return mixPairs(top, bottom, across, down);
#else
    return bilinearScalar(upper[0], upper[1], lower[0], lower[1], across, down);
#endif
}

/**
 * Where each of `pixels` output pixels along one axis reads a picture `length` pixels long,
 * scaled by `factor` and centred: the two source pixels either side of its centre and how far
 * towards the second. The second pixel is always the one after the first, so the two are read
 * as one: at the far end, where both would be the last, the first steps back and the second
 * takes all the weight. A picture one pixel long has no pair: its one pixel is both.
 */
struct Taps {
    std::vector<int> first;
    std::vector<uint32_t> weight; // of 256
    bool adjacent = true;

    [[nodiscard]] int second(size_t i) const noexcept { return first[i] + (adjacent ? 1 : 0); }

    [[nodiscard]] static Taps along(int pixels, int length, double factor);
};

/**
 * Output pixels `left` to `right` (both included) of one row, read between the source rows
 * `upper` and `lower`, `down` of 256 towards the lower, at the columns `across` gives.
 */
void sampleRow(const Argb* upper, const Argb* lower, uint32_t down, const Taps& across, int left,
               int right, Argb* out) noexcept;
/** sampleRow one pixel at a time with bilinearScalar. */
void sampleRowScalar(const Argb* upper, const Argb* lower, uint32_t down, const Taps& across,
                     int left, int right, Argb* out) noexcept;

} // namespace vorrata::Sampling
