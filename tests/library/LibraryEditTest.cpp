/*
 * Pins down what other code may rely on in an edit: the ids and conflict key it reports, its
 * equality, its copy without artwork, and its effect on a playlist's songs. Two helpers build the
 * inputs from constants, so edits in a test differ only where the test says so. Keys are the
 * shared thread: edits whose keys are equal text compete for the same thing, whatever their kind.
 * The playlist test folds a sequence of edits over stored songs, so the order of the edits matters
 * there.
 */
#include "library/LibraryEdit.h"

#include "EditPrinters.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

using Edit = LibraryEdit;
using Kind = LibraryEdit::TargetKind;

// Everything but the artwork is constant, so two tracks from here differ in their artwork or not
// at all.
Edit::TrackInfo track(std::optional<std::string> art) {
    return {"So What", "Miles Davis", "Kind of Blue", "alb-1", "art-1", 562000, std::move(art)};
}

// The fixed "e-1" and the default "mac" show up in expected keys: an Unknown edit's key ends in
// the edit id, and an AddSyncTarget key holds the device id. Changing either constant breaks those
// rows.
Edit edit(Edit::Change change, std::string deviceId = "mac") {
    return Edit{"e-1", std::move(deviceId), 1000, std::move(change), std::nullopt};
}

TEST(LibraryEdit, NamesPlaylistSongAndConflictKeyPerKind) {
    struct Row {
        Edit::Change change;
        std::optional<std::string> playlistId;
        std::optional<std::string> songId;
        std::string key;
    };
    const std::optional<std::string> none;
    // Adding and removing the same song share one key, and so do the four kinds that create,
    // archive, restore or delete a playlist, while a rename and a reorder have keys of their own.
    // Ids go in as they are: the artist "x:y" gives "target:d1:ARTIST:x:y", so a key cannot be
    // split at its colons to get the parts back. Values such as the conversion's 320 stay out of
    // the key.
    const Row rows[] = {
        {{Edit::Favorite{"s1", true}}, none, "s1", "fav:s1"},
        {{Edit::AddToPlaylist{"p1", "s1"}}, "p1", "s1", "member:p1:s1"},
        {{Edit::RemoveFromPlaylist{"p1", "s1"}}, "p1", "s1", "member:p1:s1"},
        {{Edit::CreatePlaylist{"p1", "Mix"}}, "p1", none, "state:p1"},
        {{Edit::ArchivePlaylist{"p1"}}, "p1", none, "state:p1"},
        {{Edit::RestorePlaylist{"p1"}}, "p1", none, "state:p1"},
        {{Edit::DeletePlaylistForever{"p1"}}, "p1", none, "state:p1"},
        {{Edit::RenamePlaylist{"p1", "Mix"}}, "p1", none, "name:p1"},
        {{Edit::ReorderPlaylist{"p1", {"s2", "s1"}}}, "p1", none, "order:p1"},
        // The author's own device id, not "mac", goes into an addSyncTarget key.
        {{Edit::AddSyncTarget{Kind::Album, "a1"}}, none, none, "target:mac:ALBUM:a1"},
        {{Edit::SetSyncTarget{"d1", Kind::Artist, "x:y", false}},
         none,
         none,
         "target:d1:ARTIST:x:y"},
        {{Edit::SetWholeLibrary{"d1", true}}, none, none, "target:d1:FULL_LIBRARY"},
        {{Edit::SetConversion{"d1", true, 320}}, none, none, "convert:d1"},
        {{Edit::ReplaceAutoPlaylist{"auto_recently_added", {"s1"}, {}, {}}},
         "auto_recently_added",
         none,
         "auto:auto_recently_added"},
        {{Edit::Unknown{"favorite"}}, none, none, "unknown:e-1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        // The ids come from the change alone, but the key is asked of the whole edit, because some
        // keys need its device id or its own id.
        auto e = edit(row.change);
        EXPECT_EQ(e.change.playlistId(), row.playlistId);
        EXPECT_EQ(e.change.songId(), row.songId);
        EXPECT_EQ(e.key(), row.key);
    }
}

TEST(LibraryEdit, PhoneAddSyncTargetCompetesWithDesktopSetSyncTarget) {
    // AddSyncTarget carries no device, so the "d1" in this key is the edit's author. The desktop
    // edit below is authored by "mac" and names "d1" inside its change.
    auto phone = edit({Edit::AddSyncTarget{Kind::Playlist, "p1"}}, "d1");
    auto desktop = edit({Edit::SetSyncTarget{"d1", Kind::Playlist, "p1", false}});
    EXPECT_EQ(phone.key(), "target:d1:PLAYLIST:p1");
    EXPECT_EQ(desktop.key(), phone.key());
}

TEST(LibraryEdit, TargetKindTextIsExact) {
    // Case and trailing spaces count. "FULL_LIBRARY" is refused although it stands in
    // whole-library keys, because it is not the text of a target kind.
    const std::pair<std::string, std::optional<Kind>> rows[] = {
        {"SONG", Kind::Song},   {"PLAYLIST", Kind::Playlist},   {"ARTIST", Kind::Artist},
        {"ALBUM", Kind::Album}, {"album", std::nullopt},        {"ALBUM ", std::nullopt},
        {"", std::nullopt},     {"FULL_LIBRARY", std::nullopt},
    };
    for (const auto& [text, kind] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(targetKindFromText(text), kind);
        if (kind) {
            EXPECT_EQ(targetKindText(*kind), text);
        }
    }
}

TEST(LibraryEdit, EqualityComparesEveryFieldInOrder) {
    auto base = edit({Edit::ReorderPlaylist{"p1", {"s1", "s2"}}});
    auto reordered = edit({Edit::ReorderPlaylist{"p1", {"s2", "s1"}}});
    auto withTrack = base;
    // The base edit has no track, so this differs from it by a track being present at all; withArt
    // then differs from withTrack by the artwork alone.
    withTrack.track = track(std::nullopt);
    auto withArt = base;
    withArt.track = track("AAAA");
    // These two hold the same playlist and song, so only the kind of change can tell them apart.
    auto otherKindSameValues = edit({Edit::RemoveFromPlaylist{"p1", "s1"}});
    auto sameValuesAdd = edit({Edit::AddToPlaylist{"p1", "s1"}});

    EXPECT_EQ(base, edit({Edit::ReorderPlaylist{"p1", {"s1", "s2"}}}));
    EXPECT_NE(base, reordered);
    EXPECT_NE(base, withTrack);
    EXPECT_NE(withTrack, withArt);
    EXPECT_NE(otherKindSameValues, sameValuesAdd);

    Edit::ReplaceAutoPlaylist list{"auto_x", {"s1"}, {{"s1", track(std::nullopt)}}, {{"a", "A"}}};
    auto moreArts = list;
    // One copy gains an entry and the other keeps its keys but changes a value, so comparing only
    // the size or only the keys of the map would not be enough.
    moreArts.arts.emplace("b", "B");
    auto otherArt = list;
    otherArt.arts["a"] = "Z";
    EXPECT_EQ(edit({list}), edit({list}));
    EXPECT_NE(edit({list}), edit({moreArts}));
    EXPECT_NE(edit({list}), edit({otherArt}));
}

TEST(LibraryEdit, RelayCopyTakesOutEveryPieceOfArtwork) {
    auto favourite = edit({Edit::Favorite{"s1", true}});
    favourite.track = track("AAAA");
    auto expected = favourite;
    // The track itself must survive with its title and other fields; only its artwork goes.
    expected.track = track(std::nullopt);
    EXPECT_EQ(favourite.relayCopy(), expected);

    // Artwork sits in two places here: in the tracks, and in the separate map of arts. The copy
    // empties the map but keeps both track entries, including the one that had no artwork to begin
    // with.
    auto list =
        edit({Edit::ReplaceAutoPlaylist{"auto_recently_added",
                                        {"s1", "s2"},
                                        {{"s1", track("AAAA")}, {"s2", track(std::nullopt)}},
                                        {{"alb-1", "BBBB"}}}});
    auto listExpected =
        edit({Edit::ReplaceAutoPlaylist{"auto_recently_added",
                                        {"s1", "s2"},
                                        {{"s1", track(std::nullopt)}, {"s2", track(std::nullopt)}},
                                        {}}});
    EXPECT_EQ(list.relayCopy(), listExpected);

    // Nothing to take out: the copy is the edit itself.
    auto plain = edit({Edit::RenamePlaylist{"p1", "Mix"}});
    EXPECT_EQ(plain.relayCopy(), plain);
}

// A playlist's songs after edits, as the library applies them: each row starts from the
// stored songs a, b and c of playlist "p".
TEST(LibraryEdit, PlaylistMembersAfterEditsFollowTheLibrarysRules) {
    struct Row {
        const char* name;
        std::string playlistId;
        std::vector<Edit> edits;
        std::vector<std::string> after;
    };
    // In the reorder row the add gives a, b, c, d; the order d, c, x then puts d and c first,
    // skips x because it is no member, and lets a and b follow in their old order. Favorites work
    // from the front: d gives d, a, b, c, unfavouriting b leaves d, a, c, and favouriting c,
    // already a member, moves it to the front. A plain add leaves a member in place.
    const Row rows[] = {
        {"adds go at the end, in their order",
         "p",
         {edit({Edit::AddToPlaylist{"p", "d"}}), edit({Edit::AddToPlaylist{"p", "e"}})},
         {"a", "b", "c", "d", "e"}},
        {"a member added again stays where it is",
         "p",
         {edit({Edit::AddToPlaylist{"p", "a"}}), edit({Edit::AddToPlaylist{"p", "d"}}),
          edit({Edit::AddToPlaylist{"p", "d"}})},
         {"a", "b", "c", "d"}},
        {"a removal, then the song added back at the end",
         "p",
         {edit({Edit::RemoveFromPlaylist{"p", "a"}}), edit({Edit::AddToPlaylist{"p", "a"}})},
         {"b", "c", "a"}},
        {"a reorder names an added song; songs it leaves out follow",
         "p",
         {edit({Edit::AddToPlaylist{"p", "d"}}),
          edit({Edit::ReorderPlaylist{"p", {"d", "c", "x"}}})},
         {"d", "c", "a", "b"}},
        {"another playlist's edits and other kinds change nothing",
         "p",
         {edit({Edit::AddToPlaylist{"q", "d"}}), edit({Edit::RemoveFromPlaylist{"q", "a"}}),
          edit({Edit::RenamePlaylist{"p", "Road"}}), edit({Edit::Favorite{"d", true}})},
         {"a", "b", "c"}},
        {"the Favorites playlist: a favourite first, an unfavourite gone",
         "auto_favorites",
         {edit({Edit::Favorite{"d", true}}), edit({Edit::Favorite{"b", false}}),
          edit({Edit::Favorite{"c", true}})},
         {"c", "d", "a"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(playlistMembersAfter({"a", "b", "c"}, row.playlistId, row.edits), row.after);
    }
}

} // namespace
} // namespace vorrata
