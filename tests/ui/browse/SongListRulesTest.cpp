/*
 * Tests the list's rules as plain functions on values, with no model or view: sort orders, count
 * texts, column and search widths, the list token, and dragging a song to a new place. Sorting
 * goes through `SongSortKeys::build` and `sortedOrder`, which returns indices into the tracks. For
 * a drag, `songRowDropIndex` turns a pointer position into an index and `commitSongDrop` turns
 * that index into a new order and clears the `SongDrag`.
 */
#include "ui/browse/SongListRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

Track song(std::string id, std::string title, std::string artist = "A", std::string album = "B",
           int64_t durationMs = 1000) {
    Track track{};
    track.id = std::move(id);
    track.title = std::move(title);
    track.artistName = std::move(artist);
    track.albumName = std::move(album);
    track.durationMs = durationMs;
    return track;
}

// `presorted` false drops the orders the build sorted ahead, so the sort runs at the tap.
std::vector<std::string> idsInOrder(const std::vector<Track>& tracks, SongSort sort,
                                    bool ascending, bool presorted) {
    // The keys belong to exactly these tracks, and the indices that come back are only good for
    // the same vector.
    SongSortKeys keys = SongSortKeys::build(tracks);
    if (!presorted) {
        keys.ascending = {};
    }
    std::vector<std::string> ids;
    for (const size_t index : sortedOrder(tracks, keys, sort, ascending)) {
        ids.push_back(tracks[index].id);
    }
    return ids;
}

using Ids = std::vector<std::string>;

TEST(SongListRulesTest, DisplayOrderByColumnAndDirection) {
    // For songs 6 and 7 the encoding matters: U+1F600 starts with the unit D83D in UTF-16, below
    // E000, so comparing units would put 6 first. Comparing scalars puts 7 first.
    const std::vector<Track> tracks{
        song("1", "Zebra", "b", "x", 3000),
        // Composed and decomposed spellings of one title sort as one key, input order kept.
        song("2", "\xC3\x89t\xC3\xA9", "a", "y", 1000),
        song("3", "E\xCC\x81te\xCC\x81", "c", "x", 3000),
        // No letter at all: after every title with one.
        song("4", "1999", "a", "z", 2000),
        song("5", "apple", "B", "w", 1000),
        // U+E000 before U+1F600: scalar order, not UTF-16 order; U+00E9 after "z".
        song("6", "a\xF0\x9F\x98\x80", "d", "v", 500),
        song("7", "a\xEE\x80\x80", "d", "v", 500),
    };
    static const struct {
        SongSort sort;
        bool ascending;
        Ids ids;
    } rows[] = {
        {SongSort::Title, true, {"5", "7", "6", "1", "2", "3", "4"}},
        {SongSort::Title, false, {"4", "3", "2", "1", "6", "7", "5"}},
        // Equal durations keep input order ascending and come out reversed descending.
        {SongSort::Duration, true, {"6", "7", "2", "5", "4", "1", "3"}},
        {SongSort::Duration, false, {"3", "1", "4", "5", "2", "7", "6"}},
        {SongSort::Artist, true, {"2", "4", "1", "5", "3", "6", "7"}},
        {SongSort::Album, true, {"6", "7", "5", "1", "3", "2", "4"}},
    };
    // Each order is asked for twice, once from the prepared orders and once sorted on demand, and
    // both must agree down to the ties. Ties in artist or album fall back to the input order and
    // not to the title: "b" and "B" are equal, so 1 (Zebra) stays ahead of 5 (apple).
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(songSortName(row.sort)) + (row.ascending ? " up" : " down"));
        EXPECT_EQ(idsInOrder(tracks, row.sort, row.ascending, true), row.ids);
        EXPECT_EQ(idsInOrder(tracks, row.sort, row.ascending, false), row.ids);
    }
}

TEST(SongListRulesTest, KeysThatDoNotFitTheTracksLeaveTheInputOrder) {
    const std::vector<Track> tracks{song("1", "b"), song("2", "a")};
    // The keys are empty while there are two tracks. A sort by title would give 1, 0; the result
    // 0, 1 shows that keys of the wrong size are not used at all.
    EXPECT_EQ(sortedOrder(tracks, SongSortKeys{}, SongSort::Title, true),
              (std::vector<size_t>{0, 1}));
}

TEST(SongListRulesTest, CountsColumnsAndTokens) {
    EXPECT_EQ(songCountText(0), "0 songs");
    EXPECT_EQ(songCountText(1), "1 song");
    EXPECT_EQ(songCountText(2), "2 songs");
    EXPECT_EQ(songCountText(50000), "50000 songs");

    static const struct {
        double width;
        SongColumns columns;
    } widths[] = {{1136, {600, 400}}, {136, {0, 0}}, {40, {0, 0}}, {-1, {0, 0}}};
    // Of a width of 1136, 136 is kept back and the remaining 1000 is split 600 to 400. At 136 or
    // less nothing remains, and both columns are 0 rather than negative.
    for (const auto& row : widths) {
        EXPECT_EQ(songColumns(row.width), row.columns) << row.width;
    }

    // The open search takes what the title, its gaps and the least spacer leave of the row.
    static const struct {
        double row;
        double title;
        double bar;
    } searches[] = {{1000, 80, 888}, {1000, 0, 980}, {100, 80, 0}, {0, 0, 0}};
    // Without a title 20 of the row stays free. A title takes its own width and 12 more, so 1000 -
    // 20 - 80 - 12 = 888. For a row of 100 the same sum is -12, which becomes 0.
    for (const auto& s : searches) {
        EXPECT_EQ(openSearchWidth(s.row, s.title), s.bar) << s.row << " " << s.title;
    }

    // The token joins the count, the first and last id, the sort, the direction and the given
    // text. An empty list leaves both ids blank, and the text goes in as it is, with its leading
    // space and its own "|".
    EXPECT_EQ(songListToken({}, SongSort::Title, true, ""), "0|||title|true|");
    EXPECT_EQ(songListToken({song("a", "x"), song("b", "y"), song("c", "z")}, SongSort::Duration,
                            false, " q|"),
              "3|a|c|duration|false| q|");
}

