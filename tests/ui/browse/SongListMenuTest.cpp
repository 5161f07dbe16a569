/*
 * Checks what a song row's context menu holds and what its entries do, with no window involved:
 * `songMenuEntries` takes a track, a page, a selection and a `SongMenuActions` of test callbacks
 * and returns plain entries. One test flattens those entries to text through `titles` and compares
 * whole menus; the next runs the handlers and reads the log that the callbacks wrote. The last
 * test turns to `SongListController`, which decides which tracks a selection yields and in what
 * order.
 */
#include "ui/browse/SongListController.h"
#include "ui/browse/SongListMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

// The default album and artist ids are not empty, and both "Go to" entries depend on that; pass ""
// for a track without them. The title is built from `track.id` because the parameter `id` has
// already been moved from.
Track song(std::string id, std::string albumId = "al", std::string artistId = "ar") {
    Track track{};
    track.id = std::move(id);
    track.title = "T " + track.id;
    track.albumId = std::move(albumId);
    track.artistId = std::move(artistId);
    return track;
}

Playlist playlist(std::string id, std::string name) {
    Playlist value{};
    value.id = std::move(id);
    value.name = std::move(name);
    return value;
}

// The menu as text: titles, "-" for separators, submenus as "Title[a,b]".
std::vector<std::string> titles(const std::vector<NeonMenuEntry>& entries) {
    // Calls itself for a submenu's inner entries. Each inner title is followed by a comma, the
    // last one too, so Road and Gym read "Add to Playlist[Road,Gym,]" and an expected text needs
    // that trailing comma.
    std::vector<std::string> out;
    for (const NeonMenuEntry& entry : entries) {
        if (entry.kind() == MenuEntryKind::Separator) {
            out.push_back("-");
        } else if (entry.kind() == MenuEntryKind::Submenu) {
            std::string text = entry.title().toStdString() + "[";
            for (const std::string& inner : titles(entry.entries())) {
                text += inner + ",";
            }
            out.push_back(text + "]");
        } else {
            out.push_back(entry.title().toStdString());
        }
    }
    return out;
}

using Titles = std::vector<std::string>;

TEST(SongListMenuTest, EntriesFollowTheContextThePlaylistsAndTheSelection) {
    // System playlists take no songs by hand: with this list alone the menu has no "Add to
    // Playlist" entry, and from `mixed` the submenu offers Road and Gym but not Recently Added.
    const std::vector<Playlist> onlySystem{playlist("auto_favorites", "Favorites")};
    const std::vector<Playlist> mixed{playlist("auto_recent", "Recently Added"),
                                      playlist("p1", "Road"), playlist("p2", "Gym")};
    const struct {
        const char* label;
        Track track;
        SongMenuPage page;
        std::vector<Playlist> playlists;
        bool favorite;
        RowSelection selection;
        Titles titles;
    } rows[] = {
        {"songs screen, only system playlists",
         song("a"),
         SongMenuPage::songs(),
         onlySystem,
         false,
         {},
         {"Favorite", "-", "Go to Album", "Go to Artist", "Share\u2026", "-", "Get Info",
          "Remove from Library", "-", "Select"}},
        {"playlist page, a favourite, user playlists",
         song("a"),
         SongMenuPage::playlist("p1"),
         mixed,
         true,
         {"a"},
         {"Unfavorite", "Add to Playlist[Road,Gym,]", "Remove from Playlist", "-", "Go to Album",
          "Go to Artist", "Share\u2026", "-", "Get Info", "Remove from Library", "-", "Deselect"}},
        // Two others selected: the bulk edit counts them whatever row the menu is on.
        {"no album or artist ids, two selected",
         song("c", "", ""),
         SongMenuPage::songs(),
         {},
         false,
         {"a", "b"},
         {"Favorite", "-", "Share\u2026", "-", "Get Info", "Remove from Library", "-", "Select",
          "Edit 2 Tracks"}},
        // A work's own page offers no playlists and does not lead back to itself.
        {"album page, user playlists",
         song("a"),
         SongMenuPage::album(),
         mixed,
         false,
         {},
         {"Favorite", "-", "Go to Artist", "Share\u2026", "-", "Get Info", "Remove from Library",
          "-", "Select"}},
        {"artist page, two selected",
         song("a"),
         SongMenuPage::artist(),
         mixed,
         true,
         {"a", "b"},
         {"Unfavorite", "-", "Go to Album", "Share\u2026", "-", "Get Info", "Remove from Library",
          "-", "Deselect", "Edit 2 Tracks"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        SongMenuActions actions;
        // Both callbacks read the current row by reference, so `actions` is made anew in each pass
        // and does not outlive the row it answers for.
        actions.isFavorite = [&](const std::string&) { return row.favorite; };
        actions.playlists = [&] { return row.playlists; };
        EXPECT_EQ(titles(songMenuEntries(row.track, row.page, row.selection, actions)), row.titles);
    }
}

TEST(SongListMenuTest, EntriesCallTheirActionWithTheRowsIds) {
    std::vector<std::string> calls;
    SongMenuActions actions;
    actions.playlists = [] { return std::vector<Playlist>{playlist("p9", "Mix")}; };
    actions.toggleFavorite = [&](const std::string& id) { calls.push_back("fav " + id); };
    actions.addToPlaylist = [&](const std::string& p, const std::string& s) {
        calls.push_back("add " + p + " " + s);
    };
    // The song comes first here and the playlist second, the reverse of `addToPlaylist`. Both are
    // strings, so a swap would still compile; the logged text is what tells them apart.
    actions.removeFromPlaylist = [&](const std::string& s, const std::string& p) {
        calls.push_back("remove " + s + " " + p);
    };
    actions.openAlbum = [&](const std::string& id) { calls.push_back("album " + id); };
    // The indices below follow the order of a playlist page's menu: 0 favorite, 1 the playlist
    // submenu, 2 removal, 3 a separator, 4 album, 5 artist. A new entry near the top shifts them
    // all.
    const auto entries =
        songMenuEntries(song("s1", "al1"), SongMenuPage::playlist("p2"), {}, actions);
    entries[0].handler()();
    entries[1].entries()[0].handler()();
    entries[2].handler()();
    entries[4].handler()();
    // An action the window did not wire does nothing.
    entries[5].handler()();
    EXPECT_EQ(calls,
              (std::vector<std::string>{"fav s1", "add p9 s1", "remove s1 p2", "album al1"}));
}

TEST(SongListMenuTest, TheBulkEditTakesTheSelectionInInputOrder) {
    SongListController list({}, true);
    // "a" stands in the list twice but is selected by id, so it comes back once, at its first
    // place. "c" is toggled on and off again, which leaves "a" and "b" in list order although "b"
    // was selected first.
    list.setTracks({song("c"), song("a"), song("b"), song("a")});
    list.toggleSelection("b");
    list.toggleSelection("a");
    list.toggleSelection("c");
    list.toggleSelection("c");
    std::vector<std::string> ids;
    for (const Track& track : list.selectedTracks()) {
        ids.push_back(track.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
    // The last toggle took "c" out of the selection, and that leaves no anchor for a later range.
    EXPECT_FALSE(list.selectionAnchor());
}

} // namespace
} // namespace vorrata
