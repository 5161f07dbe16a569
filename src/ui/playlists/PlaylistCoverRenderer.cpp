#include "ui/playlists/PlaylistCoverRenderer.h"

#include "library/AlbumThumbs.h"
#include "library/CoverPile.h"
#include "ui/kit/ArtworkLoader.h"
#include "ui/playlists/CoverBlur.h"
#include "ui/playlists/CoverTitleLayout.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>
#include <tuple>
#include <utility>

namespace vorrata::PlaylistCover {

namespace {

constexpr double kMaxDevicePixels = 4096;

// The wear ring's dashes and gaps as shares of its length; they sum to 1.
constexpr std::array<double, 8> kWearDashes{0.30, 0.045, 0.21, 0.035, 0.27, 0.05, 0.05, 0.04};

struct Shadow {
    double opacity;
    double radius;  // share of the sleeve side
    double offsetY; // share of the sleeve side
};
constexpr std::array<Shadow, 2> kSleeveShadows{{{0.275, 0.05, 0.025}, {0.2, 0.01, 0.005}}};

QColor grey(int level, double opacity) {
    QColor colour(level, level, level);
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

// The image scaled to fill `target` with its aspect kept, the overflow cropped.
void drawFilling(QPainter& painter, const QImage& image, const QRectF& target) {
    if (image.isNull() || target.isEmpty()) {
        return;
    }
    const QSizeF scaled =
        QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF placed(target.center().x() - scaled.width() / 2,
                        target.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    painter.drawImage(placed, image);
    painter.restore();
}

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

constexpr double kSheenLight = 0.07; // white at the top left corner
constexpr double kSheenShade = 0.11; // black at the bottom right corner
constexpr double kWearOpacity = 0.05;
constexpr double kEdgeOpacity = 0.1;
constexpr double kEdgeWidth = 0.5; // points, the line's outer side on the sleeve's edge

/**
 * The worn ring: a dashed circle inset by 0.035 s, stroked from three o'clock clockwise, its
 * dashes measured along a circle of 0.93 s, softened a little. Its coverage is worked out
 * rather than stroked and blurred: across the line it is the band seen through the pixel and
 * the blur's spread, along it the dash pattern through the same spread. Everything but where
 * the pattern starts is the same for every sleeve of a size, so that is made once.
 */
struct WearRing {
    static constexpr int kStepsPerPixel = 4;

    int pixels = -1;
    double scale = 0;
    double patternPixels = 0;
    // In fixed point, so a pixel's coverage is a few integer steps: 1 is 2^16 across, a step is
    // 256 along and 255 * 256 in the pattern.
    std::vector<uint32_t> across; // per face pixel: the band's coverage there, 0 off the ring
    std::vector<uint32_t> along;  // per face pixel: pattern steps along the circle from its start
    // Per face row, the columns [begin, end) of its left and of its right half outside which
    // the ring is clear.
    struct Spans {
        int leftBegin = 0;
        int leftEnd = 0;
        int rightBegin = 0;
        int rightEnd = 0;
    };
    std::vector<Spans> rows;
    std::vector<uint32_t> pattern; // dash coverage along the pattern, kStepsPerPixel a pixel

    void prepare(int facePixels, double screenScale) {
        if (facePixels == pixels && screenScale == scale) {
            return;
        }
        pixels = facePixels;
        scale = screenScale;
        const auto area = static_cast<size_t>(facePixels) * static_cast<size_t>(facePixels);
        across.assign(area, 0);
        along.assign(area, 0);
        const double s = facePixels / scale;
        const double lineWidth = std::max(0.5, 0.018 * s) * scale;
        const double radius = (0.93 * s * scale - lineWidth) / 2;
        const double circle = 2 * M_PI * radius;
        patternPixels = 0.93 * s * M_PI * scale;
        // The blur's spread plus the pixel's own width, as a Gaussian.
        const double sigma =
            std::sqrt(std::pow(CoverBlur::spread(0.008 * s * scale), 2) + 1.0 / 12);
        const double norm = 1 / (sigma * M_SQRT2);
        const double reach = lineWidth / 2 + 3 * sigma + 1;
        const double centre = facePixels / 2.0;
        for (int y = 0; y < facePixels; ++y) {
            const double dy = y + 0.5 - centre;
            for (int x = 0; x < facePixels; ++x) {
                const double dx = x + 0.5 - centre;
                const double off = std::hypot(dx, dy) - radius;
                if (std::abs(off) > reach) {
                    continue;
                }
                const double band = 0.5 * (std::erf((lineWidth / 2 - off) * norm) +
                                           std::erf((lineWidth / 2 + off) * norm));
                if (band < 1.0 / 512) {
                    continue;
                }
                double angle = std::atan2(dy, dx);
                if (angle < 0) {
                    angle += 2 * M_PI;
                }
                const size_t at = static_cast<size_t>(y) * static_cast<size_t>(facePixels) +
                                  static_cast<size_t>(x);
                across[at] = static_cast<uint32_t>(std::lround(band * 65536));
                along[at] = static_cast<uint32_t>(
                    std::lround(angle / (2 * M_PI) * circle * kStepsPerPixel * 256));
            }
        }
        rows.assign(static_cast<size_t>(facePixels), Spans{});
        const int half = facePixels / 2;
        for (int y = 0; y < facePixels; ++y) {
            const uint32_t* line =
                across.data() + static_cast<size_t>(y) * static_cast<size_t>(facePixels);
            const auto span = [&](int from, int to) {
                int begin = to;
                int end = from;
                for (int x = from; x < to; ++x) {
                    if (line[x] != 0) {
                        begin = std::min(begin, x);
                        end = x + 1;
                    }
                }
                return begin < end ? std::pair{begin, end} : std::pair{from, from};
            };
            Spans& spans = rows[static_cast<size_t>(y)];
            std::tie(spans.leftBegin, spans.leftEnd) = span(0, half);
            std::tie(spans.rightBegin, spans.rightEnd) = span(half, facePixels);
        }
        pattern.assign(static_cast<size_t>(std::ceil(patternPixels * kStepsPerPixel)) + 1, 0);
        for (size_t i = 0; i < pattern.size(); ++i) {
            const double at = (static_cast<double>(i) + 0.5) / kStepsPerPixel;
            double cover = 0;
            double start = 0;
            for (size_t d = 0; d < kWearDashes.size(); ++d) {
                const double end = start + kWearDashes[d] * patternPixels;
                if (d % 2 == 0) {
                    // The pattern repeats, so a dash near either end reaches round.
                    for (const double shift : {-patternPixels, 0.0, patternPixels}) {
                        cover += 0.5 * (std::erf((at - start - shift) * norm) -
                                        std::erf((at - end - shift) * norm));
                    }
                }
                start = end;
            }
            pattern[i] =
                static_cast<uint32_t>(std::lround(std::clamp(cover, 0.0, 1.0) * 255 * 256));
        }
    }

    /**
     * One sleeve's ring, its pattern starting `phase` of the way in. Its coverage is worked
     * out only for the pixels the cover shows.
     */
    struct Dashes {
        const WearRing* ring = nullptr;
        uint32_t shift = 0; // pattern steps, 256 a step
        uint32_t turn = 0;  // pattern steps in one round, 256 a step
        uint32_t last = 0;

        // The coverage, 0 to 255, at face pixel y * pixels + x.
        [[nodiscard]] uint32_t at(size_t offset) const {
            const uint32_t band = ring->across[offset];
            if (band == 0) {
                return 0;
            }
            // A pixel's place and the shift each lie within one pattern, so one turn back is
            // enough.
            uint32_t step = ring->along[offset] + shift;
            if (step >= turn) {
                step -= turn;
            }
            const uint32_t index = std::min(step >> 8U, last);
            // At most 2^16 * 255 * 256 before rounding, which fits.
            return (band * ring->pattern[index] + (1U << 23U)) >> 24U;
        }
    };

    [[nodiscard]] Dashes dashes(double phase) const {
        const double turn = patternPixels * kStepsPerPixel * 256;
        return {this, static_cast<uint32_t>(std::lround(std::clamp(phase, 0.0, 1.0) * turn)),
                static_cast<uint32_t>(std::lround(turn)),
                static_cast<uint32_t>(pattern.size()) - 1};
    }
};

// A layer over the face as what it does to each colour channel c: c -> add + c * keep.
struct Tint {
    float add = 0;
    float keep = 1;

    static Tint veil(double level, double alpha) {
        return {static_cast<float>(level * alpha), static_cast<float>(1 - alpha)};
    }
    // This layer, then `over` on top of it.
    [[nodiscard]] Tint then(Tint over) const {
        return {over.add + add * over.keep, keep * over.keep};
    }
};

// A tint in 8.8 fixed point, for the per-pixel loop.
struct Fixed {
    uint32_t add = 0;
    uint32_t keep = 256;

    // A white channel stays at most white: the two rounded parts are held to 255 together, so
    // a channel never carries into the next and two of them work side by side.
    static Fixed of(Tint tint) {
        const auto keep =
            static_cast<uint32_t>(std::clamp(tint.keep * 256.0F + 0.5F, 0.0F, 256.0F));
        const auto add = static_cast<uint32_t>(
            std::clamp(tint.add * 256.0F + 0.5F, 0.0F, static_cast<float>(65280 - 255 * keep)));
        return {add, keep};
    }
    // The tint over an opaque pixel.
    [[nodiscard]] QRgb apply(QRgb base) const {
        const uint32_t redBlue =
            (((base & 0x00FF00FFU) * keep + (add | (add << 16U)) + 0x00800080U) >> 8U) &
            0x00FF00FFU;
        const uint32_t green =
            (((base & 0x0000FF00U) * keep + (add << 8U) + 0x8000U) >> 8U) & 0x0000FF00U;
        return 0xFF000000U | redBlue | green;
    }
};

// Two premultiplied pixels mixed, `t` of 256 towards the second, two channels at a time.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t t) {
    const uint32_t u = 256 - t;
    const uint32_t redBlue = (((a & 0x00FF00FFU) * u + (b & 0x00FF00FFU) * t) >> 8U) & 0x00FF00FFU;
    const uint32_t alphaGreen =
        (((a >> 8U) & 0x00FF00FFU) * u + ((b >> 8U) & 0x00FF00FFU) * t) & 0xFF00FF00U;
    return redBlue | alphaGreen;
}

// Four premultiplied pixels mixed, `across` of 256 towards the right ones and `down` of 256
// towards the lower ones. This runs for nearly every pixel of a pile, so it keeps all four
// channels in one register where it can.
#if defined(__SSE2__)
// Every weight a mix takes, 0 to 256, in every 16-bit lane, and as the pair (256 - w, w) in
// the low and high halves: loaded rather than spread into lanes at each pixel.
struct MixWeights {
    static constexpr size_t kCount = 257;
    __m128i splat[kCount]; // NOLINT(*-avoid-c-arrays): std::array drops the vector's alignment
    __m128i pair[kCount];  // NOLINT(*-avoid-c-arrays)

    MixWeights() {
        for (size_t w = 0; w < kCount; ++w) {
            splat[w] = _mm_set1_epi16(static_cast<short>(w));
        }
        for (size_t w = 0; w < kCount; ++w) {
            pair[w] = _mm_unpacklo_epi64(splat[256 - w], splat[w]);
        }
    }
};
const MixWeights kMixWeights;

// Two pixels side by side, in the low and the high four 16-bit lanes, and the two below them:
// mixed down first, then across.
inline QRgb mixPairs(__m128i top, __m128i bottom, uint32_t across, uint32_t down) {
    // 255 * 256 at most, so the sums fit 16 bits.
    const __m128i column =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, kMixWeights.splat[256 - down]),
                                     _mm_mullo_epi16(bottom, kMixWeights.splat[down])),
                       8);
    __m128i row = _mm_mullo_epi16(column, kMixWeights.pair[across]);
    row = _mm_srli_epi16(_mm_add_epi16(row, _mm_srli_si128(row, 8)), 8);
    return static_cast<QRgb>(_mm_cvtsi128_si32(_mm_packus_epi16(row, row)));
}
#endif

