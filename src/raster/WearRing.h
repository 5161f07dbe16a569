#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorrata {

/**
 * The worn ring on a sleeve's face: a dashed circle inset by 0.035 s, stroked from three
 * o'clock clockwise, its dashes measured along a circle of 0.93 s, softened a little. Its
 * coverage is worked out rather than stroked and blurred: across the line it is the band seen
 * through the pixel and the blur's spread, along it the dash pattern through the same spread.
 * Everything but where the pattern starts is the same for every sleeve of a size, so that is
 * made once. Pure; any thread, one ring a thread.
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

    /** Makes the ring for a face of `facePixels` at `screenScale`, unless it is made already. */
    void prepare(int facePixels, double screenScale);

    /**
     * One sleeve's ring, its pattern starting `phase` of the way in. Its coverage is worked
     * out only for the pixels the cover shows.
     */
    struct Dashes {
        const WearRing* ring = nullptr;
        uint32_t shift = 0; // pattern steps, 256 a step
        uint32_t turn = 0;  // pattern steps in one round, 256 a step
        uint32_t last = 0;

        /** The coverage, 0 to 255, at face pixel y * pixels + x. */
        [[nodiscard]] uint32_t at(size_t offset) const noexcept {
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

    [[nodiscard]] Dashes dashes(double phase) const noexcept;
};

} // namespace vorrata
