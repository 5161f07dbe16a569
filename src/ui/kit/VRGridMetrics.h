#pragma once

#include <utility>

namespace vorrata {

/**
 * How many columns of a minimum item width fit a width, and the item width that fills it.
 * Pure; any thread.
 */
namespace VRGridMetrics {

/**
 * ⌊(width + spacing) / (minItemWidth + spacing)⌋, at least 1. A width or minimum that is not
 * positive (or not a number) gives 1; so do a spacing so negative that the divisor is not
 * positive, and a quotient that is not a number. A quotient beyond an int (a huge or infinite
 * width) gives INT_MAX, so the conversion is always defined.
 */
[[nodiscard]] int columnCount(double width, double minItemWidth, double spacing) noexcept;

/**
 * (item width, columns): the columns of columnCount and the width that makes them fill
 * `width` with `spacing` between them. A width that is not positive gives (width, 1).
 */
[[nodiscard]] std::pair<double, int> layout(double width, double minItemWidth,
                                            double spacing) noexcept;

} // namespace VRGridMetrics
} // namespace vorrata
