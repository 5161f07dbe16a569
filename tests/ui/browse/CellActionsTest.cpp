/*
 * Builds the album and artist menus from plain values and compares their titles, then runs menu
 * entries and actions against a real library holding two songs on one album. CellActions connects
 * the library model, the player and three request models: play and queue actions read songs and
 * hand them to the player, while the remove, info and share entries leave a pending request in
 * their own model. The reads are asynchronous, so a test awaits each one before it looks at the
 * player.
 */
#include "ui/browse/CellActions.h"

#include "../shell/LibraryModelTestSupport.h"
#include "audio/OfflineOutput.h"
#include "library/RandomSource.h"
#include "playback/LoopClock.h"
#include "playback/Player.h"
#include "ui/shell/AlbumInfoModel.h"
#include "ui/shell/RemovalModel.h"
#include "ui/sharing/ShareLinkModel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vorrata {
namespace {

// Flattens one menu level for comparison. A separator becomes "--", and a submenu gives just its
// own title, so its children need a second call on entries().
std::vector<QString> titles(const std::vector<NeonMenuEntry>& entries) {
    std::vector<QString> result;
    for (const auto& entry : entries) {
        result.push_back(entry.kind() == MenuEntryKind::Separator ? QStringLiteral("--")
                                                                  : entry.title());
    }
    return result;
}

// The id, year and remaining fields are fixed, so two menus built from these albums can differ
// through the name, the artist or the playlists alone.
Album album(std::string name, std::string artist) {
    return Album{"al", std::move(name), std::move(artist), "ar", 2001, 2, std::nullopt};
}

Playlist playlist(std::string id, std::string name) {
    Playlist value{};
    value.id = std::move(id);
    value.name = std::move(name);
    return value;
}

TEST(AlbumMenu, EntriesFollowShareabilityAndUserPlaylists) {
    // Both ids begin with "auto_". With nothing but such playlists there is no "Add to Playlist"
    // entry at all, as the list below shows.
    const std::vector<Playlist> system{playlist("auto_favorites", "Favorites"),
                                       playlist("auto_recently_added", "Recently Added")};
    const std::vector<QString> plain{
        "Play Next",     "Add to Queue", "Shuffle \u201cBlue <b>Hour</b>\u201d",
        "Share\u2026",   "--",           "Get Info",
        "Get Album Art", "--",           "Remove from Library"};
    EXPECT_EQ(titles(AlbumMenu::build(album("Blue <b>Hour</b>", "Ann"), system, {})), plain);

    // Index 3 is the share entry. The artist "Various Artists" removes it and leaves the other
    // eight entries in place, including the separator after it.
    auto various = plain;
    various[2] = "Shuffle \u201cHits\u201d";
    various.erase(various.begin() + 3);
    EXPECT_EQ(titles(AlbumMenu::build(album("Hits", "Various Artists"), system, {})), various);

    std::vector<std::string> added;
    AlbumMenu::Actions actions;
    actions.addToPlaylist = [&](const Album& a, const std::string& id) {
        added.push_back(a.name + ">" + id);
    };
    auto withMine = system;
    // One own playlist goes between the two system ones and the other at the end, so the submenu
    // has to pick them out one by one and keep their order.
    withMine.insert(withMine.begin() + 1, playlist("p1", "<i>Mine</i>"));
    withMine.push_back(playlist("p2", "Road"));
    const auto entries = AlbumMenu::build(album("Hits", "Ann"), withMine, actions);
    ASSERT_EQ(entries[5].kind(), MenuEntryKind::Submenu);
    EXPECT_EQ(entries[5].title(), "Add to Playlist");
    EXPECT_EQ(titles(entries[5].entries()), (std::vector<QString>{"<i>Mine</i>", "Road"}));
    EXPECT_EQ(entries[6].kind(), MenuEntryKind::Separator);
    // handler() returns the callable and the second pair of parentheses runs it. Child 1 is
    // "Road", so the action receives the id "p2" and not the title.
    entries[5].entries()[1].handler()();
    EXPECT_EQ(added, (std::vector<std::string>{"Hits>p2"}));
}

TEST(ArtistMenu, ShareOnlyForUsableNames) {
    const Artist named{"a", "Ann", 1, 2, std::nullopt};
    // The leading space and lower case are deliberate: the name still counts as unknown. The
    // separator disappears together with the share entry, so the menu doesn't open with a line.
    const Artist unknown{"u", " unknown artist", 1, 2, std::nullopt};
    EXPECT_EQ(titles(ArtistMenu::build(named, {})),
              (std::vector<QString>{"Share\u2026", "--", "Remove from Library"}));
    EXPECT_EQ(titles(ArtistMenu::build(unknown, {})),
              (std::vector<QString>{"Remove from Library"}));
}

// Gives each test a freshly scanned library with its own player and request models. modelRoads
// owns the library and is declared first, so it is destroyed after the members below it; clock
// comes before player because player's initializer uses it.
class CellActionsOnALibrary : public test::LibraryModelTest {
protected:
    void SetUp() override {
        test::song(music, "a", "One", "Ann", "Alb", "2001");
        test::song(music, "b", "Two", "Ann", "Alb", "2001");
        test::scanInto(music);
        modelRoads = makeLibrary();
        model = &modelRoads->library;
        test::await(model->reload());
        // Both songs share artist, album and year and so form one album. A fatal failure in SetUp
        // keeps the test body from running, which the tests rely on when they take
        // albums().front().
        ASSERT_EQ(model->albums().size(), 1u);
    }

