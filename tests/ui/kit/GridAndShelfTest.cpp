/*
 * Checks two pieces of layout arithmetic through static functions, with no view or window. The
 * grid table feeds a width, a minimum item width and a spacing to columnCount and layout, which
 * must agree on the columns. The shelf table feeds wheel deltas and a scroll position to
 * shouldRedirect and expects a yes or no. Both tables mix ordinary values with edges such as NaN
 * and exact limits.
 */
#include "ui/kit/ShelfWheel.h"
#include "ui/kit/VRGridMetrics.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace vorrata {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Spacing lies only between items, so n columns need n * minItem + (n - 1) * spacing. At 980 five
// fit exactly: 5 * 180 + 4 * 20. At 979 four remain and share the rest: (979 - 3 * 20) / 4 =
// 229.75. The count stays within 1 and INT_MAX.
TEST(VRGridMetrics, ColumnsAndItemWidth) {
    static const struct {
        double width, minItem, spacing;
        int columns;
        double item;
    } rows[] = {
        {1000, 180, 20, 5, 184},
        {100, 180, 20, 1, 100},
        {0, 180, 20, 1, 0},
        {-50, 180, 20, 1, -50},
        {1000, -180, 20, 1, 1000},
        {1000, 0, 20, 1, 1000},
        {980, 180, 20, 5, 180},
        {979, 180, 20, 4, 229.75},
        // Outside the callers' domain, but defined: no NaN or overflowing conversion.
        {kNaN, 180, 20, 1, kNaN},
        {1000, kNaN, 20, 1, 1000},
        {1000, 180, -180, 1, 1000},
        {1000, 180, -500, 1, 1000},
        {1e300, 180, 20, INT_MAX, (1e300 - (INT_MAX - 1.0) * 20) / INT_MAX},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << " " << row.minItem << " " << row.spacing);
        EXPECT_EQ(VRGridMetrics::columnCount(row.width, row.minItem, row.spacing), row.columns);
        const auto [item, columns] = VRGridMetrics::layout(row.width, row.minItem, row.spacing);
        EXPECT_EQ(columns, row.columns);
        // NaN equals nothing, itself included, so that row needs its own check.
        if (std::isnan(row.item)) {
            EXPECT_TRUE(std::isnan(item));
        } else {
            EXPECT_DOUBLE_EQ(item, row.item);
        }
    }
    EXPECT_EQ(VRGridMetrics::columnCount(kInf, 180, 20), INT_MAX);
}

// Negative dy moves forward, positive dy back. The vertical delta must exceed the horizontal in
// size, so 3 against 3 stays put. Room means more than half a point left in that direction: with a
// maximum of 500, offset 499.4 still redirects forward and 499.5 does not.
TEST(ShelfWheel, RedirectsOnlyAClassicMainlyVerticalWheelWithRoom) {
    static const struct {
        const char* what;
        bool phased;
        double dy, dx, offset, maxOffset;
        bool redirect;
    } rows[] = {
        {"forward from the start", false, -3, 0, 0, 500, true},
        {"back from the middle", false, 3, 1, 200, 500, true},
        {"trackpad", true, -3, 0, 0, 500, false},
        {"purely horizontal", false, 0, 3, 100, 500, false},
        {"diagonal", false, 3, 3, 100, 500, false},
        {"diagonal, other signs", false, -3, 3, 100, 500, false},
        {"content fits", false, -3, 0, 0, 0.5, false},
        {"back at the start", false, 3, 0, 0.5, 500, false},
        {"forward at the end", false, -3, 0, 499.5, 500, false},
        {"forward just inside the end", false, -3, 0, 499.4, 500, true},
        {"back just past the start", false, 3, 0, 0.6, 500, true},
        {"no movement", false, 0, 0, 100, 500, false},
        {"not a number", false, kNaN, 0, 100, 500, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ShelfWheel::shouldRedirect(row.phased, row.dy, row.dx, row.offset, row.maxOffset),
                  row.redirect);
    }
}

} // namespace
} // namespace vorrata