inline QRgb bilinear(QRgb topLeft, QRgb topRight, QRgb bottomLeft, QRgb bottomRight,
                     uint32_t across, uint32_t down) {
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
    return mix(mix(topLeft, topRight, across), mix(bottomLeft, bottomRight, across), down);
#endif
}

// `bilinear` of two pixels side by side in a row and the two below them.
inline QRgb bilinearAdjacent(const QRgb* upper, const QRgb* lower, uint32_t across, uint32_t down) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i top =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper)), zero);
    const __m128i bottom =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lower)), zero);
    return mixPairs(top, bottom, across, down);
#else
    return bilinear(upper[0], upper[1], lower[0], lower[1], across, down);
#endif
}

// Where each face pixel along one axis reads the art: the two source pixels either side of its
// centre and how far towards the second, for art of `length` scaled by `factor` and centred.
// The second pixel is always the one after the first, so the two are read as one: at the far
// end, where both would be the last, the first steps back and the second takes all the weight.
// Art one pixel across has no pair: its one pixel is both.
struct Taps {
    std::vector<int> first;
    std::vector<uint32_t> weight; // of 256
    bool adjacent = true;

    [[nodiscard]] int second(size_t i) const { return first[i] + (adjacent ? 1 : 0); }
};

Taps tapsFor(int pixels, int length, double factor) {
    Taps taps;
    taps.first.resize(static_cast<size_t>(pixels));
    taps.weight.resize(static_cast<size_t>(pixels));
    for (int i = 0; i < pixels; ++i) {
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

/**
 * One sleeve's face of `pixels` device pixels: the art filling the square, a diagonal sheen,
 * the worn ring, the depth shade and a thin light edge. Every layer but the art is a veil of
 * white or black, so all of them together are one multiply and add per channel rather than a
 * painter's fill per layer. The face is read where the turned sleeve lands on the cover, so
 * only what the cover shows is ever worked out: its pixels are made a run of a row at a time,
 * as the cover asks for them, and kept. Read along the turned sleeve instead, art several
 * times the cache's size would be fetched from memory in a scattered order.
 */
class SleeveFace {
public:
    // `store` holds the made pixels; what is not made yet is never read, so it is not cleared.
    SleeveFace(const QImage& art, int pixels, double scale, double depth, WearRing::Dashes wear,
               std::vector<QRgb>& store)
        : mPixels(pixels), mWear(wear) {
        if (!art.isNull()) {
            // RGB32 keeps 0xFF in its alpha byte, so it reads as opaque premultiplied as it is.
            mSource = art.format() == QImage::Format_RGB32 ||
                              art.format() == QImage::Format_ARGB32_Premultiplied
                          ? art
                          : art.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const double factor = std::max(static_cast<double>(pixels) / mSource.width(),
                                           static_cast<double>(pixels) / mSource.height());
            mAcross = tapsFor(pixels, mSource.width(), factor);
            mDown = tapsFor(pixels, mSource.height(), factor);
            mBits = mSource.constBits();
            mOpaque = !mSource.hasAlphaChannel();
            mStride = static_cast<size_t>(mSource.bytesPerLine());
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
            const Fixed plain = Fixed::of(mSheen[d].then(mShade));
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

    // The face pixel (x, y) as it is before the sleeve turns.
    [[nodiscard]] QRgb pixel(int x, int y) {
        cover(y, x, x);
        return mFace[static_cast<size_t>(y) * static_cast<size_t>(mPixels) +
                     static_cast<size_t>(x)];
    }

    /**
     * The face at a point between pixel centres (16.16 fixed point, pixel (0, 0)'s centre at
     * the origin) whose four neighbouring pixels are made: mixed from those pixels, as a
     * painter samples a turned picture.
     */
    [[nodiscard]] Q_ALWAYS_INLINE QRgb between(int32_t u, int32_t v) const {
        const int x = u >> 16;
        const int y = v >> 16;
        const auto wx = static_cast<uint32_t>(u >> 8) & 0xFFU;
        const auto wy = static_cast<uint32_t>(v >> 8) & 0xFFU;
        const QRgb* upper =
            mFace + static_cast<size_t>(y) * static_cast<size_t>(mPixels) + static_cast<size_t>(x);
        return bilinearAdjacent(upper, upper + mPixels, wx, wy);
    }

    // Makes the face ready for `between` on rows first to last, columns left to right.
    void prepare(int first, int last, int left, int right) {
        left = std::max(left, 0);
        right = std::min(right, mPixels - 1);
        for (int y = std::max(first, 0); y <= std::min(last, mPixels - 1); ++y) {
            cover(y, left, right);
        }
    }

private:
    // Row y of the face is made from `left` to `right` at least. What is made of a row stays
    // one run, grown at either end.
    Q_ALWAYS_INLINE void cover(int y, int left, int right) {
        Run& made = mMade[static_cast<size_t>(y)];
        if (left >= made.left && right <= made.right) {
            return;
        }
        // Reads along the edge ask for a pixel or two at a time; a few more are made with
        // them, so a row is not begun over and over.
        constexpr int kAhead = 8;
        left = std::max(0, std::min(left, made.left) - kAhead);
        right = std::min(mPixels - 1, std::max(right, made.right) + kAhead);
        if (made.left > made.right) {
            make(y, left, right);
        } else {
            if (left < made.left) {
                make(y, left, made.left - 1);
            }
            if (right > made.right) {
                make(y, made.right + 1, right);
            }
        }
        made = {left, right};
    }

    // Face pixels left to right of row y: the art sampled between its pixels, under the veils.
    Q_NEVER_INLINE void make(int y, int left, int right) {
        const auto row = static_cast<size_t>(y);
        const auto pixels = static_cast<size_t>(mPixels);
        QRgb* out = mFace + row * pixels;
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
    void sampleArt(size_t row, int left, int right, QRgb* out) const {
        const QRgb backdrop = kBackdrop;
        if (mBits == nullptr) {
            std::fill(out + left, out + right + 1, backdrop);
            return;
        }
        const auto* upper =
            reinterpret_cast<const QRgb*>(mBits + static_cast<size_t>(mDown.first[row]) * mStride);
        const auto* lower =
            reinterpret_cast<const QRgb*>(mBits + static_cast<size_t>(mDown.second(row)) * mStride);
        const uint32_t down = mDown.weight[row];
        const int* first = mAcross.first.data();
        const uint32_t* across = mAcross.weight.data();
        if (mAcross.adjacent) {
            int x = left;
#if defined(__SSE2__)
            // Two face pixels a step share the row's weights and one pack and store.
            const __m128i zero = _mm_setzero_si128();
            const __m128i keepUp = kMixWeights.splat[256 - down];
            const __m128i takeDown = kMixWeights.splat[down];
            const auto column = [&](int at) {
                const auto* from = reinterpret_cast<const __m128i*>(upper + first[at]);
                const auto* below = reinterpret_cast<const __m128i*>(lower + first[at]);
                const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(from), zero);
                const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(below), zero);
                const __m128i mixed = _mm_srli_epi16(
                    _mm_add_epi16(_mm_mullo_epi16(top, keepUp), _mm_mullo_epi16(bottom, takeDown)),
                    8);
                return _mm_mullo_epi16(mixed, kMixWeights.pair[across[at]]);
            };
            for (; x < right; x += 2) {
                const __m128i one = column(x);
                const __m128i two = column(x + 1);
                const __m128i both = _mm_srli_epi16(
                    _mm_add_epi16(_mm_unpacklo_epi64(one, two), _mm_unpackhi_epi64(one, two)), 8);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(both, both));
            }
#endif
            for (; x <= right; ++x) {
                out[x] = bilinearAdjacent(upper + first[x], lower + first[x], across[x], down);
            }
        } else {
            for (int x = left; x <= right; ++x) {
                const auto column = static_cast<size_t>(x);
                const auto second = static_cast<size_t>(mAcross.second(column));
                out[x] = bilinear(upper[first[x]], upper[second], lower[first[x]], lower[second],
                                  across[x], down);
            }
        }
        if (mOpaque) {
            return;
        }
        // Art that is not opaque shows the backdrop through it.
        for (int x = left; x <= right; ++x) {
            const QRgb art = out[x];
            const uint32_t clear = 255U - qAlpha(art);
            if (clear != 0) {
                out[x] = qRgba(qRed(art) + (qRed(backdrop) * clear + 127) / 255,
                               qGreen(art) + (qGreen(backdrop) * clear + 127) / 255,
                               qBlue(art) + (qBlue(backdrop) * clear + 127) / 255, 255);
            }
        }
    }

    // The sheen and the shade alone over pixels [from, to) of row y.
    void plain(QRgb* out, int y, int from, int to) const {
        int x = from;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(128);
        // Two pixels a step: a channel times its keep plus its add stays under 2^16, as
        // `Fixed` holds them.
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

    [[nodiscard]] static Tint ringTint(uint8_t ring) {
        return Tint::veil(255, kWearOpacity * static_cast<double>(ring) / 255);
    }

    // The veils of the face pixel with x + y = `diagonal` over `art`. The ring and the edge
    // line lie between the sheen and the shade.
    [[nodiscard]] Q_ALWAYS_INLINE QRgb veiled(QRgb art, int diagonal, uint8_t ring, float coverX,
                                              float coverY) const {
        if (coverX != 0 || coverY != 0) {
            return veiledExactly(art, diagonal, ring, coverX, coverY);
        }
        return ring == 0 ? plainAt(diagonal).apply(art) : withRing(art, diagonal, ring);
    }

    // The sheen and the shade of the diagonal, as the per-pixel loops take them.
    [[nodiscard]] Fixed plainAt(int diagonal) const {
        const auto d = static_cast<size_t>(diagonal);
        return {static_cast<uint32_t>(mPlainAdd[d] & 0xFFFFU),
                static_cast<uint32_t>(mPlainKeep[d] & 0xFFFFU)};
    }

    // The ring's veil between the sheen and the shade: the plain veils with the ring's keep
    // folded in and its shaded white added.
    [[nodiscard]] Q_ALWAYS_INLINE QRgb withRing(QRgb art, int diagonal, uint32_t ring) const {
        const Fixed plain = plainAt(diagonal);
        const uint32_t keep = (plain.keep * mRingKeep[ring] + 128U) >> 8U;
        const uint32_t add = std::min(((plain.add * mRingKeep[ring] + 128U) >> 8U) + mRingAdd[ring],
                                      65280U - 255U * keep);
        return Fixed{add, keep}.apply(art);
    }

    [[nodiscard]] Q_NEVER_INLINE QRgb veiledExactly(QRgb art, int diagonal, uint8_t ring,
                                                    float coverX, float coverY) const {
        Tint exact = mSheen[static_cast<size_t>(diagonal)].then(ringTint(ring)).then(mShade);
        if (coverX > 0 || coverY > 0) {
            const float cover = 1 - (1 - coverX) * (1 - coverY);
            exact = exact.then(Tint::veil(255, kEdgeOpacity * cover));
        }
        return Fixed::of(exact).apply(art);
    }

    int mPixels;
    WearRing::Dashes mWear;
    QImage mSource;
    const uchar* mBits = nullptr;
    size_t mStride = 0;
    bool mOpaque = false; // the art has no alpha
    Taps mAcross;
    Taps mDown;
    QRgb* mFace = nullptr;
    struct Run {
        int left;
        int right;
    };
    std::vector<Run> mMade; // per row of the face, the columns made so far
    std::vector<Tint> mSheen;
    std::array<uint32_t, 256> mRingKeep; // 8.8 fixed point
    std::array<uint32_t, 256> mRingAdd;  // the ring's white after the shade, 8.8 fixed point
    Tint mShade;
    // Per diagonal, the sheen and the shade (a Fixed) as four 16-bit lanes in a pixel's order.
    std::vector<uint64_t> mPlainKeep;
    std::vector<uint64_t> mPlainAdd;
    std::vector<float> mEdgeCover;
    int mEdgeBand = 0; // rows and columns from each side the edge line reaches
};

// The blurred edge of a run of `count` opaque values with `margin` clear ones either side.
std::vector<uint8_t> shadowProfile(int count, int margin, double radiusPixels) {
    std::vector<uint8_t> profile(static_cast<size_t>(count + 2 * margin), 0);
    std::fill_n(profile.begin() + margin, count, uint8_t{255});
    CoverBlur::blurRun(profile.data(), static_cast<int>(profile.size()), radiusPixels);
    return profile;
}

// A profile read `shift` values later, between values linearly, clear past its ends.
double shiftedAt(const std::vector<uint8_t>& profile, double position) {
    const double base = std::floor(position);
    const double t = position - base;
    const auto at = [&](double index) {
        return index < 0 || index >= static_cast<double>(profile.size())
                   ? 0.0
                   : static_cast<double>(profile[static_cast<size_t>(index)]);
    };
    return (at(base) * (1 - t) + at(base + 1) * t) / 255.0;
}

/**
 * Every sleeve of a pile after the single one has the same side, so what is drawn behind each
 * face is made once: both shadows in one black layer with room for the face in the middle.
 * A blurred square is the product of its blurred edges, so each shadow is two profiles
 * rather than a blurred picture.
 */
struct SleeveLayer {
    int pixels = -1;
    int margin = 0;             // clear pixels left, right and above the face
    QImage shadow;              // premultiplied black, face area included
    std::vector<uint8_t> alpha; // the same as one byte a pixel, rows of shadow.width()
    // Where a pixel centre must lie for a sample there to read any shadow: outside, all four
    // picture pixels it mixes are clear.
    double reachLeft = 0;
    double reachRight = 0;
    double reachTop = 0;
    double reachBottom = 0;

    void prepare(int facePixels) {
        if (facePixels == pixels) {
            return;
        }
        pixels = facePixels;
        margin = static_cast<int>(std::ceil(kSleeveShadows[0].radius * facePixels * 2)) + 1;
        std::array<std::vector<uint8_t>, kSleeveShadows.size()> profiles;
        std::array<double, kSleeveShadows.size()> drops{};
        int below = margin;
        for (size_t i = 0; i < kSleeveShadows.size(); ++i) {
            profiles[i] = shadowProfile(facePixels, margin, kSleeveShadows[i].radius * facePixels);
            drops[i] = kSleeveShadows[i].offsetY * facePixels;
            below = std::max(below, margin + static_cast<int>(std::ceil(drops[i])));
        }
        const int width = facePixels + 2 * margin;
        const int height = facePixels + margin + below;
        shadow = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        alpha.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        int left = width;
        int right = -1;
        int top = height;
        int bottom = -1;
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
            std::array<double, kSleeveShadows.size()> down{};
            for (size_t i = 0; i < kSleeveShadows.size(); ++i) {
                down[i] = kSleeveShadows[i].opacity * shiftedAt(profiles[i], y - drops[i]);
            }
            for (int x = 0; x < width; ++x) {
                double clear = 1;
                for (size_t i = 0; i < kSleeveShadows.size(); ++i) {
                    clear *= 1 - down[i] * profiles[i][static_cast<size_t>(x)] / 255.0;
                }
                const auto level = static_cast<uint8_t>(std::lround((1 - clear) * 255));
                line[x] = qRgba(0, 0, 0, level);
                alpha[static_cast<size_t>(y) * static_cast<size_t>(width) +
                      static_cast<size_t>(x)] = level;
                if (level != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        // A sample at centre c mixes the pixels at floor(c - 0.5) and the one after it.
        reachLeft = left - 0.5;
        reachRight = right + 1.5;
        reachTop = top - 0.5;
        reachBottom = bottom + 1.5;
    }
};
QPainterPath coverShape(double side) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, side, side), kCornerRadius, kCornerRadius);
    return shape;
}

void clipToCover(QPainter& painter, double side) {
    painter.setClipPath(coverShape(side));
}

// Clears what lies outside the rounded square, its edge softened. Done once after a pile is
// drawn rather than as a clip on every sleeve: a clipped draw must be antialiased to keep the
// corners smooth, and that splits each sleeve's rows into many more pieces to blend.
void cutCorners(QPainter& painter, double side) {
    QPainterPath outside;
    outside.addRect(QRectF(0, 0, side, side));
    outside = outside.subtracted(coverShape(side));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(outside, Qt::black);
    painter.restore();
}

void renderCustom(QPainter& painter, const Playlist& playlist, double side, double scale,
                  const ImageSource& images) {
    const QRectF square(0, 0, side, side);
    painter.fillRect(square, QColor::fromRgba(kBackdrop));
    if (playlist.coverBgPath && !playlist.coverBgPath->empty() && images) {
        drawFilling(painter, images(*playlist.coverBgPath, AlbumThumbs::pixelSize(side, scale)),
                    square);
    }
    const CoverTitleLayout title = CoverTitleLayout::make(
        QString::fromStdString(playlist.name), playlist.coverFont, playlist.coverFontColor,
        playlist.coverShadow, side, playlist.titleStyle);
    title.draw(painter, QPointF(finiteOr(playlist.titleStyle.posX, 0.5) * side,
                                finiteOr(playlist.titleStyle.posY, 0.5) * side));
}

// x scaled by a / 255, rounded, two channels at a time.
inline uint32_t byteMul(uint32_t x, uint32_t a) {
    uint32_t redBlue = (x & 0x00FF00FFU) * a;
    redBlue = ((redBlue + ((redBlue >> 8U) & 0x00FF00FFU) + 0x00800080U) >> 8U) & 0x00FF00FFU;
    uint32_t alphaGreen = ((x >> 8U) & 0x00FF00FFU) * a;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8U) & 0x00FF00FFU) + 0x00800080U) & 0xFF00FF00U;
    return redBlue | alphaGreen;
}

