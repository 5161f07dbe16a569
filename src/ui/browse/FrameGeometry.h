#pragma once

#include <cstdint>
#include <optional>

namespace vorrata {

/** A rectangle in points, relative to the top-left corner of a list's row container. */
struct FrameRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

namespace FrameGeometry {

/**
 * Where the now-playing frame stands over a list of rows `rowHeight` tall in a container
 * `containerWidth` wide: at `walkPosition` rows from the top while a walk runs, else on row
 * `restingIndex`; raised by `lift` (0 ... 1), which grows it by 2 x lift points on every
 * side. Nothing when there is no position (a position that is not finite counts as none).
 * Pure; any thread.
 */
[[nodiscard]] std::optional<FrameRect> rect(std::optional<double> walkPosition,
                                            std::optional<int64_t> restingIndex, double lift,
                                            double rowHeight, double containerWidth);

} // namespace FrameGeometry
} // namespace vorrata
