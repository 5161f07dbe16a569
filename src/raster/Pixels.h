#pragma once

#include <cstddef>
#include <cstdint>

/*
 * The pixels the software renderer reads and writes: 32-bit premultiplied ARGB words
 * (0xAARRGGBB in the machine's word order), rows `stride` words apart. The views own nothing;
 * whoever holds the picture keeps it alive while the renderer works on it.
 */
namespace vorrata {

/** A premultiplied ARGB pixel. */
using Argb = uint32_t;

[[nodiscard]] constexpr uint32_t alphaOf(Argb pixel) noexcept { return pixel >> 24U; }
[[nodiscard]] constexpr uint32_t redOf(Argb pixel) noexcept { return (pixel >> 16U) & 0xFFU; }
[[nodiscard]] constexpr uint32_t greenOf(Argb pixel) noexcept { return (pixel >> 8U) & 0xFFU; }
[[nodiscard]] constexpr uint32_t blueOf(Argb pixel) noexcept { return pixel & 0xFFU; }
[[nodiscard]] constexpr Argb argb(uint32_t alpha, uint32_t red, uint32_t green,
                                  uint32_t blue) noexcept {
    return (alpha & 0xFFU) << 24U | (red & 0xFFU) << 16U | (green & 0xFFU) << 8U | (blue & 0xFFU);
}

/** Pixels to read. `opaque` promises every alpha is 255, so nothing shows through. */
struct ArgbView {
    const Argb* bits = nullptr;
    int width = 0;
    int height = 0;
    size_t stride = 0; // words from one row to the next
    bool opaque = false;

    [[nodiscard]] bool isNull() const noexcept { return bits == nullptr || width <= 0 || height <= 0; }
    [[nodiscard]] const Argb* line(int y) const noexcept {
        return bits + static_cast<size_t>(y) * stride;
    }
};

/** Pixels to draw into. */
struct ArgbCanvas {
    Argb* bits = nullptr;
    int width = 0;
    int height = 0;
    size_t stride = 0; // words from one row to the next

    [[nodiscard]] Argb* line(int y) const noexcept { return bits + static_cast<size_t>(y) * stride; }
};

} // namespace vorrata