    std::unique_ptr<test::LibraryRoads> modelRoads;
    // Points into *modelRoads and doesn't own anything; it is valid as long as modelRoads is.
    LibraryModel* model = nullptr;
    SystemLoopClock clock;
    Player player{std::make_unique<OfflineOutput>(), clock};
    RemovalModel removal;
    // This lookup answers with no album, so what pending() shows later comes from the menu entry
    // itself.
    AlbumInfoModel albumInfo{[](const std::string&) { return std::optional<Album>(); }};
    ShareLinkModel shareLink{ShareLookups{}};
};

TEST_F(CellActionsOnALibrary, PlayAndShuffleSetTheFlagAndTheAlbumContext) {
    CellActions actions(*model, modelRoads->edits, modelRoads->runner, player, removal, albumInfo, shareLink);
    const Album& album = model->albums().front();
    // Shuffle goes on, off and on again, so the flag must be written in both directions. The queue
    // holds 2 songs after every round because playing replaces it; appending would give 2, 4, 6.
    for (const bool shuffle : {true, false, true}) {
        test::await(actions.playAlbum(album, shuffle));
        EXPECT_EQ(player.shuffleEnabled(), shuffle);
        EXPECT_EQ(player.queue().size(), 2u);
        EXPECT_EQ(player.activeContext(), PlaybackContext::album(album.id));
    }
    // Play starts at the album's first song.
    test::await(actions.playAlbum(album, false));
    // The loop ended with shuffle on, so this play also has to switch it off before index 0 can
    // mean the album's first song.
    EXPECT_EQ(player.currentIndex(), 0);
}

TEST_F(CellActionsOnALibrary, AFailedOrEmptyReadLeavesThePlayerAlone) {
    CellActions actions(*model, modelRoads->edits, modelRoads->runner, player, removal, albumInfo, shareLink);
    const Album& album = model->albums().front();
    test::await(actions.playAlbum(album, false));
    // auto makes a copy here, so the later comparisons are against the queue as it was and not
    // against the live one.
    const auto queue = player.queue();

    Album missing = album;
    // The id matches no album, so the read gives no songs. Shuffle is requested as true to show
    // that the flag isn't touched before there are songs to play.
    missing.id = "no-such-album";
    test::await(actions.playAlbum(missing, true));
    test::await(actions.queueAlbum(missing, false));
    Playlist empty{};
    empty.id = "no-such-playlist";
    test::await(actions.playPlaylist(empty, true));
    EXPECT_EQ(player.queue(), queue);
    EXPECT_FALSE(player.shuffleEnabled());

    // A model that never read its library: the read fails, nothing happens.
    auto unreadRoads = makeLibrary();
    // reload() is not called on this second library. The actions built on it share the same
    // player, so the saved queue still serves for the comparison.
    LibraryModel* unread = &unreadRoads->library;
    CellActions cold(*unread, unreadRoads->edits, unreadRoads->runner, player, removal, albumInfo, shareLink);
    test::await(cold.playAlbum(album, true));
    EXPECT_EQ(player.queue(), queue);
    EXPECT_FALSE(player.shuffleEnabled());
}

TEST_F(CellActionsOnALibrary, QueueEntriesPassNoContextAndRequestsReachTheWindow) {
    CellActions actions(*model, modelRoads->edits, modelRoads->runner, player, removal, albumInfo, shareLink);
    const Album& album = model->albums().front();
    test::await(actions.playAlbum(album, false));
    test::await(actions.queueAlbum(album, false));
    // Queueing the album that is already playing keeps the duplicates: 2 + 2 = 4 songs.
    EXPECT_EQ(player.queue().size(), 4u);
    EXPECT_EQ(player.activeContext(), PlaybackContext::album(album.id));

    const auto menu = actions.albumMenu(album);
    // Searching by title keeps the steps below independent of entry positions. The result is an
    // iterator into menu, which therefore has to stay alive while it is used.
    const auto find = [&](const QString& title) {
        return std::find_if(menu.begin(), menu.end(),
                            [&](const NeonMenuEntry& e) { return e.title() == title; });
    };
    find("Remove from Library")->handler()();
    // Fatal, because the next lines dereference the optional.
    ASSERT_TRUE(removal.pending().has_value());
    EXPECT_EQ(removal.pending()->id, album.id);
    EXPECT_EQ(removal.pending()->songCount, 2);
    find("Get Info")->handler()();
    EXPECT_EQ(albumInfo.pending(), album);
    find("Share\u2026")->handler()();
    ASSERT_TRUE(shareLink.pending().has_value());

    // The share is tested again when chosen.
    shareLink.clear();
    // The copy keeps the id and changes the artist name alone. The request from the menu was
    // cleared first, so a value in pending() could come only from this call.
    Album renamed = album;
    renamed.artistName = "Unknown Artist";
    actions.shareAlbum(renamed);
    EXPECT_FALSE(shareLink.pending().has_value());
}

} // namespace
} // namespace vorrata
