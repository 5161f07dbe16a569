/*
 * Filters albums, artists and tracks by a typed query and checks which entries are found and in
 * what order. A scope is built over a shared, immutable snapshot; filter() folds query and fields
 * alike, then ranks by matching field, by offset within it, by folded name and at last by source
 * position. Blank queries skip the ranking and return the snapshot's own order. The artist and
 * track scopes are checked for the fields they search.
 */
#include "ui/library/FilterScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

// Members in a braced list are initialized from left to right, so the id is built from name before
// name is moved away. The default artist contains an "e" but no "a", "b" or "x", which matters for
// the short queries below.
Album album(std::string name, std::string artist = "Someone") {
    return Album{"id-" + name, std::move(name), std::move(artist), "artist", std::nullopt, 1,
                 std::nullopt};
}

// Adds the artist so that entries with equal names can still be told apart in an expected order.
std::vector<std::string> names(const std::vector<Album>& albums) {
    std::vector<std::string> result;
    for (const auto& item : albums) {
        result.push_back(item.name + "/" + item.artistName);
    }
    return result;
}

FilterScope<Album> scopeOf(std::vector<Album> albums) {
    return albumFilterScope(std::make_shared<const std::vector<Album>>(std::move(albums)));
}

TEST(FilterScope, RanksByFieldThenOffsetThenFoldedName) {
    const auto scope = scopeOf({album("Nightfall", "Blue Lanterns"), album("Deep Blue"),
                                album("Bluebird"), album("Blue Hour"), album("Red")});
    // "Blue Hour" and "Bluebird" both match at offset 0, and the space sorts before "b". "Deep
    // Blue" matches at 5, "Nightfall" through its artist, and "Red" not at all.
    EXPECT_EQ(names(scope.filter("blue")),
              (std::vector<std::string>{"Blue Hour/Someone", "Bluebird/Someone",
                                        "Deep Blue/Someone", "Nightfall/Blue Lanterns"}));
    // An artist-only match ranks after every name match, whatever the offsets.
    const auto be = scopeOf({album("X", "Bee Gees"), album("Maybe"), album("Bebop")});
    // "Bebop" matches at 0 and "Maybe" at 3. "X" comes last although its artist matches at 0.
    EXPECT_EQ(names(be.filter("be")),
              (std::vector<std::string>{"Bebop/Someone", "Maybe/Someone", "X/Bee Gees"}));
    const auto late = scopeOf({album("Xxxxxxxx blue"), album("Nightfall", "Blue Lanterns")});
    EXPECT_EQ(names(late.filter("BLUE")),
              (std::vector<std::string>{"Xxxxxxxx blue/Someone", "Nightfall/Blue Lanterns"}));
}

TEST(FilterScope, OffsetsCountCharactersOfTheFirstOccurrence) {
    // Offsets as Python's regex \X counts clusters: an emoji, a ZWJ family, two flags, a
    // combining accent (gone after folding).
    const struct {
        // Worked offsets: one emoji and a space make 2, the joined family and a space also 2, two
        // flags and a space 3, and an accented e, space, x, space 4.
        const char* name;
        size_t offset;
    } cases[] = {
        {"\U0001F600 blue", 2},
        {"\U0001F469\u200d\U0001F469\u200d\U0001F467 blue", 2},
        {"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA blue", 3},
        {"e\u0301 x blue", 4},
        {"Blue Blue", 0},
        {"abc blue", 4},
    };
    // Each name against names whose match lies one character earlier and later: the name
    // lands between them exactly when its offset is counted in characters.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // For "abc blue" with offset 4, the neighbours are "zzzzzblue" at 5 and "aaablue" at 3,
        // and the row must land in the middle.
        std::vector<Album> albums{album(std::string(row.offset + 1, 'z') + "blue"),
                                  album(row.name)};
        // Offset 0 has no earlier neighbour, and offset - 1 would wrap around as a size_t. That
        // row then has two albums and is expected at index 0.
        if (row.offset > 0) {
            albums.push_back(album(std::string(row.offset - 1, 'a') + "blue"));
        }
        const auto scope = scopeOf(albums);
        const auto ranked = scope.filter("blue");
        ASSERT_EQ(ranked.size(), albums.size());
        EXPECT_EQ(ranked[row.offset > 0 ? 1 : 0].name, row.name);
        EXPECT_EQ(ranked.back().name, std::string(row.offset + 1, 'z') + "blue");
    }
}

