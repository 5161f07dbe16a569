/*
 * Computes the frame's rectangle from a row position, preferring a finite walk position over the
 * resting index.
 */
#include "ui/browse/FrameGeometry.h"

#include <cmath>

namespace vorrata::FrameGeometry {

std::optional<FrameRect> rect(std::optional<double> walkPosition,
                              std::optional<int64_t> restingIndex, double lift, double rowHeight,
                              double containerWidth) {
    std::optional<double> position;
    if (walkPosition && std::isfinite(*walkPosition)) {
        position = *walkPosition;
    } else if (restingIndex) {
        position = static_cast<double>(*restingIndex);
    }
    if (!position) {
        return std::nullopt;
    }
    // With lift 0.5, index 3, rows of 40 and width 300, raise is 1 and the result is (-1, 119,
    // 302, 42).
    const double raise = std::isfinite(lift) ? 2 * lift : 0;
    return FrameRect{-raise, *position * rowHeight - raise, containerWidth + 2 * raise,
                     rowHeight + 2 * raise};
}

} // namespace vorrata::FrameGeometry