// `under` seen through what is already at a premultiplied pixel.
inline QRgb behind(QRgb pixel, QRgb under) {
    const uint32_t clear = 255U - qAlpha(pixel);
    if (clear == 0) {
        return pixel;
    }
    return clear == 255 ? under : pixel + byteMul(under, clear);
}

// Black of `alpha` seen through what is already at a premultiplied pixel.
inline QRgb behindShade(QRgb pixel, uint32_t alpha) {
    const uint32_t seen = alpha * (255U - qAlpha(pixel));
    return pixel + (((seen + (seen >> 8U) + 0x80U) >> 8U) << 24U);
}

/**
 * Where a sleeve's picture (its face in the middle of its shadows) lies on the cover: picture
 * point (i, j) is at device point origin + k * (i cos a - j sin a, i sin a + j cos a), as the
 * painter would place it when drawing the picture turned by a.
 */
struct Placement {
    double originX = 0;
    double originY = 0;
    double cosA = 1;
    double sinA = 0;
    double k = 1;
    int width = 0;
    int height = 0;

    // Along a cover row, the picture point moves by (cos a, -sin a) / k a pixel.
    [[nodiscard]] double stepI() const { return cosA / k; }
    [[nodiscard]] double stepJ() const { return -sinA / k; }

    // The picture point of the centre of the first pixel of cover row y.
    [[nodiscard]] std::pair<double, double> rowStart(int y) const {
        const double dx = 0.5 - originX;
        const double dy = y + 0.5 - originY;
        return {(cosA * dx + sinA * dy) / k, (-sinA * dx + cosA * dy) / k};
    }

