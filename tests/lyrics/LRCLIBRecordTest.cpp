/*
 * Feeds lyricsPayload one record per table row and checks the status, the texts it keeps and the
 * version computed from them.
 */
#include "lyrics_text/LRCLIBRecord.h"

#include "lyrics_text/LyricsVersion.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

TEST(LRCLIBRecord, PayloadKeepsOnlyTheTextsItShows) {
    const auto none = std::optional<std::string>();
    // An empty string counts as absent while two blanks count as text, so a record with "" synced
    // and "words" plain is Found with the plain text alone. The instrumental flag outranks both
    // texts.
    const struct {
        const char* name;
        bool instrumental;
        std::optional<std::string> synced, plain;
        LyricsStatus status;
        std::optional<std::string> wantSynced, wantPlain;
    } rows[] = {
        {"both texts", false, "[00:01.00]a", "a", LyricsStatus::Found, "[00:01.00]a", "a"},
        {"plain only", false, none, "words", LyricsStatus::Found, none, "words"},
        {"empty synced is absent", false, "", "words", LyricsStatus::Found, none, "words"},
        {"blank text counts", false, none, "  ", LyricsStatus::Found, none, "  "},
        {"no texts", false, none, none, LyricsStatus::None, none, none},
        {"empty texts", false, "", "", LyricsStatus::None, none, none},
        {"instrumental drops texts", true, "[00:01.00]a", "a", LyricsStatus::Instrumental, none,
         none},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The initializer is positional and takes plain before synced, the reverse of the row's
        // order. Both have the same type, so swapping them would still compile.
        LRCLIBRecord record{7,     "Song",           "Artist",  "Album",
                            181.5, row.instrumental, row.plain, row.synced};
        auto payload = lyricsPayload(record);
        EXPECT_EQ(payload.status, row.status);
        EXPECT_EQ(payload.synced, row.wantSynced);
        EXPECT_EQ(payload.plain, row.wantPlain);
        // The version must describe the texts kept, or devices would refetch forever.
        EXPECT_EQ(payload.version, LyricsVersion::make(row.wantSynced, row.wantPlain));
    }
}

} // namespace
} // namespace vorrata
