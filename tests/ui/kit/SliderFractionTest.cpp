/*
 * Checks the two conversions behind a slider: a value to the fill shown, and a pointer position to
 * a fraction of the width. Both stay within 0 to 1 and give 0 for input that has no usable answer.
 */
#include "ui/kit/SliderFraction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorrata {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SliderFraction, ShownFillClampsAndTreatsNonFiniteAsEmpty) {
    static constexpr struct {
        double value;
        double shown;
    } rows[] = {{-0.3, 0}, {0, 0},    {0.25, 0.25}, {1, 1},
                {1.7, 1},  {kNaN, 0}, {kInf, 0},    {-kInf, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        // Exact comparison works because 0, 0.25 and 1 have exact binary forms. Positive infinity
        // gives 0, not 1, so it is not simply clamped.
        EXPECT_EQ(SliderFraction::shown(row.value), row.shown);
    }
}

TEST(SliderFraction, PointerPinsAtTheEndsAndAZeroWidthReportsZero) {
    static constexpr struct {
        double x;
        double width;
        double fraction;
    } rows[] = {
        {50, 200, 0.25}, {-40, 200, 0}, {9000, 200, 1}, {200, 200, 1}, {0, 0, 0},
        {35, 0, 0},      {-35, 0, 0},   {kNaN, 200, 0}, {10, kInf, 0}, {10, -200, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.x << " of " << row.width);
        EXPECT_EQ(SliderFraction::atPointer(row.x, row.width), row.fraction);
    }
}

} // namespace
} // namespace vorrata
