/*
 * Computes a grid's column count first and then stretches the items so that the columns and their
 * gaps fill the width.
 */
#include "ui/kit/VRGridMetrics.h"

#include <cmath>
#include <limits>

namespace vorrata::VRGridMetrics {

int columnCount(double width, double minItemWidth, double spacing) noexcept {
    // The comparisons are negated so that a NaN, which fails every comparison, also ends here.
    if (!(width > 0) || !(minItemWidth > 0) || !(minItemWidth + spacing > 0)) {
        return 1;
    }
    const double n = std::trunc((width + spacing) / (minItemWidth + spacing));
    if (std::isnan(n) || n < 1) {
        return 1;
    }
    constexpr int kMost = std::numeric_limits<int>::max();
    if (n >= static_cast<double>(kMost)) {
        return kMost;
    }
    return static_cast<int>(n);
}

std::pair<double, int> layout(double width, double minItemWidth, double spacing) noexcept {
    const int columns = columnCount(width, minItemWidth, spacing);
    // Width 500, minimum 150 and spacing 10 give 510 / 160, so 3 columns of (500 - 20) / 3 = 160.
    const double item = (width - (columns - 1) * spacing) / columns;
    return {item, columns};
}

} // namespace vorrata::VRGridMetrics