TEST(FilterScope, FoldsCaseDiacriticsWidthAndSpelledOutLetters) {
    const auto scope = scopeOf(
        {album("\u00c9lan"), album("Stra\u00dfe"), album("\uff21\uff22"), album("\u00c6ther")});
    const struct {
        const char* query;
        const char* found;
    } cases[] = {
        {"ELAN", "\u00c9lan"},      {"e", "\u00c9lan"},     {"strasse", "Stra\u00dfe"},
        {"STRASSE", "Stra\u00dfe"}, {"ab", "\uff21\uff22"}, {"aeth", "\u00c6ther"},
    };
    // "e" also matches the default artist of every album and sits inside "aether" and "strasse".
    // The accented name comes first because its folded form starts with it, at offset 0.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.query);
        const auto hits = scope.filter(row.query);
        ASSERT_FALSE(hits.empty());
        EXPECT_EQ(hits.front().name, row.found);
    }
}

TEST(FilterScope, BlankQueriesListEverythingInEntryOrder) {
    const auto scope = scopeOf({album("b"), album("a"), album("c")});
    const std::vector<std::string> all{"b/Someone", "a/Someone", "c/Someone"};
    for (const char* query : {"", " \t ", "\u3000", "\u0301\u0308", "\t\u00a0"}) {
        // Printed in escaped form, since these queries would be invisible in a failure message.
        SCOPED_TRACE(testing::PrintToString(std::string(query)));
        EXPECT_EQ(names(scope.filter(query)), all);
    }
    // A line break is not trimmed: it is searched for and found nowhere.
    EXPECT_TRUE(scope.filter("\n").empty());
    // Blanks around the text are trimmed, so this searches for "a" alone.
    EXPECT_EQ(names(scope.filter("  a\t")), (std::vector<std::string>{"a/Someone"}));
}

TEST(FilterScope, TiesCompareScalarsAndKeepSourceOrder) {
    // U+E000 sorts before U+1F600 by scalar value, though UTF-16 puts the emoji first.
    const auto scope = scopeOf({album("x\U0001F600", "first"), album("x\ue000"),
                                album("x\U0001F600", "second"), album("X\U0001F600", "third")});
    // All four match at offset 0. Folding makes "X" equal to "x", so the three emoji names tie
    // completely and keep their source order, whatever their artists are.
    EXPECT_EQ(names(scope.filter("x")),
              (std::vector<std::string>{"x\ue000/Someone", "x\U0001F600/first",
                                        "x\U0001F600/second", "X\U0001F600/third"}));
}

TEST(FilterScope, OddInputNeverThrows) {
    const auto scope = scopeOf({album("ok \xff\xfe"), album("plain")});
    EXPECT_EQ(scope.filter("\xff").size(), 1u); // bad bytes fold to U+FFFD on both sides
    // Length alone is no error: a long query that matches nothing gives an empty result, while the
    // same length in spaces is trimmed to a blank query and lists both albums.
    EXPECT_TRUE(scope.filter(std::string(10000, 'q')).empty());
    EXPECT_EQ(scope.filter(std::string(10000, ' ')).size(), 2u);
    // Default-constructed, with no snapshot given. Even the blank queries, which otherwise list
    // everything, return nothing here.
    const FilterScope<Album> empty;
    for (const char* query : {"", "a", " "}) {
        EXPECT_TRUE(empty.filter(query).empty());
    }
}

TEST(FilterScope, ArtistsAndTracksUseTheirOwnFields) {
    const auto artists =
        artistFilterScope(std::make_shared<const std::vector<Artist>>(std::vector<Artist>{
            {"1", "Night Blue", 1, 1, std::nullopt}, {"2", "Blue Note", 1, 1, std::nullopt}}));
    // Fatal, because the next line indexes the result. "Blue Note" matches at 0 and "Night Blue"
    // at 6, so the source order is reversed.
    ASSERT_EQ(artists.filter("blue").size(), 2u);
    EXPECT_EQ(artists.filter("blue")[0].name, "Blue Note");

    const auto track = [](std::string title, std::string artist, std::string albumName) {
        Track value{};
        // The id copies title, so this has to come before title is moved.
        value.id = title;
        value.title = std::move(title);
        value.artistName = std::move(artist);
        value.albumName = std::move(albumName);
        return value;
    };
    const auto tracks = trackFilterScope(std::make_shared<const std::vector<Track>>(
        std::vector<Track>{track("one", "x", "blue hour"), track("two", "blue", "y"),
                           track("blue hour", "z", "w")}));
    // The last track matches by title and so precedes "one", which matches by album name. "two"
    // has just "blue" as its artist and drops out, because the whole query must be found.
    const auto hits = tracks.filter("blue hour");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].title, "blue hour");
    EXPECT_EQ(hits[1].title, "one");
    // Positions index the shared snapshot, which the scope does not copy.
    EXPECT_EQ(tracks.matches("two"), (std::vector<uint32_t>{1}));
    // Compares addresses: equal contents in a second vector would not pass.
    EXPECT_EQ(&tracks.elements(), tracks.snapshot().get());
}

} // namespace
} // namespace vorrata
