/*
 * Pins album and artist ids to fixed digests, so a change in normalising or joining the names,
 * which would change the ids, fails here.
 */
#include "database/LibraryIds.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

// Expected digests from coreutils md5sum over the normalised text.
TEST(LibraryIds, AlbumIdHashesTheNormalisedNames) {
    // The first three rows share one digest: case and outer white space, including Unicode spaces,
    // don't count.
    const struct {
        const char* album;
        const char* artist;
        const char* id;
    } cases[] = {
        {"abbey road", "the beatles", "e2b8dac0cd7efd4e5ce951e4a45dcb6f"},
        {"  ABBEY ROAD ", "The Beatles\n", "e2b8dac0cd7efd4e5ce951e4a45dcb6f"},
        {"\t\u00a0Abbey Road\u3000", "\u2003THE BEATLES\r\n", "e2b8dac0cd7efd4e5ce951e4a45dcb6f"},
        {"ÉLAN", " ÉTÉ", "aa7dca0dd9a13ab1397cc10866de3327"},
        {"", "x", "9492372640a7e578ae99c3cda7f6c150"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.album) + "::" + row.artist);
        EXPECT_EQ(albumId(row.album, row.artist), row.id);
    }
}

// A double space inside a name does count, and an empty album still differs from the artist alone.
TEST(LibraryIds, InnerDifferencesAndTheSeparatorCount) {
    EXPECT_NE(albumId("abbey  road", "the beatles"), albumId("abbey road", "the beatles"));
    EXPECT_EQ(artistId(" X "), "9dd4e461268c8034f5c8564e155c67a6");
    EXPECT_NE(albumId("", "x"), artistId("x"));
}

} // namespace
} // namespace vorrata
