/*
 * Breaks a row of items into lines, once to measure them and once to place them. Both walks keep a
 * running x, y and line height and must break lines by the same test, or the measured size would
 * not match the placed items.
 */
#include "ui/kit/FlowLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorrata::FlowLayout {

KitSize measure(std::span<const KitSize> items, std::optional<double> proposedWidth, double spacing,
                double lineSpacing) {
    const double maxWidth = proposedWidth.value_or(std::numeric_limits<double>::infinity());
    double x = 0;
    double y = 0;
    double lineHeight = 0;
    double widest = 0;
    for (const KitSize& item : items) {
        // With widths of 40, spacing 10 and a limit of 100, the second item ends at 90 and fits;
        // the third would end at 140 and wraps, giving a widest line of 90.
        if (x > 0 && x + item.width > maxWidth) {
            widest = std::max(widest, x - spacing);
            y += lineHeight + lineSpacing;
            x = 0;
            lineHeight = 0;
        }
        x += item.width + spacing;
        lineHeight = std::max(lineHeight, item.height);
    }
    // The last line has not been closed by a wrap, so it is counted here, less the spacing after
    // its last item.
    const double used = std::max(widest, x - spacing);
    double width = used;
    if (proposedWidth && std::isfinite(*proposedWidth)) {
        width = std::min(used, *proposedWidth);
    }
    // A negative proposed width would otherwise come through as a negative size.
    return {std::max(width, 0.0), y + lineHeight};
}

std::vector<KitPoint> place(std::span<const KitSize> items, KitPoint origin, double width,
                            double spacing, double lineSpacing) {
    std::vector<KitPoint> points;
    points.reserve(items.size());
    double x = 0;
    double y = 0;
    double lineHeight = 0;
    for (const KitSize& item : items) {
        if (x > 0 && x + item.width > width) {
            y += lineHeight + lineSpacing;
            x = 0;
            lineHeight = 0;
        }
        points.push_back({origin.x + x, origin.y + y});
        x += item.width + spacing;
        lineHeight = std::max(lineHeight, item.height);
    }
    return points;
}

} // namespace vorrata::FlowLayout
