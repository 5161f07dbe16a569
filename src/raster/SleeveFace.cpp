#include "raster/SleeveFace.h"

#include "raster/PileRenderer.h"

#include <algorithm>
#include <cmath>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorrata {

using Compositing::FixedTint;
using Compositing::Tint;

namespace {

constexpr double kSheenLight = 0.07; // white at the top left corner
constexpr double kSheenShade = 0.11; // black at the bottom right corner
constexpr double kWearOpacity = 0.05;
constexpr double kEdgeOpacity = 0.1;
constexpr double kEdgeWidth = 0.5; // points, the line's outer side on the sleeve's edge

} // namespace

SleeveFace::SleeveFace(ArgbView art, int pixels, double scale, double depth,
                       WearRing::Dashes wear, std::vector<Argb>& store)
    : mPixels(pixels), mWear(wear) {
    if (!art.isNull()) {
        mArt = art;
        const double factor = std::max(static_cast<double>(pixels) / art.width,
                                       static_cast<double>(pixels) / art.height);
        mAcross = Sampling::Taps::along(pixels, art.width, factor);
        mDown = Sampling::Taps::along(pixels, art.height, factor);
    }
    const auto side = static_cast<size_t>(pixels);
    if (store.size() < side * side) {
        store.resize(side * side);
    }
    mFace = store.data();
    mMade.assign(side, Run{pixels, -1});
    // The sheen runs along the diagonal, so it is one tint per x + y.
    mSheen.resize(2 * side);
    for (size_t d = 0; d < mSheen.size(); ++d) {
        const double t = (static_cast<double>(d) + 1) / (2.0 * pixels);
        mSheen[d] = t < 0.5 ? Tint::veil(255, kSheenLight * (1 - 2 * t))
                            : Tint::veil(0, kSheenShade * std::min(1.0, 2 * t - 1));
    }
    mShade = Tint::veil(0, depth > 0 ? std::min(1.0, depth * 0.3) : 0);
    for (size_t m = 0; m < mRingKeep.size(); ++m) {
        const Tint wear = ringTint(static_cast<uint8_t>(m));
        mRingKeep[m] = static_cast<uint32_t>(std::lround(wear.keep * 256.0F));
        mRingAdd[m] = static_cast<uint32_t>(std::lround(wear.add * mShade.keep * 256.0F));
    }
    // Off the ring and the edge a pixel takes only the sheen and the shade.
    mPlainKeep.resize(mSheen.size());
    mPlainAdd.resize(mSheen.size());
    for (size_t d = 0; d < mSheen.size(); ++d) {
        const FixedTint plain = FixedTint::of(mSheen[d].then(mShade));
        // As four 16-bit lanes in a pixel's byte order, alpha kept whole.
        const uint64_t keep = plain.keep;
        const uint64_t add = plain.add;
        mPlainKeep[d] = keep | keep << 16U | keep << 32U | uint64_t{256} << 48U;
        mPlainAdd[d] = add | add << 16U | add << 32U;
    }
    // How much of each pixel's width the edge line covers, counted from the nearer side.
    mEdgeCover.resize(side);
    for (int i = 0; i < pixels; ++i) {
        const int fromSide = std::min(i, pixels - 1 - i);
        const double cover = std::clamp(kEdgeWidth * scale - fromSide, 0.0, 1.0);
        mEdgeCover[static_cast<size_t>(i)] = static_cast<float>(cover);
        if (cover > 0) {
            mEdgeBand = std::max(mEdgeBand, fromSide + 1);
        }
    }
}

// The sheen and the shade of the diagonal, as the per-pixel loops take them.
[[gnu::always_inline]] inline Compositing::FixedTint SleeveFace::plainAt(int diagonal) const {
    const auto d = static_cast<size_t>(diagonal);
    return {static_cast<uint32_t>(mPlainAdd[d] & 0xFFFFU),
            static_cast<uint32_t>(mPlainKeep[d] & 0xFFFFU)};
}

// The ring's veil between the sheen and the shade: the plain veils with the ring's keep
// folded in and its shaded white added.
[[gnu::always_inline]] inline Argb SleeveFace::withRing(Argb art, int diagonal,
                                                       uint32_t ring) const {
    const FixedTint plain = plainAt(diagonal);
    const uint32_t keep = (plain.keep * mRingKeep[ring] + 128U) >> 8U;
    const uint32_t add = std::min(((plain.add * mRingKeep[ring] + 128U) >> 8U) + mRingAdd[ring],
                                  65280U - 255U * keep);
    return FixedTint{add, keep}.apply(art);
}

