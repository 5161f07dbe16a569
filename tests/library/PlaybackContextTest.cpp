/*
 * Checks how a playback context is turned into a stored type string with an optional id, and read
 * back. In these rows an unknown type, or PLAYLIST without an id, falls back to the songs context
 * instead of failing. What is written has to read back as an equal context, and equality and
 * hashing have to take in the kind as well as the id, since contexts are also used as set members.
 */
#include "library/PlaybackContext.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace vorrata {
namespace {

TEST(PlaybackContext, ReadsItsStoredForm) {
    using Id = std::optional<std::string>;
    // The id is optional because a missing one and an empty one read differently: ALBUM with an
    // empty id stays an album, PLAYLIST with no id becomes songs.
    static const struct {
        const char* type;
        Id id;
        PlaybackContext expected;
    } rows[] = {
        {"ALBUM", "a1", PlaybackContext::album("a1")},
        {"ARTIST", "r1", PlaybackContext::artist("r1")},
        {"PLAYLIST", "p1", PlaybackContext::playlist("p1")},
        {"ALBUM", "", PlaybackContext::album("")}, // an empty id is still an id
        {"PLAYLIST", std::nullopt, PlaybackContext::songs()},
        {"album", "a1", PlaybackContext::songs()}, // exact case only
        {"SONG", "x", PlaybackContext::songs()},
        {"", std::nullopt, PlaybackContext::songs()},
        {"NONE", "p1", PlaybackContext::songs()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(PlaybackContext::fromStored(row.type, row.id), row.expected);
    }
}

TEST(PlaybackContext, WritesItsStoredFormAndRoundTrips) {
    const PlaybackContext contexts[] = {PlaybackContext::album("a"), PlaybackContext::artist("b"),
                                        PlaybackContext::playlist("c"), PlaybackContext::songs()};
    const char* const types[] = {"ALBUM", "ARTIST", "PLAYLIST", "SONG"};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(types[i]);
        const auto& context = contexts[i];
        EXPECT_EQ(context.storedType(), types[i]);
        // The songs context is stored without an id, so the read gets nullopt for it and the
        // context's own id for the other three kinds.
        const auto id = context.kind() == PlaybackContext::Kind::Songs
                            ? std::nullopt
                            : std::optional<std::string>(context.id());
        EXPECT_EQ(PlaybackContext::fromStored(context.storedType(), id), context);
    }
    // Having no context at all is written like the songs context.
    EXPECT_EQ(storedTypeOf(std::nullopt), "SONG");
    EXPECT_EQ(PlaybackContext::playlist("c").playlistId(), "c");
    EXPECT_EQ(PlaybackContext::album("c").playlistId(), std::nullopt);
}

TEST(PlaybackContext, SameIdUnderAnotherCaseIsAnotherContext) {
    std::unordered_set<PlaybackContext> set{
        PlaybackContext::album("x"), PlaybackContext::artist("x"), PlaybackContext::playlist("x"),
        PlaybackContext::songs(),    PlaybackContext::songs(),     PlaybackContext::album("x"),
    };
    // Six values go in, but the second songs and the second album x are duplicates, which leaves
    // 4.
    EXPECT_EQ(set.size(), 4u);
    EXPECT_NE(PlaybackContext::album("x"), PlaybackContext::album("y"));
}

} // namespace
} // namespace vorrata
