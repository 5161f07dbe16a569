/*
 * Builds a search data set from a library's albums, artists, songs and playlists, and checks the
 * lookups, groups and search items made from it. Lookups by id give one element or null, groups by
 * album or artist give sorted lists, and songs of a playlist are handed back in the order they
 * were given. The same build also fills an index of searchable names, which LibrarySearch queries.
 * Input with duplicate or empty ids is accepted, so the tests pin down which element wins and
 * where the others still show up.
 */
#include "library/LibrarySearch.h"
#include "library/SearchData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

// The default album and artist ids put songs into the same two groups, so a test names them just
// where grouping matters. Disc and number stay absent unless given, which is a case of its own in
// album order.
Track song(std::string id, std::string title, std::string albumId = "al",
           std::string artistId = "ar", std::optional<int64_t> disc = {},
           std::optional<int64_t> number = {}) {
    // The braces zero or empty the members not set below, so comparisons do not read indeterminate
    // values.
    Track track{};
    track.id = std::move(id);
    track.title = std::move(title);
    track.artistName = "Artist";
    track.albumName = "Album";
    track.albumId = std::move(albumId);
    track.artistId = std::move(artistId);
    track.discNumber = disc;
    track.trackNumber = number;
    track.durationMs = 1000;
    return track;
}

Album album(std::string id, std::string name, std::string artistId = "ar",
            std::optional<int64_t> year = {}) {
    return Album{std::move(id), std::move(name), "Artist", std::move(artistId), year, 0, {}};
}

Artist artist(std::string id, std::string name, int64_t albums = 0, int64_t songs = 0) {
    return Artist{std::move(id), std::move(name), albums, songs, {}};
}

Playlist playlist(std::string id, std::string name, int64_t count = 0) {
    Playlist list{};
    list.id = std::move(id);
    list.name = std::move(name);
    list.trackCount = count;
    return list;
}

// Keeps order and duplicates, so comparing ids checks a list's sorting and its length at once.
template <typename T> std::vector<std::string> idsOf(const std::vector<T>& list) {
    std::vector<std::string> ids;
    for (const T& element : list) {
        ids.push_back(element.id);
    }
    return ids;
}

// Result ids carry the kind in front, such as song-t or album-al, which keeps equal ids of
// different kinds apart.
std::vector<std::string> resultIds(const std::vector<SearchResult>& results) {
    std::vector<std::string> ids;
    for (const SearchResult& result : results) {
        ids.push_back(result.id());
    }
    return ids;
}

TEST(SearchData, AlbumOrderIsDiscThenTrackWithMissingNumbersAndStableTies) {
    // A missing disc is disc 1, a missing number sorts before track 1; equal keys keep
    // the library order.
    const auto data = SearchData::build(
        {}, {},
        {song("d2t1", "x", "al", "ar", 2, 1), song("d1t12", "x", "al", "ar", 1, 12),
         song("none5", "x", "al", "ar", std::nullopt, 5),
         song("d1none", "x", "al", "ar", 1, std::nullopt), song("tieA", "x", "al", "ar", 1, 3),
         song("d1t1", "x", "al", "ar", 1, 1), song("tieB", "x", "al", "ar", std::nullopt, 3),
         song("other", "x", "al2", "ar", 1, 1)},
        {}, {});
    // The keys as disc and number are d1none (1, none), d1t1 (1, 1), tieA and tieB (1, 3), none5
    // (1, 5), d1t12 (1, 12) and d2t1 (2, 1). Numbers compare as numbers, so 5 comes before 12.
    EXPECT_EQ(
        idsOf(data->tracksByAlbum("al")),
        (std::vector<std::string>{"d1none", "d1t1", "tieA", "tieB", "none5", "d1t12", "d2t1"}));
    EXPECT_EQ(idsOf(data->tracksByAlbum("al2")), std::vector<std::string>{"other"});
    // An unknown album gives an empty list, unlike an unknown playlist further down, which gives
    // null.
    EXPECT_TRUE(data->tracksByAlbum("missing").empty());
}

TEST(SearchData, ReleaseOrderIsYearThenLowerCasedName) {
    const auto data = SearchData::build(
        {album("y2000", "Zed", "ar", 2000), album("abbey1", "Abbey Road", "ar", 1969),
         album("noYear", "Later", "ar"), album("abbey2", "abbey road", "ar", 1969),
         album("act", "Acts", "ar", 1969), album("elsewhere", "A", "ar2", 1)},
        {}, {}, {}, {});
    // The album without a year comes first. Both spellings of abbey road share the key 1969 and
    // the lower-cased name, so they keep their input order, and acts follows because b sorts
    // before c.
    EXPECT_EQ(idsOf(data->albumsByArtist("ar")),
              (std::vector<std::string>{"noYear", "abbey1", "abbey2", "act", "y2000"}));
    EXPECT_EQ(idsOf(data->albumsByArtist("ar2")), std::vector<std::string>{"elsewhere"});
}