TEST(SongListRulesTest, DropsMoveTheDraggedSongAndReportTheWholeOrder) {
    // A drop index counts the rows before the dragged song is taken out. Moving down, the removal
    // shifts the target by one: s2 dropped at 5 ends at 4. Moving up shifts nothing. An unchanged
    // order is still returned, and only a drag without a known song gives none.
    const Ids shown{"s0", "s1", "s2", "s3", "s4", "s5", "s6"};
    static const struct {
        const char* label;
        std::optional<std::string> dragId;
        int index;
        std::optional<Ids> order;
    } rows[] = {
        {"2 onto 5 stands at 4", "s2", 5, Ids{"s0", "s1", "s3", "s4", "s2", "s5", "s6"}},
        {"5 onto 2 stands at 2", "s5", 2, Ids{"s0", "s1", "s5", "s2", "s3", "s4", "s6"}},
        {"onto itself: unchanged, reported", "s3", 3, shown},
        {"onto the next row: unchanged, reported", "s3", 4, shown},
        {"end zone: last", "s1", 7, Ids{"s0", "s2", "s3", "s4", "s5", "s6", "s1"}},
        {"first row: first", "s6", 0, Ids{"s6", "s0", "s1", "s2", "s3", "s4", "s5"}},
        {"beyond the end clamps", "s0", 99, Ids{"s1", "s2", "s3", "s4", "s5", "s6", "s0"}},
        {"a vanished id moves nothing", "gone", 2, std::nullopt},
        {"no drag moves nothing", std::nullopt, 2, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        SongDrag drag{row.dragId, row.index};
        EXPECT_EQ(commitSongDrop(drag, row.index, shown), row.order);
        // The drag is cleared after every drop, including those that moved nothing, so no old
        // state is left for the next one.
        EXPECT_FALSE(drag.dragId);
        EXPECT_FALSE(drag.dropIndex);
    }
}

TEST(SongListRulesTest, TheLowerHalfOfARowDropsAfterIt) {
    static const struct {
        const char* label;
        int row;
        double y;
        double height;
        double gap;
        int index;
    } rows[] = {
        {"top edge: before", 3, 0, 48, 0, 3},
        {"upper half: before", 3, 23.9, 48, 0, 3},
        {"middle: after", 3, 24, 48, 0, 4},
        {"lower half: after", 3, 40, 48, 0, 4},
        {"bottom edge: after", 3, 47.9, 48, 0, 4},
        {"last row's lower half: the end", 6, 36, 48, 0, 7},
        {"the open gap: before", 3, 30, 96, 48, 3},
        {"upper half under the gap: before", 3, 70, 96, 48, 3},
        {"lower half under the gap: after", 3, 80, 96, 48, 4},
        {"first row's upper half: first", 0, 10, 48, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // The gap is the upper part of the given height, so the halves are measured on what lies
        // below it. With a height of 96 and a gap of 48 the row's middle is at 72: 70 falls before
        // it and 80 after. With no gap the middle of 48 is 24, and 24 itself counts as after.
        EXPECT_EQ(songRowDropIndex(row.row, row.y, row.height, row.gap), row.index);
    }
    // A drop after a row lands where the end zone's would for the last row.
    const Ids shown{"s0", "s1", "s2"};
    // `dropIndex` is empty here and the drop still works, because the index passed in decides. Row
    // 2's lower half gives 3, and with s0 taken out that becomes 2, the last place.
    SongDrag drag{"s0", std::nullopt};
    EXPECT_EQ(commitSongDrop(drag, songRowDropIndex(2, 40, 48, 0), shown),
              (Ids{"s1", "s2", "s0"}));
}

TEST(SongListRulesTest, OnlyTheListsOwnDragIsAccepted) {
    SongDrag drag;
    // Idle: text dragged in from another program is refused.
    EXPECT_FALSE(drag.accepts("s1"));
    // From here a drop is accepted only if its text equals this id; another song's id or an empty
    // text is refused even while the drag is running.
    drag.dragId = "s1";
    EXPECT_TRUE(drag.accepts("s1"));
    EXPECT_FALSE(drag.accepts("s2"));
    EXPECT_FALSE(drag.accepts(""));
    // A drag that ended without a drop is cleared, so later foreign text is refused again.
    drag.clear();
    EXPECT_FALSE(drag.accepts("s1"));
}

} // namespace
} // namespace vorrata
