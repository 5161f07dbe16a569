/*
 * Checks the fixed sizes that menu geometry is summed from: 6 of padding at each end, 28 for an
 * action or submenu row and 9 for a separator.
 */
#include "ui/kit/MenuMetrics.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorrata {
namespace {

using Kind = MenuEntryKind;

TEST(MenuMetrics, SubmenuOpensLevelWithItsRowOverlappingTheParent) {
    const std::vector<Kind> entries{Kind::Separator, Kind::Action, Kind::Submenu, Kind::Action};
    // Each y is the top padding plus the lines above: row 2 gives 6 + 9 + 28 = 43. An index past
    // the end stops after the last line, at 99.
    static constexpr struct {
        size_t index;
        double y;
    } rows[] = {{0, 6}, {1, 15}, {2, 43}, {3, 71}, {4, 99}, {99, 99}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(MenuMetrics::submenuOffset(entries, row.index), (KitPoint{224, row.y}));
    }
}

TEST(MenuMetrics, PanelHeightIsItsLinesAndPadding) {
    EXPECT_EQ(MenuMetrics::panelHeight(std::vector<Kind>{}), 12);
    EXPECT_EQ(MenuMetrics::panelHeight(
                  std::vector<Kind>{Kind::Action, Kind::Separator, Kind::Submenu, Kind::Action}),
              6 + 28 + 9 + 28 + 28 + 6);
}

} // namespace
} // namespace vorrata
