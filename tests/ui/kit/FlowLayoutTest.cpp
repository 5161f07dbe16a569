/*
 * Checks a layout that sets items side by side and wraps them into lines. measure gives the total
 * size and place the corner of each item, and both must break lines at the same points.
 */
#include "ui/kit/FlowLayout.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorrata {
namespace {

constexpr double kSpacing = 6;

TEST(FlowLayout, WrapsWhenTheNextItemWouldPassTheWidth) {
    // Two items take 40 + 6 + 40 = 86 of the 100; a third would need 132 and wraps. The height is
    // 20 + 6 + 20 = 46, and the third item sits at 5 + 26 = 31.
    const std::vector<KitSize> items{{40, 20}, {40, 20}, {40, 20}};
    EXPECT_EQ(FlowLayout::measure(items, 100, kSpacing, kSpacing), (KitSize{86, 46}));
    const std::vector<KitPoint> expected{{10, 5}, {56, 5}, {10, 31}};
    EXPECT_EQ(FlowLayout::place(items, {10, 5}, 100, kSpacing, kSpacing), expected);
}

TEST(FlowLayout, MeasuresTheCasesAtTheEdges) {
    static const struct {
        const char* what;
        std::vector<KitSize> items;
        std::optional<double> proposed;
        KitSize size;
    } rows[] = {
        {"no items", {}, 100, {0, 0}},
        {"no items, open width", {}, std::nullopt, {0, 0}},
        {"open width: one line", {{40, 20}, {50, 30}, {60, 10}}, std::nullopt, {162, 30}},
        {"infinite width: one line",
         {{40, 20}, {50, 30}},
         std::numeric_limits<double>::infinity(),
         {96, 30}},
        {"too wide for the width: own line, width clamped", {{150, 20}}, 100, {100, 20}},
        {"wide item after a small one", {{30, 10}, {150, 20}}, 100, {100, 36}},
        {"lines top-aligned, tallest counts", {{40, 10}, {40, 24}, {40, 8}}, 100, {86, 38}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(FlowLayout::measure(row.items, row.proposed, kSpacing, kSpacing), row.size);
    }
}

TEST(FlowLayout, AnItemWiderThanTheBoundsStartsItsOwnLineAtTheLeft) {
    // The wide item starts at 10 + 6 = 16 and the next at 16 + 20 + 6 = 42: it overflows its line
    // instead of being shrunk or dropped.
    const std::vector<KitSize> items{{30, 10}, {150, 20}, {30, 10}};
    const std::vector<KitPoint> expected{{0, 0}, {0, 16}, {0, 42}};
    EXPECT_EQ(FlowLayout::place(items, {0, 0}, 100, kSpacing, kSpacing), expected);
}

} // namespace
} // namespace vorrata
