/*
 * Checks how keys move the current row of a list, change its selection and anchor, and ask for
 * playing or a menu. Each case sets up that state, sends one key through RowKeys::apply, then
 * compares the outcome and the state it left behind. Plain moves select just the new row, shifted
 * ones the range from the anchor, and Return and Menu act on the current row without changing
 * anything.
 */
#include "ui/kit/RowKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using Key = RowKeys::Key;
using Outcome = RowKeys::Outcome;

std::vector<std::string> rows(int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back("r" + std::to_string(i));
    }
    return ids;
}

// Puts the ids in a fixed order, so the cases don't depend on the order the selection gives them
// in. The order is alphabetical, which matches the row order only up to r9: r10 would come before
// r2.
std::vector<std::string> sorted(const RowSelection& selection) {
    std::vector<std::string> ids = selection.ids();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// One key from a given state of a ten-row list shown four rows a page.
TEST(RowKeys, EachKeyMovesTheCurrentRowAndSelectsAsAClickWould) {
    static const struct {
        const char* what;
        std::optional<int> current;
        std::optional<int> anchor;
        std::vector<std::string> selected;
        Key key;
        bool shift;
        // Moved means the key was taken, not that the row differs: Down on row 9 of 10 reports it
        // and stays at 9.
        Outcome outcome;
        std::optional<int> newCurrent;
        // A plain move takes the anchor along, a shifted one leaves it. If shift finds no anchor,
        // the row current before the move becomes it: Down from 5 gives anchor 5 and current 6.
        std::optional<int> newAnchor;
        // With shift this is exactly the range between anchor and new row, replacing what was
        // selected, unlike a shift click, which adds. Page up from 8 with anchor 6 lands on 8 - 4
        // = 4 and keeps 4 to 6, dropping r7 and r8.
        std::vector<std::string> newSelected;
    } cases[] = {
        {"down from a clicked row", 3, 3, {"r3"}, Key::Down, false, Outcome::Moved, 4, 4, {"r4"}},
        {"up from a clicked row", 3, 3, {"r3"}, Key::Up, false, Outcome::Moved, 2, 2, {"r2"}},
        {"down at the end stays", 9, 9, {"r9"}, Key::Down, false, Outcome::Moved, 9, 9, {"r9"}},
        {"up at the top stays", 0, 0, {"r0"}, Key::Up, false, Outcome::Moved, 0, 0, {"r0"}},
        {"down with no current row: the first", {}, {}, {}, Key::Down, false, Outcome::Moved, 0,
         0, {"r0"}},
        {"up with no current row: the last", {}, {}, {}, Key::Up, false, Outcome::Moved, 9, 9,
         {"r9"}},
        {"a current row past the end counts as none", 42, 42, {}, Key::Down, false,
         Outcome::Moved, 0, 0, {"r0"}},
        {"home", 5, 5, {"r5"}, Key::Home, false, Outcome::Moved, 0, 0, {"r0"}},
        {"end", 5, 5, {"r5"}, Key::End, false, Outcome::Moved, 9, 9, {"r9"}},
        {"page down", 1, 1, {"r1"}, Key::PageDown, false, Outcome::Moved, 5, 5, {"r5"}},
        {"page down near the end: the last", 7, 7, {"r7"}, Key::PageDown, false, Outcome::Moved,
         9, 9, {"r9"}},
        {"page up", 6, 6, {"r6"}, Key::PageUp, false, Outcome::Moved, 2, 2, {"r2"}},
        {"page up near the top: the first", 2, 2, {"r2"}, Key::PageUp, false, Outcome::Moved, 0,
         0, {"r0"}},
        {"a plain move drops a multiple selection", 4, 4, {"r1", "r4", "r8"}, Key::Down, false,
         Outcome::Moved, 5, 5, {"r5"}},
        {"shift down extends from the anchor", 3, 3, {"r3"}, Key::Down, true, Outcome::Moved, 4,
         3, {"r3", "r4"}},
        {"shift up past the anchor turns the range", 4, 3, {"r3", "r4"}, Key::Up, true,
         Outcome::Moved, 3, 3, {"r3"}},
        {"shift end selects to the end", 6, 6, {"r6"}, Key::End, true, Outcome::Moved, 9, 6,
         {"r6", "r7", "r8", "r9"}},
        {"shift home selects to the top", 2, 2, {"r2"}, Key::Home, true, Outcome::Moved, 0, 2,
         {"r0", "r1", "r2"}},
        {"shift page up from a range's far end", 8, 6, {"r6", "r7", "r8"}, Key::PageUp, true,
         Outcome::Moved, 4, 6, {"r4", "r5", "r6"}},
        {"shift with no anchor starts from the current row", 5, {}, {}, Key::Down, true,
         Outcome::Moved, 6, 5, {"r5", "r6"}},
        {"shift with nothing at all selects the first row", {}, {}, {}, Key::Down, true,
         Outcome::Moved, 0, 0, {"r0"}},
        {"return plays from the current row", 4, 4, {"r4"}, Key::Return, false, Outcome::Play, 4,
         4, {"r4"}},
        {"return with no current row does nothing", {}, {}, {}, Key::Return, false,
         Outcome::None, {}, {}, {}},
        {"the menu key opens the current row's menu", 7, 2, {"r2", "r7"}, Key::Menu, false,
         Outcome::OpenMenu, 7, 2, {"r2", "r7"}},
        {"the menu key with no current row does nothing", {}, {}, {}, Key::Menu, true,
         Outcome::None, {}, {}, {}},
    };
    const auto ids = rows(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RowSelection selection;
        for (const std::string& id : c.selected) {
            selection.insert(id);
        }
        std::optional<int> anchor = c.anchor;
        std::optional<int> current = c.current;
        // The braces bundle the three locals so that apply changes them in place; the checks below
        // read the results from them.
        EXPECT_EQ(RowKeys::apply(c.key, c.shift, 4, ids, {selection, anchor, current}),
                  c.outcome);
        EXPECT_EQ(current, c.newCurrent);
        EXPECT_EQ(anchor, c.newAnchor);
        EXPECT_EQ(sorted(selection), c.newSelected);
    }
}

TEST(RowKeys, AnEmptyListTakesNoKey) {
    for (Key key : {Key::Up, Key::Down, Key::PageUp, Key::PageDown, Key::Home, Key::End,
                    Key::Return, Key::Menu}) {
        RowSelection selection;
        std::optional<int> anchor;
        // Row 0 doesn't exist in an empty list, so having a current row is not enough for Return
        // or Menu: the index must be checked against the list as well.
        std::optional<int> current = 0;
        EXPECT_EQ(RowKeys::apply(key, false, 4, {}, {selection, anchor, current}), Outcome::None);
        EXPECT_TRUE(selection.empty());
    }
}

// A page is at least one row, whatever the view measured.
TEST(RowKeys, APageIsAtLeastOneRow) {
    const auto ids = rows(5);
    for (int page : {0, -3}) {
        RowSelection selection{"r2"};
        std::optional<int> anchor = 2;
        std::optional<int> current = 2;
        EXPECT_EQ(RowKeys::apply(Key::PageDown, false, page, ids, {selection, anchor, current}),
                  Outcome::Moved);
        // 2 + 1 = 3 for both page sizes. Taken as they are, 0 would leave the row at 2 and -3
        // would send page down upwards.
        EXPECT_EQ(current, 3);
    }
}

} // namespace
} // namespace vorrata
