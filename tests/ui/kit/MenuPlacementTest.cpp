#include "ui/kit/MenuPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorrata {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(MenuPlacement, KeepsThePanelInsideTheWindowButNeverPastTopOrLeft) {
    const KitSize window{1000, 700};
    static const struct {
        const char* what;
        KitPoint anchor;
        KitSize panel;
        KitPoint origin;
    } rows[] = {
        {"room everywhere", {100, 120}, {230, 200}, {100, 120}},
        {"near the right edge: flush right", {900, 100}, {230, 200}, {770, 100}},
        {"near the bottom: bottom on the edge", {100, 650}, {230, 200}, {100, 500}},
        {"corner", {990, 690}, {230, 200}, {770, 500}},
        {"taller than the window: at the top", {100, 300}, {230, 900}, {100, 0}},
        {"wider than the window: at the left", {400, 10}, {1200, 200}, {0, 10}},
        {"anchor left of and above the window", {-50, -20}, {230, 200}, {0, 0}},
        {"not measured yet", {990, 690}, {0, 0}, {990, 690}},
        {"anchor not a number", {kNaN, kNaN}, {230, 200}, {0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const KitPoint origin = MenuPlacement::panelOrigin(row.anchor, row.panel, window);
        EXPECT_EQ(origin.x, row.origin.x);
        EXPECT_EQ(origin.y, row.origin.y);
    }
}

// Each submenu is kept inside the window: to the right where there is room, else mirrored to
// the left, else moved in and off its own row; up where it would run past the bottom.
TEST(MenuPlacement, PutsEverySubmenuInsideTheWindow) {
    const KitSize window{1000, 700};
    const KitSize mini{320, 300};
    static const struct {
        const char* what;
        KitSize container;
        KitPoint parent;
        double rowY;
        KitSize submenu;
        bool preferLeft;
        MenuPlacement::SubmenuPlace place;
    } rows[] = {
        {"room to the right", window, {100, 100}, 34, {230, 200}, false, {{224, 34}, false}},
        {"just fits to the right", window, {546, 100}, 34, {230, 200}, false, {{224, 34}, false}},
        {"near the right edge: to the left", window, {547, 100}, 34, {230, 200}, false,
         {{-224, 34}, true}},
        {"flush right: to the left", window, {770, 100}, 34, {230, 200}, false,
         {{-224, 34}, true}},
        {"a left-opened parent's submenu keeps to the left", window, {500, 100}, 34, {230, 200},
         true, {{-224, 34}, true}},
        {"to the left but no room there: to the right", window, {100, 100}, 34, {230, 200}, true,
         {{224, 34}, false}},
        {"near the bottom: moved up to end on the edge", window, {100, 500}, 146, {230, 200},
         false, {{224, 0}, false}},
        {"bottom right corner: left and up", window, {770, 500}, 146, {230, 300}, false,
         {{-224, -100}, true}},
        {"taller than the window: at the top", window, {100, 300}, 34, {230, 900}, false,
         {{224, -300}, false}},
        {"neither side has room: the roomier side, moved in, below its row", mini, {90, 20},
         34, {230, 200}, false, {{-90, 62}, true}},
        {"neither side, more room on the right: below its row", mini, {0, 20}, 34, {230, 200},
         true, {{90, 62}, false}},
        {"neither side, no room below the row: above it", mini, {90, 40}, 202, {230, 200},
         false, {{-90, 2}, true}},
        {"neither side, a row at the bottom edge: above it", mini, {90, 0}, 272, {230, 200},
         false, {{-90, 72}, true}},
        {"neither side, the row's top at the top edge: below it", mini, {90, 0}, 0, {230, 200},
         false, {{-90, 28}, true}},
        {"a top panel at the window's top edge", window, {300, 0}, 6, {230, 100}, false,
         {{224, 6}, false}},
        {"not measured yet", window, {100, 100}, 34, {0, 0}, false, {{224, 34}, false}},
        {"parent not a number", window, {kNaN, kNaN}, 34, {230, 200}, false,
         {{224, 34}, false}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const MenuPlacement::SubmenuPlace place = MenuPlacement::submenuPlace(
            row.parent, 230, {224, row.rowY}, row.submenu, row.container, row.preferLeft);
        EXPECT_EQ(place.offset.x, row.place.offset.x);
        EXPECT_EQ(place.offset.y, row.place.offset.y);
        EXPECT_EQ(place.opensLeft, row.place.opensLeft);
        // Whatever the case, the panel lies inside the window where it fits at all.
        const double parentX = std::isfinite(row.parent.x) ? row.parent.x : 0;
        const double parentY = std::isfinite(row.parent.y) ? row.parent.y : 0;
        const double x = parentX + place.offset.x;
        const double y = parentY + place.offset.y;
        EXPECT_GE(x, 0);
        EXPECT_LE(x + row.submenu.width, row.container.width);
        EXPECT_GE(y, 0);
        if (row.submenu.height <= row.container.height) {
            EXPECT_LE(y + row.submenu.height, row.container.height);
        }
        // And never over its own row, where the pointer that opened it is, but for the
        // 6-point overlap of the parent's edge beside it.
        const double rowTop = parentY + row.rowY;
        EXPECT_TRUE(place.offset.x >= 224 || place.offset.x + row.submenu.width <= 6 ||
                    y >= rowTop + 28 || y + row.submenu.height <= rowTop)
            << "the submenu covers its row";
    }
}

// Where neither side has room and neither does above or below the row, the submenu still
// leaves its row uncovered: it takes the roomier of the two and runs past that edge.
TEST(MenuPlacement, ASubmenuTooTallForEitherSideOfItsRowStillLeavesTheRowUncovered) {
    const KitSize mini{320, 300};
    static const struct {
        const char* what;
        double rowY;
        double y; // the submenu's top in the window
    } rows[] = {
        {"more room below", 100, 128},
        {"more room above", 200, -200},
        {"as much either way: below", 136, 164},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const MenuPlacement::SubmenuPlace place =
            MenuPlacement::submenuPlace({90, 0}, 230, {224, row.rowY}, {230, 400}, mini, false);
        EXPECT_EQ(place.offset.y, row.y);
        EXPECT_EQ(place.offset.x, -90);
    }
}

} // namespace
} // namespace vorrata