    // The cover rows [first, end) the picture's rectangle [lowI, highI) x [lowJ, highJ)
    // reaches.
    [[nodiscard]] std::pair<int, int> rows(double lowI, double highI, double lowJ, double highJ,
                                           int coverHeight) const {
        double top = std::numeric_limits<double>::infinity();
        double bottom = -top;
        for (const auto& [i, j] :
             {std::pair{lowI, lowJ}, {highI, lowJ}, {lowI, highJ}, {highI, highJ}}) {
            const double y = originY + k * (i * sinA + j * cosA);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        return {std::max(0, static_cast<int>(std::floor(top))),
                std::min(coverHeight, static_cast<int>(std::ceil(bottom)) + 1)};
    }

    // The pixels [first, end) of a cover row starting at (i0, j0) whose centres lie in the
    // picture's rectangle [lowI, highI) x [lowJ, highJ).
    [[nodiscard]] std::pair<int, int> span(std::pair<double, double> start, double lowI,
                                           double highI, double lowJ, double highJ,
                                           int coverWidth) const {
        double low = 0;
        double high = coverWidth;
        const auto within = [&](double from, double step, double least, double most) {
            if (step > 0) {
                low = std::max(low, (least - from) / step);
                high = std::min(high, (most - from) / step);
            } else if (step < 0) {
                low = std::max(low, (most - from) / step);
                high = std::min(high, (least - from) / step);
            } else if (from < least || from >= most) {
                high = low;
            }
        };
        within(start.first, stepI(), lowI, highI);
        within(start.second, stepJ(), lowJ, highJ);
        const int first = std::max(0, static_cast<int>(std::ceil(low)));
        const int end = std::min(coverWidth, static_cast<int>(std::ceil(high)));
        return {first, std::max(first, end)};
    }
};

// The first pixel from `x` on, before `end`, that is opaque (`opaque`) or not.
template <bool opaque> int nextWhere(const QRgb* line, int x, int end) {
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
            return x + __builtin_ctz(mask) / 4;
        }
    }
