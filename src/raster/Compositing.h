#pragma once

#include "raster/Pixels.h"

#include <algorithm>
#include <cstdint>

/*
 * How the pile's layers meet, on premultiplied pixels: drawing behind what is already there
 * (the pile is drawn top first, so a covered pixel is never worked again), and veils of white
 * or black folded into one multiply and add per channel. Two channels share one 32-bit word
 * wherever the sums leave room, so the loops run at a word a pixel. Pure; any thread.
 */
namespace vorrata::Compositing {

/** `x` scaled by `a` / 255, rounded, each channel on its own. */
[[nodiscard]] inline uint32_t byteMul(uint32_t x, uint32_t a) noexcept {
    uint32_t redBlue = (x & 0x00FF00FFU) * a;
    redBlue = ((redBlue + ((redBlue >> 8U) & 0x00FF00FFU) + 0x00800080U) >> 8U) & 0x00FF00FFU;
    uint32_t alphaGreen = ((x >> 8U) & 0x00FF00FFU) * a;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8U) & 0x00FF00FFU) + 0x00800080U) & 0xFF00FF00U;
    return redBlue | alphaGreen;
}

/** `under` seen through what is already at `pixel`. */
[[nodiscard]] inline Argb behind(Argb pixel, Argb under) noexcept {
    const uint32_t clear = 255U - alphaOf(pixel);
    if (clear == 0) {
        return pixel;
    }
    return clear == 255 ? under : pixel + byteMul(under, clear);
}

/** Black of `alpha` seen through what is already at `pixel`. */
[[nodiscard]] inline Argb behindShade(Argb pixel, uint32_t alpha) noexcept {
    const uint32_t seen = alpha * (255U - alphaOf(pixel));
    return pixel + (((seen + (seen >> 8U) + 0x80U) >> 8U) << 24U);
}

/** `art` over the opaque `backdrop`, each channel's share of it divided out and rounded. */
[[nodiscard]] inline Argb overOpaque(Argb art, Argb backdrop) noexcept {
    const uint32_t clear = 255U - alphaOf(art);
    if (clear == 0) {
        return art;
    }
    return argb(255, redOf(art) + (redOf(backdrop) * clear + 127) / 255,
                greenOf(art) + (greenOf(backdrop) * clear + 127) / 255,
                blueOf(art) + (blueOf(backdrop) * clear + 127) / 255);
}

/** A layer over an opaque pixel as what it does to each colour channel c: c -> add + c * keep. */
struct Tint {
    float add = 0;
    float keep = 1;

    /** A veil of grey `level` (0 to 255) at `alpha`. */
    [[nodiscard]] static Tint veil(double level, double alpha) noexcept {
        return {static_cast<float>(level * alpha), static_cast<float>(1 - alpha)};
    }
    /** This layer, then `over` on top of it. */
    [[nodiscard]] Tint then(Tint over) const noexcept {
        return {over.add + add * over.keep, keep * over.keep};
    }
};

/** A tint in 8.8 fixed point, for the per-pixel loops. */
struct FixedTint {
    uint32_t add = 0;
    uint32_t keep = 256;

    /**
     * The tint rounded. A white channel stays at most white: the two rounded parts are held to
     * 255 together, so a channel never carries into the next and two of them work side by side.
     */
    [[nodiscard]] static FixedTint of(Tint tint) noexcept {
        const auto keep =
            static_cast<uint32_t>(std::clamp(tint.keep * 256.0F + 0.5F, 0.0F, 256.0F));
        const auto add = static_cast<uint32_t>(
            std::clamp(tint.add * 256.0F + 0.5F, 0.0F, static_cast<float>(65280 - 255 * keep)));
        return {add, keep};
    }
    /** The tint over an opaque pixel. */
    [[nodiscard]] Argb apply(Argb base) const noexcept {
        const uint32_t redBlue =
            (((base & 0x00FF00FFU) * keep + (add | (add << 16U)) + 0x00800080U) >> 8U) &
            0x00FF00FFU;
        const uint32_t green =
            (((base & 0x0000FF00U) * keep + (add << 8U) + 0x8000U) >> 8U) & 0x0000FF00U;
        return 0xFF000000U | redBlue | green;
    }
};

/**
 * The first pixel of `line` from `x` on, before `end`, that is opaque (`opaque`) or is not;
 * `end` when there is none. Four pixels a step where the machine has the vectors for it.
 */
template <bool opaque> [[nodiscard]] int nextWhere(const Argb* line, int x, int end) noexcept;
/** nextWhere one pixel at a time, as the machines without the vectors do. */
template <bool opaque> [[nodiscard]] int nextWhereScalar(const Argb* line, int x, int end) noexcept;

/** `under` drawn behind the `count` pixels of `line`, opaque runs passed over four at a time. */
void fillBehind(Argb* line, int count, Argb under) noexcept;
/** fillBehind one pixel at a time. */
void fillBehindScalar(Argb* line, int count, Argb under) noexcept;

} // namespace vorrata::Compositing
