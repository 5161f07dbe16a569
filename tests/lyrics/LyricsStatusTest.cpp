#include "lyrics_text/LyricsStatus.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

TEST(LyricsStatus, ReadsOnlyItsOwnThreeTexts) {
    for (auto status : {LyricsStatus::Found, LyricsStatus::Instrumental, LyricsStatus::None}) {
        EXPECT_EQ(lyricsStatusFromText(lyricsStatusText(status)), status);
    }
    EXPECT_EQ(lyricsStatusText(LyricsStatus::Found), "found");
    EXPECT_EQ(lyricsStatusText(LyricsStatus::Instrumental), "instrumental");
    EXPECT_EQ(lyricsStatusText(LyricsStatus::None), "none");
    // The store's "notFound" schedules lookups and must never be shown or sent as a status.
    for (const char* text : {"notFound", "Found", "found ", ""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(lyricsStatusFromText(text), std::nullopt);
    }
}

} // namespace
} // namespace vorrata
