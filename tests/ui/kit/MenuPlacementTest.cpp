#include "ui/kit/MenuPlacement.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace vorrata