TEST(SearchData, TitleOrderIsLowerCaseCodePointOrderWithCanonicalTies) {
    const auto data = SearchData::build(
        {}, {},
        {song("accented", "\xC3\x89t\xC3\xA9"), // "Été", composed
         song("banana", "Banana"), song("apple", "apple"),
         song("decomposed", "E\xCC\x81t\xC3\xA9"), // "Été" with a combining accent
         song("zebra", "zebra"), song("upperApple", "APPLE")},
        {}, {});
    // "apple" before "Banana" (a plain comparison puts the capital first); an accented
    // capital after every ASCII letter; composed and decomposed are equal keys.
    EXPECT_EQ(idsOf(data->tracksByArtist("ar")),
              (std::vector<std::string>{"apple", "upperApple", "banana", "zebra", "accented",
                                        "decomposed"}));
}

TEST(SearchData, DuplicateIdsKeepTheFirstInLookupsButJoinItemsAndGroups) {
    const auto data = SearchData::build({album("al", "First", "ar"), album("al", "Second", "ar2")},
                                        {artist("ar", "One"), artist("ar", "Two")},
                                        {song("t", "Song one", "al"), song("t", "Song two", "al")},
                                        {playlist("p", "List one"), playlist("p", "List two")}, {});
    // Lookup by id can return one element per id, and the first one given wins for each of the
    // four kinds.
    EXPECT_EQ(data->albumById("al")->name, "First");
    EXPECT_EQ(data->artistById("ar")->name, "One");
    EXPECT_EQ(data->trackById("t")->title, "Song one");
    EXPECT_EQ(data->playlistById("p")->name, "List one");
    EXPECT_EQ(data->albumById("nope"), nullptr);
    EXPECT_EQ(idsOf(data->albumsByArtist("ar")), std::vector<std::string>{"al"});
    // The second album al is hidden from albumById but still listed under its own artist; at(0)
    // throws instead of reading past an empty list.
    EXPECT_EQ(data->albumsByArtist("ar2").at(0).name, "Second");
    EXPECT_EQ(data->tracksByAlbum("al").size(), 2U);
    // Two albums, two artists, two songs and two playlists make 8 items, so nothing is merged by
    // id. That is why the search for second still finds the album that the lookup hides.
    EXPECT_EQ(data->index().size(), 8U);
    EXPECT_EQ(LibrarySearch::search("second", 250, data->index()).size(), 1U);
}

TEST(SearchData, EmptyIdsAreOrdinaryKeysAndWordlessNamesAreNeverFound) {
    const auto data =
        SearchData::build({album("", "", "")}, {}, {song("", " \t ", "", "")}, {}, {});
    // Checked before the group sizes: an empty id must be found like another id, not treated as
    // having no id.
    ASSERT_NE(data->albumById(""), nullptr);
    EXPECT_EQ(data->tracksByAlbum("").size(), 1U);
    EXPECT_EQ(data->tracksByArtist("").size(), 1U);
    EXPECT_EQ(data->albumsByArtist("").size(), 1U);
    EXPECT_EQ(data->index().size(), 0U); // neither name folds to a word
}

TEST(SearchData, EmptyInputsEqualTheSharedEmptyValue) {
    const auto built = SearchData::build({}, {}, {}, {}, {});
    const auto& empty = SearchData::empty();
    // Both calls must return the same object, not just equal ones, so the pointers are compared.
    EXPECT_EQ(empty.get(), SearchData::empty().get());
    // A set built from nothing and the shared one go through the same checks, down to having no
    // leftover empty groups.
    for (const auto* data : {built.get(), empty.get()}) {
        EXPECT_TRUE(data->index().isEmpty());
        EXPECT_TRUE(data->albums().empty() && data->artists().empty() && data->tracks().empty() &&
                    data->playlists().empty());
        EXPECT_EQ(data->albumGroupCount() + data->artistAlbumGroupCount() +
                      data->artistTrackGroupCount() + data->playlistGroupCount(),
                  0U);
    }
}

