/*
 * Checks keyboard movement through a menu as pure calculation: a key, the menu's lines and the
 * path of the lit line go in, and an outcome with a new path comes out. A path holds one row index
 * per level, so {3, 0} is the first line of the submenu at row 3, and an empty path means nothing
 * is lit. The tables run against one small shared menu, while the edge cases build their own. The
 * last test takes a panel's path and the lit path and asks which row of that panel is lit and
 * which is held open.
 */
#include "ui/kit/MenuKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

using MenuKeys::Key;
using MenuKeys::Line;
using MenuKeys::Outcome;

Line action(bool enabled = true) {
    return {MenuEntryKind::Action, enabled, {}};
}
// Enabled is true here, so a separator has to be passed over for its kind; the flag alone would
// let the keys light it.
Line separator() {
    return {MenuEntryKind::Separator, true, {}};
}
Line submenu(std::vector<Line> lines) {
    return {MenuEntryKind::Submenu, true, std::move(lines)};
}

// Play, a separator, a dimmed Remove, "Add to" (New, a separator, a dimmed Mix, Road) and Get
// Info: a song row's menu in small.
const std::vector<Line>& songMenu() {
    // The expected paths below count these positions, separators and dimmed lines included: the
    // top panel's choosable rows are 0, 3 and 4, and the submenu's are 0 and 3. Inserting or
    // reordering a line shifts them.
    static const std::vector<Line> menu{
        action(), separator(), action(false),
        submenu({action(), separator(), action(false), action()}), action()};
    return menu;
}

std::string text(const std::vector<int>& path) {
    std::string out = "[";
    for (size_t i = 0; i < path.size(); ++i) {
        out += (i ? "," : "") + std::to_string(path[i]);
    }
    return out + "]";
}

TEST(MenuKeys, EachKeyLightsTheLineAPersonExpectsPassingOverWhatCannotBeChosen) {
    static const struct {
        const char* what;
        std::vector<int> lit;
        Key key;
        Outcome outcome;
        std::vector<int> path;
    } cases[] = {
        {"down passes the separator and the dimmed line", {0}, Key::Down, Outcome::Moved, {3}},
        {"up passes them too", {3}, Key::Up, Outcome::Moved, {0}},
        {"down from the last goes round to the first", {4}, Key::Down, Outcome::Moved, {0}},
        {"up from the first goes round to the last", {0}, Key::Up, Outcome::Moved, {4}},
        {"right opens the submenu on its first line", {3}, Key::Right, Outcome::Moved, {3, 0}},
        {"return on a submenu opens it as right does", {3}, Key::Choose, Outcome::Moved, {3, 0}},
        {"down inside the submenu passes its own dimmed line", {3, 0}, Key::Down, Outcome::Moved,
         {3, 3}},
        {"and goes round within the submenu", {3, 3}, Key::Down, Outcome::Moved, {3, 0}},
        {"left closes the submenu and lights its row", {3, 3}, Key::Left, Outcome::Moved, {3}},
        {"left in the top panel does nothing", {0}, Key::Left, Outcome::Stay, {}},
        {"right on an action does nothing", {0}, Key::Right, Outcome::Stay, {}},
        {"return chooses the lit action", {4}, Key::Choose, Outcome::Choose, {4}},
        {"return chooses in a submenu", {3, 3}, Key::Choose, Outcome::Choose, {3, 3}},
        {"escape closes from anywhere", {3, 0}, Key::Close, Outcome::Close, {}},
        // A path the keys may not light (a menu replaced in place, a dimmed line) is none lit.
        {"nothing lit: down lights the first", {}, Key::Down, Outcome::Moved, {0}},
        {"nothing lit: up lights the last", {}, Key::Up, Outcome::Moved, {4}},
        {"a dimmed line counts as none", {2}, Key::Down, Outcome::Moved, {0}},
        {"a line past the end counts as none", {9}, Key::Up, Outcome::Moved, {4}},
        {"inside an action counts as none", {0, 1}, Key::Down, Outcome::Moved, {0}},
        {"nothing lit: return chooses nothing", {2}, Key::Choose, Outcome::Stay, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MenuKeys::Step step = MenuKeys::apply(c.key, songMenu(), c.lit);
        EXPECT_EQ(step.outcome, c.outcome);
        // The path is compared only where a line is lit or chosen; the empty paths in the Stay and
        // Close rows are placeholders that nothing checks.
        if (c.outcome == Outcome::Moved || c.outcome == Outcome::Choose) {
            EXPECT_EQ(text(step.path), text(c.path));
        }
    }
}

TEST(MenuKeys, AMenuOpensOnItsFirstChoosableLineAndKeysFindNothingWhereThereIsNone) {
    EXPECT_EQ(text(MenuKeys::start(songMenu())), "[0]");
    const std::vector<Line> dimmedFirst{separator(), action(false), action(), separator()};
    EXPECT_EQ(text(MenuKeys::start(dimmedFirst)), "[2]");
    // Going round from row 2 comes back to row 2, and ending where it began counts as Stay, not
    // Moved.
    EXPECT_EQ(MenuKeys::apply(Key::Down, dimmedFirst, std::vector<int>{2}).outcome, Outcome::Stay)
        << "the one choosable line stays lit";

    const std::vector<Line> nothing{separator(), action(false)};
    EXPECT_TRUE(MenuKeys::start(nothing).empty());
    EXPECT_EQ(MenuKeys::apply(Key::Down, nothing, {}).outcome, Outcome::Stay);
    EXPECT_TRUE(MenuKeys::start({}).empty());
    EXPECT_EQ(MenuKeys::apply(Key::Up, {}, {}).outcome, Outcome::Stay);

    // The submenu row itself is enabled, but its one line is dimmed, so Right has nothing to light
    // inside and the path must not go deeper.
    const std::vector<Line> emptySubmenu{submenu({action(false)})};
    EXPECT_EQ(MenuKeys::apply(Key::Right, emptySubmenu, std::vector<int>{0}).outcome,
              Outcome::Stay);
}

TEST(MenuKeys, EachPanelKnowsItsLitRowAndTheSubmenuTheKeysHoldOpen) {
    static const struct {
        std::vector<int> panel;
        std::vector<int> lit;
        int litRow;
        int openRow;
    } cases[] = {
        {{}, {3}, 3, -1},         // the top panel's own line
        {{}, {3, 1}, -1, 3},      // its submenu open, the line lit inside it
        {{3}, {3, 1}, 1, -1},     // that submenu's panel
        {{2}, {3, 1}, -1, -1},    // another submenu's panel
        {{3}, {3, 1, 0}, -1, 1},  // two levels down
        {{}, {}, -1, -1},         // nothing lit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text(c.panel) + " " + text(c.lit));
        // A row is lit in a panel when the lit path is the panel's path plus one index, and open
        // when it goes at least two further. For panel {3} and lit {3, 1, 0}, row 1 is open and
        // none is lit; -1 means no such row.
        EXPECT_EQ(MenuKeys::litRow(c.panel, c.lit), c.litRow);
        EXPECT_EQ(MenuKeys::openRow(c.panel, c.lit), c.openRow);
    }
}

} // namespace
} // namespace vorrata
