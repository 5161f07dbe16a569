#pragma once

#include "raster/Compositing.h"
#include "raster/Pixels.h"
#include "raster/Sampling.h"
#include "raster/WearRing.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorrata {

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
    /**
     * `art` (null for none) lasts as long as the face; `store` holds the made pixels, and what
     * is not made yet is never read, so it is not cleared.
     */
    SleeveFace(ArgbView art, int pixels, double scale, double depth, WearRing::Dashes wear,
               std::vector<Argb>& store);

    /** The face pixel (x, y) as it is before the sleeve turns. */
    [[nodiscard]] Argb pixel(int x, int y) {
        cover(y, x, x);
        return mFace[static_cast<size_t>(y) * static_cast<size_t>(mPixels) +
                     static_cast<size_t>(x)];
    }

    /**
     * The face at a point between pixel centres (16.16 fixed point, pixel (0, 0)'s centre at
     * the origin) whose four neighbouring pixels are made: mixed from those pixels, as a
     * painter samples a turned picture.
     */
    [[nodiscard]] [[gnu::always_inline]] Argb between(int32_t u, int32_t v) const {
        const int x = u >> 16;
        const int y = v >> 16;
        const auto wx = static_cast<uint32_t>(u >> 8) & 0xFFU;
        const auto wy = static_cast<uint32_t>(v >> 8) & 0xFFU;
        const Argb* upper =
            mFace + static_cast<size_t>(y) * static_cast<size_t>(mPixels) + static_cast<size_t>(x);
        return Sampling::bilinearAdjacent(upper, upper + mPixels, wx, wy);
    }

    /** Makes the face ready for `between` on rows first to last, columns left to right. */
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
    [[gnu::always_inline]] void cover(int y, int left, int right) {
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

    [[gnu::noinline]] void make(int y, int left, int right);
    void sampleArt(size_t row, int left, int right, Argb* out) const;
    void plain(Argb* out, int y, int from, int to) const;
    [[nodiscard]] static Compositing::Tint ringTint(uint8_t ring);
    [[nodiscard]] Argb veiled(Argb art, int diagonal, uint8_t ring, float coverX,
                              float coverY) const;
    [[nodiscard]] Compositing::FixedTint plainAt(int diagonal) const;
    [[nodiscard]] Argb withRing(Argb art, int diagonal, uint32_t ring) const;
    [[nodiscard]] [[gnu::noinline]] Argb veiledExactly(Argb art, int diagonal, uint8_t ring,
                                                       float coverX, float coverY) const;

    int mPixels;
    WearRing::Dashes mWear;
    ArgbView mArt;
    Sampling::Taps mAcross;
    Sampling::Taps mDown;
    Argb* mFace = nullptr;
    struct Run {
        int left;
        int right;
    };
    std::vector<Run> mMade; // per row of the face, the columns made so far
    std::vector<Compositing::Tint> mSheen;
    std::array<uint32_t, 256> mRingKeep; // 8.8 fixed point
    std::array<uint32_t, 256> mRingAdd;  // the ring's white after the shade, 8.8 fixed point
    Compositing::Tint mShade;
    // Per diagonal, the sheen and the shade (a FixedTint) as four 16-bit lanes in a pixel's
    // order.
    std::vector<uint64_t> mPlainKeep;
    std::vector<uint64_t> mPlainAdd;
    std::vector<float> mEdgeCover;
    int mEdgeBand = 0; // rows and columns from each side the edge line reaches
};

} // namespace vorrata
