#include "ui/albums/DetailTrackList.h"

#include "../shell/LibraryModelTestSupport.h"
#include "support/AudioFixture.h"
#include "support/TestEnvironment.h"

#include "audio/OfflineOutput.h"
#include "library/RandomSource.h"
#include "playback/LoopClock.h"
#include "playback/Player.h"
#include "ui/shell/RemovalModel.h"
#include "ui/sharing/ShareLinkModel.h"
#include "ui/shell/WindowContext.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vorrata {
namespace {

using test::runUntil;

// One short file every listed song plays, made once.
const std::string& audioFile() {
    static const std::string path = test::makeAudioFile(test::makeTemporaryFolder("detail-list"),
                                                        "song", test::AudioSpec().seconds(0.5))
                                        .string();
    return path;
}

// Waits until the player has opened the song `id`.
bool playing(const Player& player, const std::string& id) {
    return runUntil([&] { return player.currentTrack() && player.currentTrack()->id == id; });
}

Track song(std::string id, std::optional<int64_t> disc = std::nullopt, std::string artist = "A") {
    Track track{};
    track.id = std::move(id);
    track.title = "T" + track.id;
    track.artistName = std::move(artist);
    track.artistId = track.artistName.empty() ? "" : "ar-" + track.artistName;
    track.albumId = "al";
    track.discNumber = disc;
    track.durationMs = 1000;
    track.filePath = audioFile();
    return track;
}

std::vector<Track> songs(int n, const std::string& prefix = "s") {
    std::vector<Track> list;
    for (int i = 0; i < n; ++i) {
        list.push_back(song(prefix + std::to_string(i)));
    }
    return list;
}

std::set<std::string> selected(const DetailTrackList& list) {
    const auto ids = list.selection().ids();
    return {ids.begin(), ids.end()};
}

std::vector<std::string> idsOf(const std::vector<Track>& tracks) {
    std::vector<std::string> ids;
    for (const Track& track : tracks) {
        ids.push_back(track.id);
    }
    return ids;
}

// Records what the list asked of its walk.
class RecordingWalk final : public DetailWalk {
public:
    struct Start {
        int from;
        int to;
        int count;
    };
    void start(const NowPlayingScroll::Plan&, int from, int to, int count) override {
        starts.push_back({from, to, count});
    }
    void cancel() override { ++cancels; }
    std::vector<Start> starts;
    int cancels = 0;
};

class DetailList : public ::testing::Test {
protected:
    DetailList() {
        list.setPlayer(&player);
        list.setWalk(&walk);
        list.setContext(PlaybackContext::album("al"));
    }
    SystemLoopClock clock;
    Player player{std::make_unique<OfflineOutput>(), clock};
    RecordingWalk walk;
    DetailTrackList list{DetailTrackList::Page::Album};
};

TEST_F(DetailList, ClicksDriveTheSelectionAndItsAnchor) {
    list.setList(songs(8), {});
    using K = RowClick::Kind;
    list.handleRowClick(K::Single, 2);
    list.handleRowClick(K::Shift, 5);
    EXPECT_EQ(selected(list), (std::set<std::string>{"s2", "s3", "s4", "s5"}));
    EXPECT_EQ(list.selectionAnchor(), 2);
    list.handleRowClick(K::Shift, 3); // a Shift click only adds
    EXPECT_EQ(selected(list).size(), 4u);
    EXPECT_EQ(list.selectionAnchor(), 2);

    // Select/Deselect from the menu keep the anchor: the next Shift click extends from 2.
    EXPECT_TRUE(list.triggerMenu(7, QStringLiteral("Select")));
    EXPECT_TRUE(list.triggerMenu(3, QStringLiteral("Deselect")));
    EXPECT_EQ(selected(list), (std::set<std::string>{"s2", "s4", "s5", "s7"}));
    EXPECT_EQ(list.selectionAnchor(), 2);
    list.handleRowClick(K::Shift, 0);
    EXPECT_EQ(selected(list), (std::set<std::string>{"s0", "s1", "s2", "s4", "s5", "s7"}));

    list.handleRowClick(K::Command, 4);
    EXPECT_FALSE(list.selection().contains("s4"));
    EXPECT_EQ(list.selectionAnchor(), 4);
    list.handleRowClick(K::Single, 99); // outside: nothing
    EXPECT_EQ(list.selectionAnchor(), 4);
    EXPECT_TRUE(player.naturalQueue().empty());
}

// The page's keys are the song lists' (RowKeys), from the row last clicked; Return plays the
// page from the current row, the menu key asks for its menu.
TEST_F(DetailList, KeysMoveFromTheClickedRowAndReturnPlaysThePageFromIt) {
    list.setList(songs(8), {});
    QSignalSpy menus(&list, &DetailTrackList::menuRequested);
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_FALSE(list.pressKey(Qt::Key_A, Qt::NoModifier, 3));
    EXPECT_FALSE(list.pressKey(Qt::Key_Down, Qt::ControlModifier, 3)) << "the window's shortcut";
    list.handleRowClick(RowClick::Kind::Single, 2);
    EXPECT_TRUE(list.pressKey(Qt::Key_Down, Qt::NoModifier, 3));
    EXPECT_EQ(selected(list), (std::set<std::string>{"s3"}));
    EXPECT_TRUE(list.pressKey(Qt::Key_PageDown, Qt::ShiftModifier, 3));
    EXPECT_EQ(selected(list), (std::set<std::string>{"s3", "s4", "s5", "s6"}));
    EXPECT_EQ(list.currentRow(), 6);
    EXPECT_TRUE(list.pressKey(Qt::Key_Home, Qt::KeypadModifier, 3));
    EXPECT_EQ(selected(list), (std::set<std::string>{"s0"}));
    EXPECT_TRUE(list.pressKey(Qt::Key_F10, Qt::ShiftModifier, 3));
    ASSERT_EQ(menus.count(), 1);
    EXPECT_EQ(menus.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(list.pressKey(Qt::Key_Menu, Qt::NoModifier, 3));
    EXPECT_EQ(menus.count(), 2);
    EXPECT_TRUE(list.pressKey(Qt::Key_End, Qt::NoModifier, 3));
    EXPECT_TRUE(list.pressKey(Qt::Key_Return, Qt::NoModifier, 3));
    EXPECT_TRUE(playing(player, "s7"));
    // A new list keeps the current row on its song.
    std::vector<Track> reversed = songs(8);
    std::reverse(reversed.begin(), reversed.end());
    list.setList(reversed, {});
    EXPECT_EQ(list.currentRow(), 0);
}

TEST_F(DetailList, ADoubleClickPlaysThePageListFromTheRowAndSilencesOneChange) {
    list.setList(songs(30), {});
    list.handleRowClick(RowClick::Kind::Single, 12);
    list.handleRowClick(RowClick::Kind::Double, 12);
    EXPECT_TRUE(list.selection().empty());
    EXPECT_EQ(list.selectionAnchor(), 12);
    ASSERT_TRUE(playing(player, "s12"));
    EXPECT_EQ(player.naturalQueue().size(), 30u);
    EXPECT_EQ(player.activeContext(), PlaybackContext::album("al"));
    // The change the double click caused did not scroll; the flag is spent.
    EXPECT_TRUE(walk.starts.empty());
    EXPECT_FALSE(list.isProgrammaticPlay());

    // The player moves on by itself: the list walks one row.
    player.next();
    ASSERT_TRUE(playing(player, "s13"));
    ASSERT_TRUE(runUntil([&] { return !walk.starts.empty(); }));
    ASSERT_EQ(walk.starts.size(), 1u);
    EXPECT_EQ(walk.starts[0].from, 12);
    EXPECT_EQ(walk.starts[0].to, 13);
    EXPECT_EQ(walk.starts[0].count, 30);

    // Command and Shift double clicks toggle or add twice and never play.
    list.handleRowClick(RowClick::Kind::Command, 3);
    list.handleRowClick(RowClick::Kind::Command, 3);
    EXPECT_TRUE(list.selection().empty());
    EXPECT_EQ(player.currentTrack()->id, "s13");
}

TEST_F(DetailList, NowPlayingChangesJumpWalkOrLeaveTheListAlone) {
    list.setList(songs(60), {});
    QSignalSpy centred(&list, &DetailTrackList::centerRowRequested);
    const std::optional<Track> outside = song("elsewhere");
    static const struct {
        const char* label;
        std::optional<int> from; // a row, or -1 for a song not listed
        std::optional<int> to;
        bool walks;
        std::optional<int> centre;
    } rows[] = {
        {"10 to 11 walks", 10, 11, true, std::nullopt},
        {"from outside to 40 jumps", -1, 40, false, 40},
        {"from nothing to 5 jumps", std::nullopt, 5, false, 5},
        {"to a song not listed", 3, -1, false, std::nullopt},
        {"to no song", 3, std::nullopt, false, std::nullopt},
        {"the same row jumps", 7, 7, false, 7},
    };
    const std::vector<Track> tracks = list.tracks();
    const auto pick = [&](std::optional<int> row) -> std::optional<Track> {
        if (!row) {
            return std::nullopt;
        }
        return *row < 0 ? outside : tracks[static_cast<size_t>(*row)];
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        walk.starts.clear();
        centred.clear();
        const int cancels = walk.cancels;
        list.followNowPlaying(pick(row.from), pick(row.to));
        EXPECT_EQ(walk.cancels, cancels + 1); // every change stops the running walk first
        EXPECT_EQ(walk.starts.size(), row.walks ? 1u : 0u);
        ASSERT_EQ(centred.size(), row.centre ? 1 : 0);
        if (row.centre) {
            EXPECT_EQ(centred.at(0).at(0).toInt(), *row.centre);
        }
    }
}

TEST_F(DetailList, AnUnchangedSongAfterADoubleClickSilencesTheNextChange) {
    list.setList(songs(20), {});
    list.handleRowClick(RowClick::Kind::Double, 4);
    ASSERT_TRUE(playing(player, "s4"));
    ASSERT_TRUE(runUntil([&] { return !list.isProgrammaticPlay(); }));
    // Playing the same song again does not change it, so the flag waits for the next change.
    list.handleRowClick(RowClick::Kind::Double, 4);
    QCoreApplication::processEvents();
    EXPECT_TRUE(list.isProgrammaticPlay());
    list.followNowPlaying(list.tracks()[4], list.tracks()[9]);
    EXPECT_TRUE(walk.starts.empty());
    list.followNowPlaying(list.tracks()[9], list.tracks()[10]);
    EXPECT_EQ(walk.starts.size(), 1u);
}

TEST_F(DetailList, MenusActOnTheClickedRowAndBulkEditCountsSelectedIds) {
    RemovalModel removal;
    ShareLinkModel shareLink{ShareLookups{}};
    list.setRemoval(&removal);
    list.setShareLink(&shareLink);
    std::vector<Track> tracks = songs(4);
    tracks[3].artistName = "";
    tracks[3].artistId = "";
    list.setList(tracks, {DetailGroup{0, "Album Artist"}});

    EXPECT_EQ(list.menuTitles(0), (QStringList{"Favorite", "-", "Go to Artist", "Share\u2026", "-",
                                               "Get Info", "Remove from Library", "-", "Select"}));
    EXPECT_FALSE(list.menuTitles(3).contains("Go to Artist"));
    EXPECT_TRUE(list.menuTitles(9).isEmpty());
    // The second line falls back to the album's artist.
    const auto secondary = list.rows()->data(list.rows()->index(3), TrackListModel::SecondaryRole);
    EXPECT_EQ(secondary.toString(), QStringLiteral("Album Artist"));

    list.handleRowClick(RowClick::Kind::Single, 0);
    list.handleRowClick(RowClick::Kind::Command, 2);
    // Share, info and removal act on the right-clicked row, not on the selection.
    EXPECT_TRUE(list.triggerMenu(1, QStringLiteral("Share\u2026")));
    EXPECT_EQ(shareLink.pending()->id(), "track:s1");
    EXPECT_TRUE(list.triggerMenu(1, QStringLiteral("Get Info")));
    EXPECT_EQ(list.editingTrackId(), QStringLiteral("s1"));
    EXPECT_TRUE(list.triggerMenu(1, QStringLiteral("Remove from Library")));
    EXPECT_EQ(removal.pending()->id, "s1");
    EXPECT_EQ(removal.pending()->kind, RemoveTarget::Kind::Song);

    // The bulk item counts ids, even of songs that left the list; the sheet gets listed ones.
    EXPECT_TRUE(list.menuTitles(1).contains("Edit 2 Tracks"));
    list.setList({tracks[2], tracks[1]}, {});
    EXPECT_TRUE(list.triggerMenu(0, QStringLiteral("Edit 2 Tracks")));
    EXPECT_TRUE(list.showingBulkEdit());
    EXPECT_EQ(idsOf(list.selectedTracks()), std::vector<std::string>{"s2"});
    list.setShowingBulkEdit(false);
    EXPECT_EQ(list.selectedCount(), 2); // closing the sheet keeps the selection

    DetailTrackList artistList(DetailTrackList::Page::Artist);
    artistList.setList(songs(2), {});
    EXPECT_EQ(artistList.menuTitles(0),
              (QStringList{"Favorite", "-", "Go to Album", "Share\u2026", "-", "Get Info",
                           "Remove from Library", "-", "Select"}));
}

// An album page's row goes to the song's artist, an artist page's row to its album.
TEST_F(DetailList, GoToOpensTheOtherPageInTheWindow) {
    WindowLibrary lookups;
    lookups.albumTitle = [](const std::string&) { return std::optional<std::string>("Al"); };
    lookups.artistName = [](const std::string&) { return std::optional<std::string>("A"); };
    WindowContext window{lookups};
    list.setNavigator(&window);
    list.setList(songs(2), {});
    EXPECT_TRUE(list.triggerMenu(1, QStringLiteral("Go to Artist")));
    ASSERT_EQ(window.path().size(), 1u);
    EXPECT_EQ(window.path().back().kind, BrowsePage::Kind::Artist);
    EXPECT_EQ(window.path().back().id, "ar-A");

    DetailTrackList artistList(DetailTrackList::Page::Artist);
    artistList.setNavigator(&window);
    artistList.setList(songs(2), {});
    EXPECT_TRUE(artistList.triggerMenu(0, QStringLiteral("Go to Album")));
    ASSERT_EQ(window.path().size(), 2u);
    EXPECT_EQ(window.path().back().kind, BrowsePage::Kind::Album);
    EXPECT_EQ(window.path().back().id, "al");
}

TEST_F(DetailList, InsideAWindowTheSheetsOpenThroughIt) {
    WindowContext window{WindowLibrary{}};
    list.setNavigator(&window);
    QSignalSpy info(&window, &WindowContext::trackInfoRequested);
    QSignalSpy edit(&window, &WindowContext::tracksEditRequested);
    std::vector<Track> tracks = songs(4);
    list.setList(tracks, {});

    EXPECT_TRUE(list.triggerMenu(2, QStringLiteral("Get Info")));
    ASSERT_EQ(info.count(), 1);
    EXPECT_EQ(info.at(0).at(0).toString(), QStringLiteral("s2"));
    EXPECT_TRUE(list.editingTrackId().isEmpty()); // the window's sheet, not the page's

    // Three selected, one of them gone from the list: the item counts three, the sheet gets
    // the two listed songs in list order.
    list.handleRowClick(RowClick::Kind::Command, 3);
    list.handleRowClick(RowClick::Kind::Command, 0);
    list.handleRowClick(RowClick::Kind::Command, 1);
    list.setList({tracks[0], tracks[3], tracks[2]}, {});
    EXPECT_TRUE(list.triggerMenu(0, QStringLiteral("Edit 3 Tracks")));
    ASSERT_EQ(edit.count(), 1);
    EXPECT_EQ(edit.at(0).at(0).toStringList(), (QStringList{"s0", "s3"}));
    EXPECT_FALSE(list.showingBulkEdit());
    EXPECT_EQ(list.selectedCount(), 3);

    // None of the selected songs listed: no sheet opens, so nothing can be written.
    list.setList({tracks[2]}, {});
    EXPECT_TRUE(list.triggerMenu(0, QStringLiteral("Edit 3 Tracks")));
    EXPECT_EQ(edit.count(), 1);
}

TEST_F(DetailList, DividersAreDecidedPerGroupAndBulkEditKeepsTheLoadedOrder) {
    // Two groups: the first spans two discs, the second one disc.
    std::vector<Track> tracks{song("a", 1), song("b", 2), song("c", 2), song("d", 1), song("e", 1)};
    std::vector<Track> loaded{tracks[3], tracks[4], tracks[0], tracks[1], tracks[2], tracks[0]};
    DetailTrackList artistList(DetailTrackList::Page::Artist);
    artistList.setPlayer(&player);
    artistList.setContext(PlaybackContext::artist("ar"));
    artistList.setList(tracks, {DetailGroup{0, ""}, DetailGroup{3, ""}}, loaded);
    const TrackListModel& rows = *artistList.rows();
    std::vector<int> discs;
    std::vector<bool> padded;
    for (int row = 0; row < rows.rowCount(); ++row) {
        discs.push_back(rows.data(rows.index(row), TrackListModel::DiscRole).toInt());
        padded.push_back(rows.data(rows.index(row), TrackListModel::DiscPaddedRole).toBool());
    }
    EXPECT_EQ(discs, (std::vector<int>{1, 2, 0, 0, 0}));
    EXPECT_EQ(padded, (std::vector<bool>{false, true, false, false, false}));

    for (const int row : {4, 0, 3}) {
        artistList.handleRowClick(RowClick::Kind::Command, row);
    }
    EXPECT_EQ(idsOf(artistList.selectedTracks()), (std::vector<std::string>{"d", "e", "a"}));

    // A double click on the second group's second row plays the page list from 3 + 1.
    artistList.handleRowClick(RowClick::Kind::Double, 4);
    ASSERT_TRUE(playing(player, "e"));
    EXPECT_EQ(player.currentIndex(), 4);
    EXPECT_EQ(player.activeContext(), PlaybackContext::artist("ar"));
}

} // namespace
} // namespace vorrata