// The veils of the face pixel with x + y = `diagonal` over `art`. The ring and the edge
// line lie between the sheen and the shade.
[[gnu::always_inline]] inline Argb SleeveFace::veiled(Argb art, int diagonal, uint8_t ring,
                                                     float coverX, float coverY) const {
    if (coverX != 0 || coverY != 0) {
        return veiledExactly(art, diagonal, ring, coverX, coverY);
    }
    return ring == 0 ? plainAt(diagonal).apply(art) : withRing(art, diagonal, ring);
}

// Face pixels left to right of row y: the art sampled between its pixels, under the veils.
void SleeveFace::make(int y, int left, int right) {
    const auto row = static_cast<size_t>(y);
    const auto pixels = static_cast<size_t>(mPixels);
    Argb* out = mFace + row * pixels;
    sampleArt(row, left, right, out);
    const size_t base = row * pixels;
    const auto ringed = [&](int from, int to) {
        for (int x = from; x < to; ++x) {
            const auto column = static_cast<size_t>(x);
            out[x] = veiled(out[x], x + y, static_cast<uint8_t>(mWear.at(base + column)),
                            mEdgeCover[column], mEdgeCover[row]);
        }
    };
    // Clear of the edge line, where most of the ring lies.
    const auto inner = [&](int from, int to) {
        for (int x = from; x < to; ++x) {
            const uint32_t ring = mWear.at(base + static_cast<size_t>(x));
            out[x] = ring == 0 ? plainAt(x + y).apply(out[x]) : withRing(out[x], x + y, ring);
        }
    };
    // The edge line's rows and columns take every veil; inside them, the ring's spans
    // do, and the rest only the sheen and the shade.
    const int band = mEdgeBand;
    if (y < band || y >= mPixels - band) {
        ringed(left, right + 1);
        return;
    }
    const int innerLeft = std::max(left, band);
    const int innerEnd = std::min(right + 1, mPixels - band);
    ringed(left, std::min(innerLeft, right + 1));
    ringed(std::max(innerEnd, left), right + 1);
    const WearRing::Spans& spans = mWear.ring->rows[row];
    int at = innerLeft;
    for (const auto& [begin, end] :
         {std::pair{spans.leftBegin, spans.leftEnd}, {spans.rightBegin, spans.rightEnd}}) {
        if (begin >= end) {
            continue;
        }
        const int ringBegin = std::clamp(begin, at, innerEnd);
        const int ringEnd = std::clamp(end, ringBegin, innerEnd);
        plain(out, y, at, ringBegin);
        inner(ringBegin, ringEnd);
        at = ringEnd;
    }
    plain(out, y, at, innerEnd);
}

// The art sampled between its pixels for face pixels left to right of `row`.
void SleeveFace::sampleArt(size_t row, int left, int right, Argb* out) const {
    if (mArt.isNull()) {
        std::fill(out + left, out + right + 1, PileRenderer::kBackdrop);
        return;
    }
    Sampling::sampleRow(mArt.line(mDown.first[row]), mArt.line(mDown.second(row)),
                        mDown.weight[row], mAcross, left, right, out);
    if (mArt.opaque) {
        return;
    }
    // Art that is not opaque shows the backdrop through it.
    for (int x = left; x <= right; ++x) {
        out[x] = Compositing::overOpaque(out[x], PileRenderer::kBackdrop);
    }
}

// The sheen and the shade alone over pixels [from, to) of row y.
void SleeveFace::plain(Argb* out, int y, int from, int to) const {
    int x = from;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    // Two pixels a step: a channel times its keep plus its add stays under 2^16, as
    // `FixedTint` holds them.
    for (; x + 1 < to; x += 2) {
        const auto diagonal = static_cast<size_t>(x + y);
        const __m128i pair =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + x)), zero);
        const __m128i keep =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(mPlainKeep.data() + diagonal));
        const __m128i add =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(mPlainAdd.data() + diagonal));
        const __m128i veiled = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(pair, keep), add), half), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(veiled, veiled));
    }
#endif
    for (; x < to; ++x) {
        out[x] = plainAt(x + y).apply(out[x]);
    }
}

Compositing::Tint SleeveFace::ringTint(uint8_t ring) {
    return Tint::veil(255, kWearOpacity * static_cast<double>(ring) / 255);
}

Argb SleeveFace::veiledExactly(Argb art, int diagonal, uint8_t ring, float coverX,
                               float coverY) const {
    Tint exact = mSheen[static_cast<size_t>(diagonal)].then(ringTint(ring)).then(mShade);
    if (coverX > 0 || coverY > 0) {
        const float cover = 1 - (1 - coverX) * (1 - coverY);
        exact = exact.then(Tint::veil(255, kEdgeOpacity * cover));
    }
    return FixedTint::of(exact).apply(art);
}

} // namespace vorrata
