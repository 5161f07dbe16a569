#pragma once

#include "raster/Pixels.h"

#include <cstdint>
#include <vector>

namespace vorrata {

/**
 * What is drawn behind a sleeve's face: both of its shadows in one black layer with room for
 * the face in the middle. Every sleeve of a pile after the single one has the same side, so
 * the layer is made once a size. A blurred square is the product of its blurred edges, so
 * each shadow is two profiles rather than a blurred picture. Pure; any thread, one layer a
 * thread.
 */
struct SleeveShadow {
    int pixels = -1;
    int margin = 0;             // clear pixels left, right and above the face
    int width = 0;              // the layer's, face and margins included
    int height = 0;
    std::vector<Argb> shadow;   // premultiplied black, face area included, rows of width
    std::vector<uint8_t> alpha; // the same as one byte a pixel
    // Where a pixel centre must lie for a sample there to read any shadow: outside, all four
    // layer pixels it mixes are clear.
    double reachLeft = 0;
    double reachRight = 0;
    double reachTop = 0;
    double reachBottom = 0;

    /** Makes the layer for a face of `facePixels`, unless it is made already. */
    void prepare(int facePixels);

    [[nodiscard]] ArgbView view() const noexcept {
        return {shadow.data(), width, height, static_cast<size_t>(width), false};
    }
};

} // namespace vorrata