#endif
    for (; x < end; ++x) {
        if ((qAlpha(line[x]) == 255) == opaque) {
            return x;
        }
    }
    return end;
}

int32_t toFixed(double value) {
    return static_cast<int32_t>(std::lround(value * 65536));
}

/**
 * The sleeves, their shadows and the backdrop, without the title, into the cleared `cover`.
 * Sleeves go top first, each behind what is there, so a pixel covered once is never worked
 * again. Each cover pixel reads its sleeve where it lands, between the picture's pixels, as a
 * painter drawing the turned sleeve samples it. Inside the face, away from its edge line,
 * that is the art and the ring mixed under the veils; along the face's edge, where face and
 * shadow meet, the face's pixels are worked out one by one and mixed with the shadow's.
 */
void composePile(QImage& cover, const Playlist& playlist, double side, double scale,
                 const ImageSource& images) {
    const std::vector<std::string> paths = pileArtPaths(playlist, side);
    const std::vector<CoverPile::Sleeve> sleeves =
        CoverPile::layout(static_cast<int>(paths.size()), CoverPile::seed(playlist.id));

    // What is drawn behind and over every face of a size is kept for the next render on this
    // thread: the grid renders many piles at one size.
    thread_local SleeveLayer layer;
    thread_local WearRing ring;
    thread_local std::vector<QRgb> faceStore;
    std::vector<QImage> arts(paths.size());
    std::vector<bool> artLoaded(paths.size(), false);
    const int coverWidth = cover.width();
    for (auto sleeve = sleeves.rbegin(); sleeve != sleeves.rend(); ++sleeve) {
        const auto index = static_cast<size_t>(sleeve->index);
        if (index >= paths.size()) {
            continue;
        }
        const double s = sleeve->side * side;
        const int pixels = std::max(1, static_cast<int>(std::lround(s * scale)));
        layer.prepare(pixels);
        if (!artLoaded[index]) {
            artLoaded[index] = true;
            if (images && !paths[index].empty()) {
                arts[index] = images(paths[index], AlbumThumbs::pixelSize(s, scale));
            }
        }
        ring.prepare(pixels, scale);
        SleeveFace face(arts[index], pixels, scale, sleeve->depth, ring.dashes(sleeve->wearPhase),
                        faceStore);

        const double pointsPerPixel = s / pixels;
        const double radians = sleeve->rotation * M_PI / 180;
        Placement place;
        place.cosA = std::cos(radians);
        place.sinA = std::sin(radians);
        place.k = pointsPerPixel * scale;
        place.width = layer.shadow.width();
        place.height = layer.shadow.height();
        const double corner = -s / 2 - layer.margin * pointsPerPixel;
        place.originX =
            scale * (sleeve->centerX * side + corner * place.cosA - corner * place.sinA);
        place.originY =
            scale * (sleeve->centerY * side + corner * place.sinA + corner * place.cosA);

        const int margin = layer.margin;
        const int32_t fixedMargin = margin << 16;
        const int lastWidth = place.width - 1;
        const int lastHeight = place.height - 1;
        const auto* shadow = reinterpret_cast<const QRgb*>(layer.shadow.constBits());
        const auto shadowStride = static_cast<size_t>(layer.shadow.bytesPerLine()) / sizeof(QRgb);
        const uint8_t* shade = layer.alpha.data();
        const auto shadeStride = static_cast<size_t>(place.width);
        // A picture pixel: the face in the middle, the shadows around it.
        const auto picturePixel = [&](int column, int row) {
            const int x = column - margin;
            const int y = row - margin;
            if (x >= 0 && x < pixels && y >= 0 && y < pixels) {
                return face.pixel(x, y);
            }
            return shadow[static_cast<size_t>(row) * shadowStride + static_cast<size_t>(column)];
        };
        // Where a cover pixel samples, half a pixel back from its centre's picture point,
        // `between` may be used: its four picture pixels lie inside the face. One pixel less
        // at each end keeps rounding on the safe side.
        const double innerLow = margin + 0.5;
        const double innerHigh = margin + pixels - 0.5;
        const int32_t stepI = toFixed(place.stepI());
        const int32_t stepJ = toFixed(place.stepJ());
        // Only where the shadows reach, the face included, is anything drawn.
        const auto [firstRow, endRow] = place.rows(
            layer.reachLeft, layer.reachRight, layer.reachTop, layer.reachBottom, cover.height());
        for (int y = firstRow; y < endRow; ++y) {
            const std::pair<double, double> start = place.rowStart(y);
            const auto [first, end] = place.span(start, layer.reachLeft, layer.reachRight,
                                                 layer.reachTop, layer.reachBottom, coverWidth);
            if (first >= end) {
                continue;
            }
            auto [innerFirst, innerEnd] =
                place.span(start, innerLow, innerHigh, innerLow, innerHigh, coverWidth);
            innerFirst = std::max(innerFirst + 1, first);
            innerEnd = std::min(innerEnd - 1, end);
            if (innerFirst >= innerEnd) {
                innerFirst = innerEnd = end;
            }
            auto* line = reinterpret_cast<QRgb*>(cover.scanLine(y));
            const int32_t rowI = toFixed(start.first - 0.5);
            const int32_t rowJ = toFixed(start.second - 0.5);
            const auto edge = [&](int from, int to) {
                int32_t i = rowI + from * stepI;
                int32_t j = rowJ + from * stepJ;
                for (int x = from; x < to; ++x, i += stepI, j += stepJ) {
                    if (qAlpha(line[x]) == 255) {
                        continue;
                    }
                    const int column0 = std::clamp(i >> 16, 0, lastWidth);
                    const int column1 = std::clamp((i >> 16) + 1, 0, lastWidth);
                    const int row0 = std::clamp(j >> 16, 0, lastHeight);
                    const int row1 = std::clamp((j >> 16) + 1, 0, lastHeight);
                    const auto across = static_cast<uint32_t>(i >> 8) & 0xFFU;
                    const auto down = static_cast<uint32_t>(j >> 8) & 0xFFU;
                    if (column1 < margin || column0 >= margin + pixels || row1 < margin ||
                        row0 >= margin + pixels) {
                        // All in the shadows, which are black: only their alpha is mixed, down
                        // first, as `bilinear` does.
                        const uint8_t* upper = shade + static_cast<size_t>(row0) * shadeStride;
                        const uint8_t* lower = shade + static_cast<size_t>(row1) * shadeStride;
                        const uint32_t left =
                            (upper[column0] * (256 - down) + lower[column0] * down) >> 8U;
                        const uint32_t right =
                            (upper[column1] * (256 - down) + lower[column1] * down) >> 8U;
                        const uint32_t alpha = (left * (256 - across) + right * across) >> 8U;
                        if (alpha != 0) {
                            line[x] = behindShade(line[x], alpha);
                        }
                        continue;
                    }
                    line[x] = behind(line[x], bilinear(picturePixel(column0, row0),
                                                       picturePixel(column1, row0),
                                                       picturePixel(column0, row1),
                                                       picturePixel(column1, row1), across, down));
                }
            };
            edge(first, innerFirst);
            // The inner pixels not covered yet, a run at a time: the art is made for what
            // each run reads and no more.
            int x = innerFirst;
            while (true) {
                x = nextWhere<false>(line, x, innerEnd);
                if (x == innerEnd) {
                    break;
                }
                const int runEnd = nextWhere<true>(line, x + 1, innerEnd);
                int32_t u = rowI + x * stepI - fixedMargin;
                int32_t v = rowJ + x * stepJ - fixedMargin;
                const int32_t lastU = u + (runEnd - 1 - x) * stepI;
                const int32_t lastV = v + (runEnd - 1 - x) * stepJ;
                face.prepare(std::min(v, lastV) >> 16, (std::max(v, lastV) >> 16) + 1,
                             std::min(u, lastU) >> 16, (std::max(u, lastU) >> 16) + 1);
                for (; x < runEnd; ++x, u += stepI, v += stepJ) {
                    line[x] = behind(line[x], face.between(u, v));
                }
            }
            edge(innerEnd, end);
        }
    }

    const QRgb backdrop = kBackdrop;
    for (int y = 0; y < cover.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(cover.scanLine(y));
        int x = 0;
#if defined(__SSE2__)
        // Nearly all of a pile is opaque by now: four pixels are passed over at once.
        const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000U));
        for (; x + 3 < coverWidth; x += 4) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(four, opaque), opaque)) == 0xFFFF) {
                continue;
            }
            for (int i = x; i < x + 4; ++i) {
                line[i] = behind(line[i], backdrop);
            }
        }
