#include "ui/browse/RowChanges.h"

#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <string_view>
#include <vector>

namespace vorrata {
namespace {

using Runs = std::vector<std::pair<size_t, size_t>>;

std::vector<std::string_view> idsOf(const std::string& letters) {
    std::vector<std::string_view> ids;
    for (size_t i = 0; i < letters.size(); ++i) {
        ids.push_back(std::string_view(letters).substr(i, 1));
    }
    return ids;
}

// Applies the changes to `before` as a view would take them, run by run; gives the rows.
std::string applied(const std::string& before, const std::string& after,
                    const RowChanges& changes) {
    std::string rows = before;
    for (const auto& [first, last] : changes.removed) {
        rows.erase(first, last - first + 1);
    }
    for (const auto& [first, last] : changes.inserted) {
        rows.insert(first, after.substr(first, last - first + 1));
    }
    return changes.reordered ? after : rows;
}

// Each old list becomes the new one in runs a view follows in place: removals from the bottom
// up, then insertions from the top down at their places, and a new layout only where the rows
// that stay change their order.
TEST(RowChanges, TurnsOneListIntoAnotherInRunsAViewFollows) {
    static const struct {
        const char* what;
        std::string before;
        std::string after;
        Runs removed;
        Runs inserted;
        bool reordered;
    } rows[] = {
        {"the same rows", "abcde", "abcde", {}, {}, false},
        {"one row removed", "abcde", "abde", {{2, 2}}, {}, false},
        {"runs removed, bottom up", "abcdefg", "adg", {{4, 5}, {1, 2}}, {}, false},
        {"the last row removed", "abc", "ab", {{2, 2}}, {}, false},
        {"all removed", "abc", "", {{0, 2}}, {}, false},
        {"rows added at their places", "ace", "abcdef", {}, {{1, 1}, {3, 3}, {5, 5}}, false},
        {"rows added to an empty list", "", "ab", {}, {{0, 1}}, false},
        {"one gone, one come", "abcd", "abxd", {{2, 2}}, {{2, 2}}, false},
        {"a new order", "abcd", "dcba", {}, {}, true},
        {"a new order, one gone and two come", "abcd", "xdbay", {{2, 2}}, {{3, 4}}, true},
        {"a song listed twice: its second row goes", "abab", "bab", {{2, 2}}, {}, true},
        {"the second of a song's rows removed", "abca", "abc", {{3, 3}}, {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<std::string_view> before = idsOf(row.before);
        const std::vector<std::string_view> after = idsOf(row.after);
        const RowChanges changes = rowChanges(before, after);
        EXPECT_EQ(changes.removed, row.removed);
        EXPECT_EQ(changes.inserted, row.inserted);
        EXPECT_EQ(changes.reordered, row.reordered);
        EXPECT_EQ(applied(row.before, row.after, changes), row.after);
    }
}

std::vector<Track> tracksOf(const std::string& letters) {
    std::vector<Track> tracks;
    for (const char letter : letters) {
        Track track{};
        track.id = std::string(1, letter);
        tracks.push_back(track);
    }
    return tracks;
}

// While the new tracks' keys are built, the rows shown keep their order and the new songs come
// after them; a search's rows keep only theirs.
TEST(RowChanges, TheRowsShownKeepTheirOrderUntilTheNewKeysAreBuilt) {
    static const struct {
        const char* what;
        std::vector<std::string> shown;
        std::string tracks;
        bool searching;
        std::vector<size_t> order;
    } rows[] = {
        {"a removal", {"b", "c", "a"}, "ab", false, {1, 0}},
        {"new songs after the shown", {"b", "a"}, "abx", false, {1, 0, 2}},
        {"a search keeps only its rows", {"b"}, "abx", true, {1}},
        {"a song listed twice", {"a", "b", "a"}, "aab", false, {0, 2, 1}},
        {"nothing shown yet", {}, "ab", false, {0, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(heldOrder(row.shown, tracksOf(row.tracks), row.searching), row.order);
    }
}

// The current row keeps its song, else takes the row its song had (the next song moved up
// into it), else the last row.
TEST(RowChanges, TheCurrentRowKeepsItsSongOrTakesTheNearestRowLeft) {
    static const struct {
        const char* what;
        std::string current;
        std::optional<int> previousRow;
        std::string ids;
        std::string kept;
    } rows[] = {
        {"its song still listed, elsewhere", "c", 2, "cab", "c"},
        {"its song removed: the next one", "c", 2, "abde", "d"},
        {"the last row removed: the new last", "e", 4, "abcd", "d"},
        {"every song removed", "a", 0, "", ""},
        {"no current row", "", std::nullopt, "abc", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(currentAfterChange(row.current, row.previousRow, idsOf(row.ids)), row.kept);
    }
}

} // namespace
} // namespace vorrata
