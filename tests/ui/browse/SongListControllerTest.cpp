#include "ui/browse/SongListController.h"

#include "support/ManualClock.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using Ids = std::vector<std::string>;
using test::ManualClock;

Track song(std::string id, std::string title, int64_t durationMs = 1000) {
    Track track{};
    track.id = std::move(id);
    track.title = std::move(title);
    track.artistName = "Artist";
    track.albumName = "Album";
    track.durationMs = durationMs;
    return track;
}

template <typename Rows> Ids idsOf(const Rows& tracks) {
    Ids ids;
    for (const Track& track : tracks) {
        ids.push_back(track.id);
    }
    return ids;
}

// The player as the list sees it, recording each call.
struct RecordingPlayer {
    struct Play {
        Ids ids;
        int64_t start;
        bool randomStart;
    };
    std::vector<Play> plays;
    bool shuffle = false;
    int shuffleSets = 0;
    std::vector<Ids> reorders;

    SongListController::Hooks hooks(bool reorderable = false) {
        SongListController::Hooks hooks;
        hooks.play = [this](const std::vector<Track>& tracks, int64_t start, bool random) {
            plays.push_back({idsOf(tracks), start, random});
        };
        hooks.shuffleEnabled = [this] { return shuffle; };
        hooks.setShuffleEnabled = [this](bool on) {
            shuffle = on;
            ++shuffleSets;
        };
        if (reorderable) {
            hooks.reorder = [this](Ids order) { reorders.push_back(std::move(order)); };
        }
        // A plain stand-in search: titles holding the text, in input order.
        hooks.buildScope = [](std::shared_ptr<const std::vector<Track>> tracks) {
            return SongListController::Filter([tracks](std::string_view search) {
                std::vector<size_t> hits;
                std::string needle(search);
                needle.erase(0, needle.find_first_not_of(" \t"));
                needle.erase(needle.find_last_not_of(" \t") + 1);
                for (size_t i = 0; i < tracks->size(); ++i) {
                    if ((*tracks)[i].title.find(needle) != std::string::npos) {
                        hits.push_back(i);
                    }
                }
                return hits;
            });
        };
        return hooks;
    }
};

std::vector<Track> fiveSongs() {
    return {song("e", "echo", 3000), song("a", "alpha", 1000), song("c", "charlie", 3000),
            song("b", "bravo", 2000), song("d", "delta", 1000)};
}

void waitForIndex(const SongListController& list) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.indexReady(); }, 10000));
}

TEST(SongListControllerTest, SearchesSortsAndTheirEffectOnSelectionAndScroll) {
    RecordingPlayer player;
    SongListController list(player.hooks(), true);
    list.setTracks(fiveSongs());
    waitForIndex(list);
    EXPECT_EQ(idsOf(list.displayed()), (Ids{"a", "b", "c", "d", "e"}));

    QSignalSpy toTop(&list, &SongListController::scrollToTopRequested);
    list.handleRowClick(RowClick::Kind::Single, 1);
    ASSERT_EQ(list.selection().size(), 1u);

    // Spaces and tabs only: no search, the sort applies; still a change that clears and scrolls.
    list.setSearch(" \t ");
    EXPECT_EQ(idsOf(list.displayed()), (Ids{"a", "b", "c", "d", "e"}));
    EXPECT_TRUE(list.selection().empty());
    EXPECT_EQ(toTop.count(), 1);

    // A search ignores the sort: a header tap changes the sort, not the order shown.
    list.setSearch("ha");
    EXPECT_EQ(idsOf(list.displayed()), (Ids{"a", "c"}));
    list.handleRowClick(RowClick::Kind::Single, 0);
    list.tapSortHeader(SongSort::Duration);
    EXPECT_EQ(list.sort(), SongSort::Duration);
    EXPECT_TRUE(list.selection().empty());
    EXPECT_EQ(idsOf(list.displayed()), (Ids{"a", "c"}));

    list.setSearch("");
    EXPECT_EQ(idsOf(list.displayed()), (Ids{"a", "d", "b", "e", "c"}));
    list.tapSortHeader(SongSort::Duration);
    EXPECT_FALSE(list.ascending());
    EXPECT_EQ(idsOf(list.displayed()), (Ids{"c", "e", "b", "d", "a"}));
    EXPECT_EQ(list.countText(), "5 songs");
}