#endif
        for (; x < coverWidth; ++x) {
            line[x] = behind(line[x], backdrop);
        }
    }
}

void drawPileTitle(QPainter& painter, const Playlist& playlist, double side) {
    if (side >= kTitleMinSide) {
        const CoverTitleLayout title = CoverTitleLayout::make(
            QString::fromStdString(playlist.name), std::string("OXANIUM"), std::string("#FFFFFF"),
            true, side, CoverTitleStyle::standard(), std::string("OxaniumRoman-Medium"));
        title.draw(painter, QPointF(side / 2, side / 2));
    }
}

void appendField(QString& key, const std::optional<std::string>& field) {
    if (!field) {
        key += QStringLiteral("-|");
        return;
    }
    const QString text = QString::fromStdString(*field);
    key += QString::number(text.size()) + QLatin1Char(':') + text + QLatin1Char('|');
}

} // namespace

Kind kind(const Playlist& playlist) noexcept {
    if (playlist.coverBgPath) {
        return Kind::Custom;
    }
    if (playlist.coverPath) {
        return Kind::Stored;
    }
    if (!playlist.trackArtPaths.empty()) {
        return Kind::Pile;
    }
    return Kind::Placeholder;
}

std::vector<std::string> pileArtPaths(const Playlist& playlist, double side) {
    std::vector<std::string> paths = playlist.trackArtPaths;
    if (side < kTitleMinSide && paths.size() > static_cast<size_t>(kSmallPileSleeves)) {
        paths.resize(static_cast<size_t>(kSmallPileSleeves));
    }
    // The library gives at most 16; more could only repeat slots.
    if (paths.size() > static_cast<size_t>(CoverPile::maxSleeves)) {
        paths.resize(static_cast<size_t>(CoverPile::maxSleeves));
    }
    return paths;
}