TEST(SearchData, ItemsAreSongsAlbumsArtistsPlaylistsWithCountTexts) {
    Track track = song("t", "Song", "al", "ar");
    track.albumArtPath = "/art/al.jpg";
    Album al = album("al", "Record");
    al.artPath = "/art/al.jpg";
    Artist ar = artist("ar", "Band", 2, 1);
    ar.imagePath = "/img/ar.jpg";
    Playlist pl = playlist("p", "Mix", 0);
    pl.coverPath = "/cover/p.png";
    // The arguments come as albums, artists, songs, playlists, but the items come out with songs
    // first. Each item takes its picture from its own kind's field, and its second line is the
    // artist's name for songs and albums and a count text for artists and playlists.
    const auto items = SearchData::makeItems({al}, {ar}, {track}, {pl});
    const std::vector<SearchItem> expected = {
        {"t", SearchItemType::Song, "Song", "Artist", "/art/al.jpg", std::nullopt},
        {"al", SearchItemType::Album, "Record", "Artist", "/art/al.jpg", std::nullopt},
        {"ar", SearchItemType::Artist, "Band", "2 albums \xC2\xB7 1 song", "/img/ar.jpg",
         std::nullopt},
        {"p", SearchItemType::Playlist, "Mix", "0 tracks", "/cover/p.png", std::nullopt},
    };
    EXPECT_EQ(items, expected);

    static const struct {
        int64_t albums, songs;
        const char* text;
    } artistRows[] = {
        {1, 1, "1 album \xC2\xB7 1 song"},
        {2, 1, "2 albums \xC2\xB7 1 song"},
        {0, 0, "0 albums \xC2\xB7 0 songs"},
        {1, 12, "1 album \xC2\xB7 12 songs"},
        {10000, 1000000, "10000 albums \xC2\xB7 1000000 songs"}, // no digit grouping
    };
    // Each count picks its own singular or plural: 1 and 12 give 1 album but 12 songs, and 0 takes
    // the plural.
    for (const auto& row : artistRows) {
        EXPECT_EQ(SearchData::artistCountText(row.albums, row.songs), row.text);
    }
    EXPECT_EQ(SearchData::playlistCountText(1), "1 track");
    EXPECT_EQ(SearchData::playlistCountText(0), "0 tracks");
    EXPECT_EQ(SearchData::playlistCountText(1234), "1234 tracks");
}

TEST(SearchData, SameNameTiesComeSongAlbumArtistPlaylistAndOnlyNamesMatch) {
    const auto data =
        SearchData::build({album("al", "Blue")}, {artist("ar", "Blue"), artist("ar2", "Miles")},
                          {song("t", "Blue"), song("t2", "Kind of Blue"), song("t3", "So What")},
                          {playlist("auto_recent", "Blue")}, {});
    // Four names are exactly Blue and tie, so their kind decides, although build was given the
    // albums first. Kind of Blue also matches but ranks after them.
    EXPECT_EQ(resultIds(LibrarySearch::search("blue", 250, data->index())),
              (std::vector<std::string>{"song-t", "album-al", "artist-ar", "playlist-auto_recent",
                                        "song-t2"}));
    // The artist's name does not find the artist's songs (their artist is only shown).
    EXPECT_EQ(resultIds(LibrarySearch::search("artist", 250, data->index())),
              std::vector<std::string>{});
    EXPECT_EQ(resultIds(LibrarySearch::search("miles", 250, data->index())),
              std::vector<std::string>{"artist-ar2"});
}

TEST(SearchData, PlaylistSongsAreKeptExactlyAsGiven) {
    SearchData::PlaylistSongs songs;
    // The song z appears twice and the titles are not in alphabetical order, so sorting or
    // removing duplicates would show up in the ids below.
    songs["p"] = {song("z", "Zulu"), song("a", "Alpha"), song("z", "Zulu")};
    songs["unknown"] = {song("b", "Bravo")}; // no check against the playlists
    const auto data = SearchData::build({}, {}, {}, {playlist("p", "P", 3)}, std::move(songs));
    // The result is dereferenced on the next line, so a null must end the test here.
    ASSERT_NE(data->tracksByPlaylist("p"), nullptr);
    EXPECT_EQ(idsOf(*data->tracksByPlaylist("p")), (std::vector<std::string>{"z", "a", "z"}));
    EXPECT_NE(data->tracksByPlaylist("unknown"), nullptr);
    EXPECT_EQ(data->tracksByPlaylist("none"), nullptr);
}

} // namespace
} // namespace vorrata