TEST(SongListControllerTest, AnUnsortableListKeepsItsOrderAndALateIndexBuildIsDropped) {
    RecordingPlayer player;
    SongListController list(player.hooks(), false);
    list.setTracks(fiveSongs());
    list.setTracks({song("x", "xray"), song("y", "yankee")});
    waitForIndex(list);
    EXPECT_EQ(idsOf(list.displayed()), (Ids{"x", "y"}));
    list.tapSortHeader(SongSort::Title);
    EXPECT_EQ(idsOf(list.displayed()), (Ids{"x", "y"}));
    // The search runs over the newest tracks only.
    list.setSearch("a");
    EXPECT_EQ(idsOf(list.displayed()), (Ids{"x", "y"}));
    list.setSearch("echo");
    EXPECT_TRUE(list.displayed().empty());
    EXPECT_EQ(list.countText(), "0 songs");
}

// The library's list is listed as it stands, never copied: the same list handed in again
// (the screen's library and source both set) starts no second index build, and a new list keeps
// the selection only while it lists the same songs in the same order.
TEST(SongListControllerTest, ASharedListIsHeldUncopiedAndKeepsTheSelectionWhileItsSongsStay) {
    struct Case {
        const char* name;
        std::vector<Track> next;
        bool selectionKept;
    };
    const std::vector<Case> cases = {
        {"the same songs retagged",
         {song("e", "echo 2", 3000), song("a", "alpha"), song("c", "charlie"), song("b", "bravo"),
          song("d", "delta")},
         true},
        {"the same songs in another order",
         {song("a", "alpha"), song("e", "echo"), song("c", "charlie"), song("b", "bravo"),
          song("d", "delta")},
         false},
        {"one song fewer",
         {song("e", "echo"), song("a", "alpha"), song("c", "charlie"), song("b", "bravo")},
         false},
        {"one song more",
         {song("e", "echo"), song("a", "alpha"), song("c", "charlie"), song("b", "bravo"),
          song("d", "delta"), song("f", "foxtrot")},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPlayer player;
        SongListController list(player.hooks(), true);
        const auto shared = std::make_shared<const std::vector<Track>>(fiveSongs());
        list.setTracks(shared);
        waitForIndex(list);
        EXPECT_EQ(list.tracks().data(), shared->data());
        list.handleRowClick(RowClick::Kind::Single, 2);
        ASSERT_EQ(list.selection().size(), 1u);

        QSignalSpy index(&list, &SongListController::indexReadyChanged);
        QSignalSpy shown(&list, &SongListController::displayedChanged);
        list.setTracks(shared);
        EXPECT_TRUE(list.indexReady());
        EXPECT_EQ(index.count(), 0);
        EXPECT_EQ(shown.count(), 0);
        EXPECT_EQ(list.selection().size(), 1u);

        const auto next = std::make_shared<const std::vector<Track>>(c.next);
        list.setTracks(next);
        waitForIndex(list);
        EXPECT_EQ(list.tracks().data(), next->data());
        EXPECT_EQ(list.selection().size(), c.selectionKept ? 1u : 0u);
        EXPECT_EQ(idsOf(list.displayed()).size(), c.next.size());
    }
}

TEST(SongListControllerTest, ClicksSelectAndDoubleClicksPlayTheDisplayedList) {
    RecordingPlayer player;
    SongListController list(player.hooks(), true);
    list.setTracks(fiveSongs());
    waitForIndex(list);
    static const struct {
        RowClick::Kind kind;
        int index;
        Ids selected;
        std::optional<int> anchor;
    } steps[] = {
        // Shift with no anchor: that row alone, and it becomes the anchor.
        {RowClick::Kind::Shift, 1, {"b"}, 1},
        {RowClick::Kind::Command, 3, {"b", "d"}, 3},
        // Shift from the anchor keeps what was selected.
        {RowClick::Kind::Shift, 4, {"b", "d", "e"}, 3},
        {RowClick::Kind::Command, 1, {"d", "e"}, 1},
        {RowClick::Kind::Single, 0, {"a"}, 0},
        {RowClick::Kind::Single, 9, {"a"}, 0},
        {RowClick::Kind::Double, 2, {}, 2},
    };
    for (const auto& step : steps) {
        list.handleRowClick(step.kind, step.index);
        Ids selected = list.selection().ids();
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, step.selected) << step.index;
        EXPECT_EQ(list.selectionAnchor(), step.anchor);
    }
    ASSERT_EQ(player.plays.size(), 1u);
    EXPECT_EQ(player.plays[0].ids, (Ids{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(player.plays[0].start, 2);
    EXPECT_FALSE(player.plays[0].randomStart);
    EXPECT_TRUE(list.isProgrammaticPlay());

    list.handleArtClick(4);
    EXPECT_EQ(player.plays.back().start, 4);
}

// The current row keeps its song across a new sort and new tracks, and where its song went it
// takes the nearest row left; until the new tracks' keys are built the rows keep the order they
// were shown in (new songs after them) rather than the tracks' own order.
TEST(SongListControllerTest, TheCurrentRowAndTheOrderOutliveRemovalsRefreshesAndSorts) {
    RecordingPlayer player;
    SongListController list(player.hooks(), true);
    list.setTracks(fiveSongs());
    waitForIndex(list);
    list.handleRowClick(RowClick::Kind::Single, 2); // charlie
    ASSERT_EQ(list.currentRow(), 2);

    list.tapSortHeader(SongSort::Title); // descending: echo, delta, charlie, bravo, alpha
    EXPECT_EQ(idsOf(list.displayed()), (Ids{"e", "d", "c", "b", "a"}));
    EXPECT_EQ(list.currentRow(), 2) << "the sort lost the current row";
    EXPECT_TRUE(list.selection().ids().empty());
    list.tapSortHeader(SongSort::Duration); // a, d (1 s), b (2 s), e, c (3 s)
    EXPECT_EQ(list.currentRow(), 4);

    // A refresh of the same songs in another order: held, then sorted, on charlie throughout.
    std::vector<Track> shuffled = fiveSongs();
    std::reverse(shuffled.begin(), shuffled.end());
    list.setTracks(shuffled);
    EXPECT_EQ(idsOf(list.displayed()), (Ids{"a", "d", "b", "e", "c"}));
    EXPECT_EQ(list.currentRow(), 4);
    waitForIndex(list);
    EXPECT_EQ(idsOf(list.displayed()), (Ids{"d", "a", "b", "c", "e"})); // ties in the new order
    EXPECT_EQ(list.currentRow(), 3);

    // Charlie removed: the nearest row left (echo, which moved up into it); the order held
    // meanwhile.
    std::vector<Track> without;
    for (const Track& track : fiveSongs()) {
        if (track.id != "c") {
            without.push_back(track);
        }
    }
    list.setTracks(without);
    EXPECT_EQ(idsOf(list.displayed()), (Ids{"d", "a", "b", "e"}));
    EXPECT_EQ(list.currentRow(), 3);
    waitForIndex(list);
    EXPECT_EQ(idsOf(list.displayed()), (Ids{"a", "d", "b", "e"}));
    // Delta removed from the middle of a refresh that adds a song: the song after it.
    list.handleRowClick(RowClick::Kind::Single, 1); // delta
    std::vector<Track> next{song("a", "alpha", 1000), song("b", "bravo", 2000),
                            song("e", "echo", 3000), song("f", "foxtrot", 500)};
    list.setTracks(next);
    EXPECT_EQ(idsOf(list.displayed()), (Ids{"a", "b", "e", "f"}));
    EXPECT_EQ(idsOf(list.displayed())[static_cast<size_t>(list.currentRow())], "b");
    waitForIndex(list);
    EXPECT_EQ(idsOf(list.displayed()), (Ids{"f", "a", "b", "e"}));
    EXPECT_EQ(list.currentRow(), 2) << "bravo, wherever the new order puts it";
}

// The keys move from the row last clicked, in the order shown; Return plays the shown list
// from the current row, and the search's Return from its first match.
TEST(SongListControllerTest, KeysMoveFromTheClickedRowAndReturnPlaysFromIt) {
    RecordingPlayer player;
    SongListController list(player.hooks(), true);
    list.setTracks(fiveSongs());
    waitForIndex(list);
    EXPECT_EQ(list.currentRow(), -1);
    // Title order: alpha, bravo, charlie, delta, echo.
    list.handleRowClick(RowClick::Kind::Single, 1);
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_EQ(list.handleKey(RowKeys::Key::Down, false, 2), RowKeys::Outcome::Moved);
    EXPECT_EQ(list.selection().ids(), (Ids{"c"}));
    EXPECT_EQ(list.handleKey(RowKeys::Key::PageDown, true, 2), RowKeys::Outcome::Moved);
    Ids selected = list.selection().ids();
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (Ids{"c", "d", "e"}));
    EXPECT_EQ(list.currentRow(), 4);

    EXPECT_EQ(list.handleKey(RowKeys::Key::Up, false, 2), RowKeys::Outcome::Moved);
    EXPECT_EQ(list.handleKey(RowKeys::Key::Return, false, 2), RowKeys::Outcome::Play);
    ASSERT_EQ(player.plays.size(), 1u);
    EXPECT_EQ(player.plays[0].ids, (Ids{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(player.plays[0].start, 3);
    EXPECT_EQ(list.selection().ids(), (Ids{"d"})) << "the played row stays selected";
    EXPECT_EQ(list.handleKey(RowKeys::Key::Menu, false, 2), RowKeys::Outcome::OpenMenu);

    // A search clears the selection and the current row with it; Return there plays its first
    // match, nothing when it has none.
    list.setSearch("ch");
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_EQ(list.handleKey(RowKeys::Key::Return, false, 2), RowKeys::Outcome::None);
    list.playFirst();
    ASSERT_EQ(player.plays.size(), 2u);
    EXPECT_EQ(player.plays[1].ids, (Ids{"e", "c"}));
    EXPECT_EQ(player.plays[1].start, 0);
    list.setSearch("nothing like it");
    list.playFirst();
    EXPECT_EQ(player.plays.size(), 2u);
}

TEST(SongListControllerTest, ShuffleAllTurnsShuffleOnOnceAndPlaysWhatIsShown) {
    RecordingPlayer player;
    SongListController list(player.hooks(), true);
    list.shuffleAll();
    EXPECT_TRUE(player.plays.empty());

    list.setTracks(fiveSongs());
    waitForIndex(list);
    list.setSearch("l");
    list.shuffleAll();
    list.shuffleAll();
    EXPECT_EQ(player.shuffleSets, 1);
    ASSERT_EQ(player.plays.size(), 2u);
    EXPECT_EQ(player.plays[0].ids, (Ids{"a", "c", "d"}));
    EXPECT_EQ(player.plays[0].start, 0);
    EXPECT_TRUE(player.plays[0].randomStart);
    EXPECT_FALSE(list.isProgrammaticPlay());
}

TEST(SongListControllerTest, ForeignTextAndEndedDragsNeverReorder) {
    RecordingPlayer player;
    SongListController list(player.hooks(true), false);
    list.setTracks(fiveSongs());
    waitForIndex(list);

    // Text from another program while idle is refused.
    EXPECT_FALSE(list.commitDrop(0, "c"));
    // A drag that ended outside every target is forgotten: later text is refused too.
    list.beginDrag("c");
    list.enterDrop(1);
    list.endDrag();
    EXPECT_FALSE(list.drag().dragId);
    EXPECT_FALSE(list.drag().dropIndex);
    EXPECT_FALSE(list.commitDrop(0, "c"));
    EXPECT_TRUE(player.reorders.empty());

    // A drop whose text is not the dragged id is refused and leaves the drag running.
    list.beginDrag("c");
    list.enterDrop(1);
    list.enterDrop(4); // entering B before leaving A leaves the target on B
    list.exitDrop(1);
    EXPECT_EQ(list.drag().dropIndex, 4);
    EXPECT_FALSE(list.commitDrop(4, "e"));
    EXPECT_TRUE(list.commitDrop(4, "c"));
    ASSERT_EQ(player.reorders.size(), 1u);
    EXPECT_EQ(player.reorders[0], (Ids{"e", "a", "b", "c", "d"}));
    EXPECT_FALSE(list.drag().dragId);

    // A list without a reorder action takes no drag at all.
    SongListController fixed(player.hooks(false), false);
    fixed.setTracks(fiveSongs());
    fixed.beginDrag("c");
    EXPECT_FALSE(fixed.commitDrop(0, "c"));
}

TEST(SongListControllerTest, ARowsLowerHalfOffersThePlaceAfterIt) {
    RecordingPlayer player;
    SongListController list(player.hooks(true), false);
    list.setTracks(fiveSongs());
    waitForIndex(list);

    // The last row's lower half offers the end; leaving it there and dropping puts "a" last.
    list.beginDrag("a");
    list.offerDrop(4, 5);
    EXPECT_EQ(list.drag().dropIndex, 5);
    // The next target claims the same place before the row's exit arrives: the offer stays.
    list.offerDrop(5, 5);
    list.exitDrop(4);
    EXPECT_EQ(list.drag().dropIndex, 5);
    // Leaving the target that made the offer takes it back.
    list.exitDrop(5);
    EXPECT_FALSE(list.drag().dropIndex);
    list.offerDrop(4, 5);
    EXPECT_TRUE(list.commitDrop(5, "a"));
    ASSERT_EQ(player.reorders.size(), 1u);
    EXPECT_EQ(player.reorders[0], (Ids{"e", "c", "b", "d", "a"}));
}

// The frame as the walk sees it.
class Frame final : public WalkFrame {
public:
    std::optional<double> walkPosition() const override { return position; }
    double lift() const override { return liftValue; }
    void setWalkPosition(std::optional<double> value) override { position = value; }
    void setLift(double value) override { liftValue = value; }
    void reset() override {
        position.reset();
        liftValue = 0;
        ++resets;
    }
    std::optional<double> position;
    double liftValue = 0;
    int resets = 0;
};

class Scroller final : public WalkList {
public:
    void setContentOffset(double offset) override { offsets.push_back(offset); }
    void centerRow(int row) override { rows.push_back(row); }
    std::vector<double> offsets;
    std::vector<int> rows;
};

TEST(SongListControllerTest, TheFrameWalksOnlyWhenPlaybackMovesByItself) {
    using namespace std::chrono_literals;
    const std::vector<Track> songs = fiveSongs(); // shown a, b, c, d, e
    const auto track = [&](const char* id) {
        for (const Track& song : songs) {
            if (song.id == id) {
                return std::optional<Track>(song);
            }
        }
        return std::optional<Track>();
    };
    static const struct {
        const char* label;
        const char* previous;
        const char* current;
        bool fromTheList; // a double click started the play
        bool walks;
        std::optional<int> centred;
    } rows[] = {
        {"next song by itself walks", "a", "b", false, true, std::nullopt},
        {"a play from the list rests at once", "a", "d", true, false, std::nullopt},
        {"nothing before: centred at once", nullptr, "c", false, false, 2},
        {"previous not listed: centred at once", "zz", "e", false, false, 4},
        {"new song not listed: the frame goes", "a", "zz", false, false, std::nullopt},
        {"playback stopped", "a", nullptr, false, false, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ManualClock clock;
        RecordingPlayer player;
        SongListController list(player.hooks(), true, clock);
        Frame frame;
        Scroller scroller;
        list.setFrame(&frame);
        list.setWalkList(&scroller);
        list.setTracks(songs);
        waitForIndex(list);
        list.recordScroll(0, 0, 400);
        if (row.fromTheList) {
            list.handleRowClick(RowClick::Kind::Double, 3);
        }
        QSignalSpy centred(&list, &SongListController::centerRowRequested);
        list.followNowPlaying(row.previous ? track(row.previous) : std::nullopt,
                              row.current ? track(row.current) : std::nullopt);
        EXPECT_EQ(list.walker().isRunning(), row.walks);
        EXPECT_FALSE(list.isProgrammaticPlay());
        if (row.centred) {
            ASSERT_EQ(centred.count(), 1);
            EXPECT_EQ(centred.at(0).at(0).toInt(), *row.centred);
        } else {
            EXPECT_EQ(centred.count(), 0);
        }
        if (row.walks) {
            EXPECT_EQ(frame.position, std::optional<double>(0));
            clock.advance(200ms);
            EXPECT_GT(*frame.position, 0);
            // A new search stops the walk and rests the frame.
            list.setSearch("x");
            EXPECT_FALSE(list.walker().isRunning());
            EXPECT_FALSE(frame.position);
        } else {
            EXPECT_FALSE(frame.position);
        }
    }
}

// Forty songs on a 400 point list whose frame is walking from row 0 to row 30, 400 ms in.
struct MidWalk {
    MidWalk() {
        using namespace std::chrono_literals;
        for (int i = 0; i < 40; ++i) {
            songs.push_back(song("s" + std::to_string(10 + i), "t" + std::to_string(10 + i)));
        }
        list.setFrame(&frame);
        list.setWalkList(&scroller);
        list.setTracks(songs);
        waitForIndex(list);
        list.recordScroll(0, 40 * 48 - 400, 400);
        list.followNowPlaying(songs[0], songs[30]);
        clock.advance(400ms);
    }
    ManualClock clock;
    RecordingPlayer player;
    std::vector<Track> songs;
    SongListController list{player.hooks(), true, clock};
    Frame frame;
    Scroller scroller;
};

TEST(SongListControllerTest, ASongChangeMidWalkContinuesFromTheFramesPosition) {
    MidWalk walk;
    SongListController& list = walk.list;
    Frame& frame = walk.frame;
    const std::vector<Track>& songs = walk.songs;
    const double position = *frame.position;
    const double lift = frame.liftValue;
    ASSERT_GT(position, 0);
    ASSERT_LT(position, 30);
    list.followNowPlaying(songs[30], songs[31]);
    EXPECT_TRUE(list.walker().isRunning());
    EXPECT_EQ(frame.position, position);
    EXPECT_EQ(frame.liftValue, lift);
}

// Find stops a walk under way where it stands and rests the frame, and row 0 goes to the top,
// as a new search does.
TEST(SongListControllerTest, FindStopsTheWalkAndRestsTheFrame) {
    using namespace std::chrono_literals;
    MidWalk walk;
    SongListController& list = walk.list;
    Frame& frame = walk.frame;
    ASSERT_TRUE(list.walker().isRunning());
    ASSERT_TRUE(frame.position.has_value());
    QSignalSpy toTop(&list, &SongListController::scrollToTopRequested);

    list.scrollToTop();
    EXPECT_FALSE(list.walker().isRunning());
    EXPECT_FALSE(frame.position.has_value());
    EXPECT_EQ(frame.liftValue, 0);
    EXPECT_EQ(toTop.count(), 1);
    // The cancelled walk moves nothing afterwards.
    walk.clock.advance(2s);
    EXPECT_FALSE(frame.position.has_value());
}

} // namespace
} // namespace vorrata
