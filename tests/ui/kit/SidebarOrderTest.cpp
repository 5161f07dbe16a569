/*
 * Tables for arranging ids by a stored order and for moving one id to a drop position. Stored ids
 * that are not in the input are left out. Input ids that are not stored keep their input order,
 * pinned ones above the stored ones and the others below.
 */
#include "ui/kit/SidebarOrder.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

using Ids = std::vector<std::string>;

TEST(SidebarOrder, OrderedByTheStoredOrderWithNewIdsPinnedOrLast) {
    static const struct {
        const char* what;
        Ids ids;
        Ids saved;
        Ids result;
    } rows[] = {
        {"stored order, pinned new on top",
         {"a", "auto_favorites", "b", "c"},
         {"c", "x", "a"},
         {"auto_favorites", "c", "a", "b"}},
        {"nothing stored", {"b", "auto_x", "a", "auto_y"}, {}, {"auto_x", "auto_y", "b", "a"}},
        {"a stored auto id keeps its place",
         {"a", "auto_f", "b"},
         {"a", "auto_f"},
         {"a", "auto_f", "b"}},
        {"an id stored twice counts last", {"a", "b", "c"}, {"a", "b", "a"}, {"b", "a", "c"}},
        {"duplicate input ids keep their order", {"b", "a", "b"}, {"b"}, {"b", "b", "a"}},
        {"empty", {}, {"a"}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(PlaylistSidebarOrder::ordered(row.ids, row.saved), row.result);
    }
}

TEST(SidebarOrder, APinTestOfTheCallersOwn) {
    // The caller's test replaces the usual one, so "auto_a" is an ordinary new id here and goes
    // below the stored "x".
    const auto pinned = [](const std::string& id) { return id == "new"; };
    EXPECT_EQ(SidebarOrder::ordered({"x", "new", "auto_a"}, {"x"}, pinned),
              (Ids{"new", "x", "auto_a"}));
    EXPECT_EQ(SidebarOrder::ordered({"b", "a"}, {}, nullptr), (Ids{"b", "a"}));
}

TEST(SidebarOrder, MoveDropsBeforeTheTarget) {
    static const struct {
        const char* id;
        Ids order;
        // Counts gaps in the order before the id is taken out. Moving "b" from index 1 to 4
        // inserts it at 3 after removal, and targets 1 and 2 both leave it in place. Targets
        // beyond either end go to that end.
        long long target;
        // Empty when the id is not in the order; of two equal ids, the first is moved.
        std::optional<Ids> result;
    } rows[] = {
        {"b", {"a", "b", "c", "d"}, 4, Ids{"a", "c", "d", "b"}},
        {"d", {"a", "b", "c", "d"}, 0, Ids{"d", "a", "b", "c"}},
        {"b", {"a", "b", "c"}, 2, Ids{"a", "b", "c"}},
        {"b", {"a", "b", "c"}, 1, Ids{"a", "b", "c"}},
        {"a", {"a", "b", "c"}, 10, Ids{"b", "c", "a"}},
        {"c", {"a", "b", "c"}, -4, Ids{"c", "a", "b"}},
        {"z", {"a", "b", "c"}, 1, std::nullopt},
        {"b", {"a", "b", "c", "b"}, 4, Ids{"a", "c", "b", "b"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.id << " to " << row.target);
        EXPECT_EQ(SidebarOrder::move(row.id, row.order, row.target), row.result);
    }
}

} // namespace
} // namespace vorrata
