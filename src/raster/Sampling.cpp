/*
 * Scales a picture one row at a time by mixing the four source pixels around each output pixel.
 * Taps::along works out, once per axis, which source pair each output pixel reads and with what
 * weight. The row functions look these up for the columns, while the caller passes the two source
 * rows and their weight already chosen. sampleRow takes two pixels a step with SSE2 where the
 * picture has pairs to load, and sampleRowScalar does plain arithmetic throughout.
 */
#include "raster/Sampling.h"

#include <algorithm>
#include <cmath>

namespace vorrata::Sampling {

Taps Taps::along(int pixels, int length, double factor) {
    Taps taps;
    taps.first.resize(static_cast<size_t>(pixels));
    taps.weight.resize(static_cast<size_t>(pixels));
    for (int i = 0; i < pixels; ++i) {
        // Centres are mapped about the middle of both axes, and the last 0.5 turns a position into
        // an index. For 4 pixels, length 2 and factor 2 this gives -0.25, 0.25, 0.75 and 1.25
        // before the clamp, so weights 0, 64, 192 and 256, all with first 0. `length` must be at
        // least 1.
        const double at = std::clamp((i + 0.5 - pixels / 2.0) / factor + length / 2.0 - 0.5, 0.0,
                                     static_cast<double>(length - 1));
        int base = static_cast<int>(at);
        auto weight = static_cast<uint32_t>(std::lround((at - base) * 256));
        if (base == length - 1 && length > 1) {
            base = length - 2;
            weight = 256;
        }
        const auto index = static_cast<size_t>(i);
        taps.first[index] = base;
        taps.weight[index] = weight;
    }
    taps.adjacent = length > 1;
    return taps;
}

void sampleRowScalar(const Argb* upper, const Argb* lower, uint32_t down, const Taps& across,
                     int left, int right, Argb* out) noexcept {
    for (int x = left; x <= right; ++x) {
        const auto column = static_cast<size_t>(x);
        const auto first = static_cast<size_t>(across.first[column]);
        const auto second = static_cast<size_t>(across.second(column));
        out[x] = bilinearScalar(upper[first], upper[second], lower[first], lower[second],
                                across.weight[column], down);
    }
}

void sampleRow(const Argb* upper, const Argb* lower, uint32_t down, const Taps& across, int left,
               int right, Argb* out) noexcept {
    const int* first = across.first.data();
    const uint32_t* weight = across.weight.data();
    // A row of one pixel has no neighbour to load with it, so the 8-byte loads below would read
    // past its end.
    if (!across.adjacent) {
        for (int x = left; x <= right; ++x) {
            const auto column = static_cast<size_t>(x);
            const auto second = static_cast<size_t>(across.second(column));
            out[x] = bilinear(upper[first[x]], upper[second], lower[first[x]], lower[second],
                              weight[x], down);
        }
        return;
    }
    int x = left;
#if defined(__SSE2__)
    // Two output pixels a step share the row's weights and one pack and store.
    const __m128i zero = _mm_setzero_si128();
    const __m128i keepUp = kMixWeights.splat[256 - down];
    const __m128i takeDown = kMixWeights.splat[down];
    const auto column = [&](int at) {
        const auto* from = reinterpret_cast<const __m128i*>(upper + first[at]);
        const auto* below = reinterpret_cast<const __m128i*>(lower + first[at]);
        const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(from), zero);
        const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(below), zero);
        const __m128i mixed = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(top, keepUp), _mm_mullo_epi16(bottom, takeDown)), 8);
        // Left unshifted and unsummed: the low half holds the left pixel's share, the high half
        // the right one's.
        return _mm_mullo_epi16(mixed, kMixWeights.pair[weight[at]]);
    };
    for (; x < right; x += 2) {
        const __m128i one = column(x);
        const __m128i two = column(x + 1);
        // Regrouped as both left shares plus both right shares, so one add finishes two pixels.
        // The weights sum to 256, so a lane is at most 255 * 256 and fits 16 bits.
        const __m128i both = _mm_srli_epi16(
            _mm_add_epi16(_mm_unpacklo_epi64(one, two), _mm_unpackhi_epi64(one, two)), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(both, both));
    }
#endif
    for (; x <= right; ++x) {
        out[x] = bilinearAdjacent(upper + first[x], lower + first[x], weight[x], down);
    }
}

} // namespace vorrata::Sampling