QImage sharedImage(const std::string& path, int64_t pixels) {
    const ArtworkKey key{QString::fromStdString(path), pixels, false, 0};
    ArtworkCache& cache = ArtworkCache::shared();
    const QString text = key.cacheKey();
    QImage image = cache.find(text);
    if (!image.isNull()) {
        return image;
    }
    image = ArtworkLoader::decode(key.path, static_cast<int>(pixels), false);
    if (!image.isNull()) {
        cache.insert(text, image);
    }
    return image;
}

QImage render(const Playlist& playlist, double side, double scale, const ImageSource& images) {
    const double safeScale = std::isfinite(scale) && scale >= 1 ? scale : 1;
    if (!std::isfinite(side) || side <= 0 || side * safeScale > kMaxDevicePixels) {
        return {};
    }
    const Kind chosen = kind(playlist);
    const int pixels = std::max(1, static_cast<int>(std::ceil(side * safeScale)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (chosen != Kind::Custom && chosen != Kind::Pile) {
        return image;
    }
    if (chosen == Kind::Pile) {
        composePile(image, playlist, side, safeScale, images);
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(safeScale, safeScale);
    if (chosen == Kind::Custom) {
        clipToCover(painter, side);
        renderCustom(painter, playlist, side, safeScale, images);
    } else {
        drawPileTitle(painter, playlist, side);
        cutCorners(painter, side);
    }
    return image;
}

QImage greyCopy(const QImage& image) {
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < copy.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x) {
            const int level = qGray(line[x]);
            line[x] = qRgba(level, level, level, qAlpha(line[x]));
        }
    }
    return copy;
}

QImage crtCopy(const QImage& image) {
    QImage copy = greyCopy(image);
    QPainter painter(&copy);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    for (int y = 0; y < copy.height(); y += 3) {
        painter.fillRect(QRect(0, y, copy.width(), 1), grey(0, 0.3));
    }
    return copy;
}

QString renderKey(const Playlist& playlist, double side, double scale) {
    QString key;
    key += QString::number(side, 'g', 17) + QLatin1Char('@') + QString::number(scale, 'g', 17) +
           QLatin1Char('|');
    const Kind chosen = kind(playlist);
    key += QString::number(static_cast<int>(chosen)) + QLatin1Char('|');
    appendField(key, playlist.name);
    if (chosen == Kind::Custom) {
        appendField(key, playlist.coverBgPath);
        appendField(key, playlist.coverFont);
        appendField(key, playlist.coverFontColor);
        key += playlist.coverShadow ? QStringLiteral("s|") : QStringLiteral("n|");
        const CoverTitleStyle& style = playlist.titleStyle;
        for (const double value : {style.widthPct, style.lineHeight, style.posX, style.posY}) {
            key += QString::number(value, 'g', 17) + QLatin1Char('|');
        }
        key += QString::number(static_cast<int>(style.align)) + QLatin1Char('|');
    } else if (chosen == Kind::Pile) {
        appendField(key, playlist.id);
        for (const std::string& path : pileArtPaths(playlist, side)) {
            appendField(key, path);
        }
    }
    return key;
}

} // namespace vorrata::PlaylistCover
