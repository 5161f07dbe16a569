/*
 * Checks what a click on a list row does to the selection and to the anchor from which shift
 * clicks extend. Each test hands both to RowClick::apply, which changes them in place, and then
 * compares them. The returned flag is true only for the double click on an existing row.
 */
#include "ui/kit/RowClick.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace vorrata {

// GoogleTest finds this by argument-dependent lookup to print failures, so it must stay outside
// the unnamed namespace below.
void PrintTo(const RowSelection& selection, std::ostream* out) {
    *out << "{";
    for (const std::string& id : selection.ids()) {
        *out << " " << id;
    }
    *out << " }";
}

namespace {

using Kind = RowClick::Kind;

// Row i gets the id "r" plus i, so expected selections can be read as row numbers.
std::vector<std::string> rows(int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back("r" + std::to_string(i));
    }
    return ids;
}

TEST(RowClick, ClicksOutsideTheListChangeNothing) {
    const auto ids = rows(5);
    for (Kind kind : {Kind::Single, Kind::Double, Kind::Command, Kind::Shift}) {
        for (int index : {-1, 5, 1000}) {
            RowSelection selection{"r1"};
            std::optional<int> anchor = 3;
            EXPECT_FALSE(RowClick::apply(index, ids, selection, anchor, kind));
            EXPECT_EQ(selection, RowSelection{"r1"});
            EXPECT_EQ(anchor, 3);
        }
    }
}

TEST(RowClick, SingleDoubleAndCommand) {
    const auto ids = rows(5);
    RowSelection selection{"r1", "r4"};
    std::optional<int> anchor;
    EXPECT_FALSE(RowClick::apply(2, ids, selection, anchor, Kind::Single));
    EXPECT_EQ(selection, RowSelection{"r2"});
    EXPECT_EQ(anchor, 2);

    EXPECT_TRUE(RowClick::apply(3, ids, selection, anchor, Kind::Double));
    EXPECT_TRUE(selection.empty());
    EXPECT_EQ(anchor, 3);

    selection = {"r0"};
    EXPECT_FALSE(RowClick::apply(4, ids, selection, anchor, Kind::Command));
    EXPECT_EQ(selection, (RowSelection{"r0", "r4"}));
    // The same command click again takes r4 back out, yet the anchor remains on that row.
    EXPECT_FALSE(RowClick::apply(4, ids, selection, anchor, Kind::Command));
    EXPECT_EQ(selection, RowSelection{"r0"});
    EXPECT_EQ(anchor, 4);
}

TEST(RowClick, ShiftExtendsFromAnAnchorThatStays) {
    const auto ids = rows(12);
    RowSelection selection{"r9"};
    std::optional<int> anchor = 5;
    EXPECT_FALSE(RowClick::apply(2, ids, selection, anchor, Kind::Shift));
    EXPECT_EQ(selection, (RowSelection{"r2", "r3", "r4", "r5", "r9"}));
    EXPECT_EQ(anchor, 5);
    EXPECT_FALSE(RowClick::apply(7, ids, selection, anchor, Kind::Shift));
    // Shift only adds: the range 5 to 7 joins rows 2 to 4 from the click before, and r9 outside
    // both ranges is kept.
    EXPECT_EQ(selection, (RowSelection{"r2", "r3", "r4", "r5", "r6", "r7", "r9"}));
    EXPECT_EQ(anchor, 5);
}

TEST(RowClick, ShiftWithoutAUsableAnchorAddsTheRowAndAnchorsThere) {
    const auto ids = rows(5);
    // No anchor, a negative one, and indexes from the row count upwards are all treated alike,
    // with no range drawn from them.
    for (std::optional<int> start : {std::optional<int>{}, std::optional<int>{-1},
                                     std::optional<int>{5}, std::optional<int>{99}}) {
        RowSelection selection{"r0"};
        std::optional<int> anchor = start;
        EXPECT_FALSE(RowClick::apply(3, ids, selection, anchor, Kind::Shift));
        EXPECT_EQ(selection, (RowSelection{"r0", "r3"}));
        EXPECT_EQ(anchor, 3);
    }
}

} // namespace
} // namespace vorrata
