/*
 * Checks the plain values of the library: tracks, albums, artists, playlists, cover title styles,
 * clock texts and the ordering of playlist ids. Most tests walk a table of inputs and wanted
 * results; the equality tests copy a base value, change one field and compare both the values and,
 * for hashable types, their hashes. The helpers build complete values, so a test names only the
 * field it is about. No state passes from one test to the next, so their order does not matter.
 */
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Playlist.h"
#include "library/TimeFormat.h"
#include "library/Track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace vorrata {
namespace {

// The title spells é as the single code point U+00E9, which the equality test sets against the
// two-code-point spelling. Disc number, album artist and album peak start absent, so that tests
// can tell absent from empty or zero.
Track makeTrack() {
    return Track{.id = "s1",
                 .title = "Beyonc\xC3\xA9",
                 .artistName = "Artist",
                 .albumName = "Album",
                 .albumId = "al1",
                 .artistId = "ar1",
                 .albumArtist = std::nullopt,
                 .trackNumber = 3,
                 .discNumber = std::nullopt,
                 .durationMs = 61000,
                 .filePath = "/music/a.flac",
                 .albumArtPath = std::nullopt,
                 .isFavorite = false,
                 .year = 2001,
                 .mimeType = "audio/flac",
                 .bitrate = 900000,
                 .loudnessLufs = -14.0,
                 .truePeakDb = -1.0,
                 .albumLoudnessLufs = std::nullopt,
                 .albumPeakDb = std::nullopt};
}

// Milliseconds are cut to whole seconds, not rounded: 59999 gives 0:59. Minutes run on past the
// hour instead of adding an hours part, so 3725000 ms is 62 minutes and 5 seconds, and a negative
// duration shows as 0:00.
TEST(Track, DurationTextIsMinutesAndSeconds) {
    static const struct {
        int64_t ms;
        const char* text;
    } rows[] = {{0, "0:00"},        {59999, "0:59"},    {60000, "1:00"}, {61000, "1:01"},
                {3599999, "59:59"}, {3725000, "62:05"}, {-61000, "0:00"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ms);
        Track track = makeTrack();
        track.durationMs = row.ms;
        EXPECT_EQ(track.durationText(), row.text);
    }
}

// NaN, infinity and negative values all become 0:00, but a finite value too large for 64 bits is
// capped instead. The last row shows the cap: 153722867280912930 * 60 + 7 is 9223372036854775807,
// the largest int64_t.
TEST(TimeFormat, ClockTruncatesAndRefusesNonsense) {
    static const struct {
        double seconds;
        const char* text;
    } rows[] = {
        {0, "0:00"},
        {59.9, "0:59"},
        {61.7, "1:01"},
        {3600, "60:00"},
        {-3, "0:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
        {1e300, "153722867280912930:07"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(TimeFormat::clock(row.seconds), row.text);
    }
}

// The key drops what stands before the first letter and lowers the rest, so "4 Seasons" sorts
// under "seasons". A text without a letter is kept whole behind U+FFFF (bytes EF BF BF), as the
// "1999" row shows. Some literals are split in two because a hex escape would otherwise swallow
// the digits or the letters a to f that follow it.
TEST(Track, SortKeyStartsAtTheFirstLetter) {
    static const struct {
        const char* text;
        const char* key;
    } rows[] = {
        {"", "\xEF\xBF\xBF"},
        {"XYZ", "xyz"},
        {"...And More", "and more"},
        {" The River", "the river"},
        {"4 Seasons", "seasons"},
        {"'Til Dawn", "til dawn"},
        {"1999", "\xEF\xBF\xBF"
                 "1999"},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}, // Été: accented capital lowered
        {"\xC4\xB0z", "i\xCC\x87z"},                // İ: full mapping keeps the dot
        {"\xE2\x99\xAB \xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"}, // ♫ 日本
        {"\xFF"
         "abc",
         "abc"}, // bad byte is a non-letter U+FFFD
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Track::sortKey(row.text), row.key);
    }
    // Keys without a letter sort after every key that begins with a letter.
    EXPECT_LT(Track::sortKey("\xE9\xBE\x8D"), Track::sortKey("42"));
}

// Canonical equality means that two Unicode spellings of the same text are equal, and equal tracks
// must then also hash alike, or a hash set would hold both.
TEST(Track, EqualityComparesEveryFieldAndTextsCanonically) {
    const Track base = makeTrack();
    Track decomposed = base;
    // Here é is a plain e followed by the combining accent U+0301, so the bytes differ from the
    // base title while the text is the same.
    decomposed.title = "Beyonce\xCC\x81";
    EXPECT_EQ(base, decomposed);
    EXPECT_EQ(base.hash(), decomposed.hash());

    // An absent peak and a peak of 0.0 dB are different facts and must not be merged by equality
    // or by the hash.
    Track absentPeak = base;
    Track zeroPeak = base;
    zeroPeak.albumPeakDb = 0.0;
    EXPECT_NE(absentPeak, zeroPeak);
    EXPECT_NE(absentPeak.hash(), zeroPeak.hash());

    Track favourite = base;
    favourite.isFavorite = true;
    EXPECT_NE(base, favourite);

    // Four tracks go in and three stay: base and decomposed count as one, while favourite and
    // zeroPeak each differ from base in one field.
    std::unordered_set<Track> set{base, decomposed, favourite, zeroPeak};
    EXPECT_EQ(set.size(), 3u);
}

TEST(Track, DerivedValues) {
    Track track = makeTrack();
    EXPECT_EQ(track.effectiveAlbumArtist(), "Artist");
    track.albumArtist = "";
    EXPECT_EQ(track.effectiveAlbumArtist(), ""); // an empty album artist still counts
    // The slot is made of album id, disc number and track number; the absent disc stays absent and
    // is not turned into disc 1.
    EXPECT_EQ(track.queueSlot(), (QueueSlot{"al1", std::nullopt, 3}));
    EXPECT_EQ(track.loudness(), (TrackLoudness{-14.0, -1.0, std::nullopt, std::nullopt}));
}

// Album names follow the same canonical rule as track titles, with é once composed and once as e
// plus U+0301, while a changed art path or track count makes the values differ.
TEST(LibraryValues, AlbumArtistAndStyleEqualityFollowTheirFields) {
    const Album album{"a", "N\xC3\xA9", "X", "x", 1999, 3, std::nullopt};
    Album decomposed = album;
    decomposed.name = "Ne\xCC\x81";
    EXPECT_EQ(album, decomposed);
    EXPECT_EQ(album.hash(), decomposed.hash());
    Album other = album;
    other.artPath = "/a.jpg";
    EXPECT_NE(album, other);

    const Artist artist{"a", "A", 1, 2, std::nullopt};
    Artist counted = artist;
    counted.trackCount = 3;
    EXPECT_NE(artist, counted);

    // 0.0 and -0.0 compare equal but have different bit patterns, so a hash taken from the raw
    // bits would break the rule that equal styles hash alike.
    CoverTitleStyle negativeZero;
    negativeZero.posX = 0.0;
    CoverTitleStyle positiveZero = negativeZero;
    negativeZero.posX = -0.0;
    EXPECT_EQ(negativeZero, positiveZero);
    EXPECT_EQ(negativeZero.hash(), positiveZero.hash());
}

// Takes only id and name and leaves the rest empty or standard, so two calls with the same
// arguments give equal playlists.
Playlist makePlaylist(std::string id, std::string name) {
    return Playlist{.id = std::move(id),
                    .name = std::move(name),
                    .trackCount = 0,
                    .coverPath = std::nullopt,
                    .coverBgPath = std::nullopt,
                    .coverFont = std::nullopt,
                    .coverFontColor = std::nullopt,
                    .coverShadow = false,
                    .titleStyle = CoverTitleStyle::standard(),
                    .description = std::nullopt,
                    .tags = {},
                    .trackArtPaths = {},
                    .archivedAt = std::nullopt};
}

// Reduces a result to its names, which tell apart entries that share an id, such as B1 and B2
// under "b".
std::vector<std::string> namesOf(const std::vector<Playlist>& playlists) {
    std::vector<std::string> names;
    for (const auto& playlist : playlists) {
        names.push_back(playlist.name);
    }
    return names;
}

// An id already in the first list is skipped, so B1 stays and B2 is dropped. Ids are checked
// against the first list only: "c" is unknown there, so both C2 and C3 are added although they
// share an id.
TEST(Playlist, AppendingNewKeepsFirstAndAddsUnknownIds) {
    const std::vector<Playlist> first{makePlaylist("a", "A1"), makePlaylist("b", "B1")};
    const std::vector<Playlist> second{makePlaylist("b", "B2"), makePlaylist("c", "C2"),
                                       makePlaylist("c", "C3")};
    EXPECT_EQ(namesOf(Playlist::appendingNew(first, second)),
              (std::vector<std::string>{"A1", "B1", "C2", "C3"}));
    EXPECT_EQ(namesOf(Playlist::appendingNew({}, second)), namesOf(second));
    EXPECT_EQ(namesOf(Playlist::appendingNew(first, {})), namesOf(first));
}

TEST(Playlist, EqualityCoversStyleTagsAndArtPaths) {
    const Playlist base = makePlaylist("p", "P");
    Playlist styled = base;
    styled.titleStyle.posY = 0.2;
    Playlist tagged = base;
    tagged.tags = {"x"};
    Playlist covered = base;
    covered.trackArtPaths = {"/a.jpg"};
    // Each copy differs from base in exactly one field, so a field left out of equality or of the
    // hash fails here.
    for (const Playlist* other : {&styled, &tagged, &covered}) {
        EXPECT_NE(base, *other);
        EXPECT_NE(base.hash(), other->hash());
    }
    EXPECT_EQ(base, makePlaylist("p", "P"));
}

// In the first row the unknown "x" and the second "b" are dropped, which leaves b, a; then "c",
// which was not asked for, follows from the stored list. With nothing stored the result is empty,
// whatever was requested.
TEST(PlaylistOrder, RequestedKnownIdsFirstThenTheRestInStoredOrder) {
    using Ids = std::vector<std::string>;
    static const struct {
        Ids requested;
        Ids existing;
        Ids order;
    } rows[] = {
        {{"b", "x", "b", "a"}, {"a", "b", "c"}, {"b", "a", "c"}},
        {{}, {"a", "b", "c"}, {"a", "b", "c"}},
        {{"a", "b"}, {}, {}},
        {{"c", "b", "a"}, {"a", "b", "c"}, {"c", "b", "a"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.requested));
        EXPECT_EQ(PlaylistOrder::knownIdsInOrder(row.requested, row.existing), row.order);
    }
}

} // namespace
} // namespace vorrata
