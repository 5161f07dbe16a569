/*
 * Checks the sums, limits and texts of the now-playing side by calling the NowPlayingRules
 * functions directly, with no player, window or database. Most tests walk a table of inputs and
 * expected results, and SCOPED_TRACE names the row that failed. The rows sit on both sides of each
 * limit and include input that is not a number, out of range or not yet measured. No state is
 * shared, so the tests can run in any order.
 */
#include "ui/nowplaying/NowPlayingRules.h"

#include "lyrics_text/LRCLIBRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace vorrata {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(NowPlayingRules, MinimumHeightAddsTheMeasuredPartsAndRoundsUp) {
    const struct {
        const char* name;
        double header;
        double fixed;
        bool hasTrack;
        // Left out when there is no offer. A card counts for its height and 4 more: 40 + 512 + 96
        // + 4 + 20 = 672.
        std::optional<double> card;
        int want;
    } rows[] = {
        {"nothing measured, nothing playing", 0, 0, false, std::nullopt, 140},
        {"nothing measured, a track", 0, 0, true, std::nullopt, 20},
        {"header 40, nothing playing", 40, 0, false, std::nullopt, 180},
        {"header 40, volume row ends at 500", 40, 512, true, std::nullopt, 572},
        {"with an offer card of 96", 40, 512, true, 96.0, 672},
        {"a fraction rounds up", 40, 511.2, true, std::nullopt, 572},
        {"float noise does not add a point", 40, 512.0000000001, true, std::nullopt, 572},
        {"the fixed content is ignored while nothing plays", 40, 512, false, std::nullopt, 180},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Rounding up has a small tolerance: 572.0000000001 stays 572, where a bare ceil would
        // give 573, while 571.2 still becomes 572.
        EXPECT_EQ(NowPlayingRules::minimumHeight(row.header, row.fixed, row.hasTrack, row.card),
                  row.want);
    }
}

TEST(NowPlayingRules, SectionNeedsNinetyPointsUnderTheFixedContent) {
    // 602 - 512 is exactly 90, which is enough; 601 leaves 89.
    EXPECT_TRUE(NowPlayingRules::showsSection(602, 512));
    EXPECT_FALSE(NowPlayingRules::showsSection(601, 512));
    // An unknown height shows no section.
    EXPECT_FALSE(NowPlayingRules::showsSection(kNaN, 512));
}

TEST(NowPlayingRules, TheOfferSitsAtTheBottomButNeverOverTheRows) {
    const struct {
        const char* name;
        double height;
        double fixed;
        bool hasTrack;
        double card;
        double want;
    } rows[] = {
        {"room to spare: at the bottom, 4 above it", 900, 512, true, 96, 800},
        {"just room", 612, 512, true, 96, 512},
        {"too short: right under the rows", 560, 512, true, 96, 512},
        {"nothing playing: at the bottom", 560, 512, false, 96, 460},
        {"nothing playing, too short: at the top", 60, 512, false, 96, 0},
        {"not yet measured", kNaN, 512, true, 96, 512},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The top is height - card - 4, but not less than the end of the rows, or than 0 when
        // nothing plays. So 900 gives 800, 560 would give 460 and is raised to 512, and 60 would
        // give -40 and is raised to 0. A height that is NaN falls back to the rows' end.
        EXPECT_EQ(NowPlayingRules::offerTop(row.height, row.fixed, row.hasTrack, row.card),
                  row.want);
    }
}

TEST(NowPlayingRules, UpcomingRangeListsAtMostNineteenWithoutWrapping) {
    const struct {
        size_t queue;
        // Signed, because -1 means that no track is current.
        int current;
        size_t first;
        // One past the last listed position: 11 to 30 covers 11 to 29.
        size_t end;
    } rows[] = {
        {50, 10, 11, 30}, // positions 11 to 29, numbered 1 to 19
        {5, 3, 4, 5},     // one track
        {5, 4, 0, 0},     // the last track: nothing, whatever the repeat mode
        {0, -1, 0, 0},    // nothing queued
        {5, 7, 0, 0},     // an index past the queue
        {20, 0, 1, 20},   // exactly 19 after the first
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.queue) + "/" + std::to_string(row.current));
        const auto range = NowPlayingRules::upcomingRange(row.queue, row.current);
        EXPECT_EQ(range.end - range.first, row.end - row.first);
        // An empty range may stand anywhere, so only its length is checked; the positions matter
        // when there is something to list.
        if (row.end > row.first) {
            EXPECT_EQ(range.first, row.first);
            EXPECT_EQ(range.end, row.end);
        }
    }
}

TEST(NowPlayingRules, TextsAndSymbols) {
    // Positions count from 0 and are shown from 1.
    EXPECT_EQ(NowPlayingRules::positionLine(2, 12), "Track 3 of 12");
    EXPECT_EQ(NowPlayingRules::positionLine(-1, 0), "");

    // The struck-out speaker is for silence alone: 0.0001 already gets a wave. By 0.5 the symbol
    // has three.
    const struct {
        float volume;
        const char* symbol;
    } volumes[] = {{0.0f, "speaker.slash.fill"},
                   {0.0001f, "speaker.wave.1.fill"},
                   {0.3f, "speaker.wave.1.fill"},
                   {0.5f, "speaker.wave.3.fill"},
                   {1.0f, "speaker.wave.3.fill"}};
    for (const auto& row : volumes) {
        SCOPED_TRACE(row.volume);
        EXPECT_EQ(NowPlayingRules::volumeSymbol(row.volume), row.symbol);
    }
    EXPECT_EQ(NowPlayingRules::repeatSymbol(RepeatMode::Off), "repeat");
    EXPECT_EQ(NowPlayingRules::repeatSymbol(RepeatMode::All), "repeat");
    EXPECT_EQ(NowPlayingRules::repeatSymbol(RepeatMode::One), "repeat.1");

    // Accents are dropped as well as letters raised, so "ñ" becomes "N".
    EXPECT_EQ(NowPlayingRules::artistLine("Mañana Club"), "MANANA CLUB");
    EXPECT_EQ(NowPlayingRules::artistLine("Café Noël"), "CAFE NOEL");
    EXPECT_EQ(NowPlayingRules::artistLine(""), "");

    EXPECT_EQ(NowPlayingRules::tabFromRaw("upNext"), NowPlayingTab::UpNext);
    EXPECT_EQ(NowPlayingRules::tabFromRaw("lyrics"), NowPlayingTab::Lyrics);
    for (const char* other : {"Lyrics", "LYRICS", "upnext", "", "garbage"}) {
        SCOPED_TRACE(other);
        // An unknown text gives no tab at all, not a default one, which leaves the fallback to the
        // caller.
        EXPECT_EQ(NowPlayingRules::tabFromRaw(other), std::nullopt);
    }
}

TEST(NowPlayingRules, MeterColumnsRoundTheirLevelToSixSegments) {
    const struct {
        float level;
        int lit;
    } rows[] = {
        {0.0833f, 0},  // 0.4998 goes down
        {0.0834f, 1},  // 0.5004 goes up
        {0.5f / 6, 1}, // a half goes away from zero
        {0.5f, 3},     {1.0f, 6}, {1.2f, 6}, {-0.3f, 0}, {kNaNf, 0}, {kInf, 0}, {-kInf, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.level);
        // The level times 6 is rounded and kept within 0 to 6: 1.2 would be 7.2 and lights 6, -0.3
        // lights none. Infinity lights none either, although it is above every limit.
        EXPECT_EQ(NowPlayingRules::litSegments(row.level), row.lit);
    }
}

TEST(NowPlayingRules, RecordDurationsAndKinds) {
    const struct {
        double seconds;
        const char* text;
    } durations[] = {{59.5, "1:00"}, {0.4, "0:00"}, {754, "12:34"}, {0.5, "0:01"},
                     {1.5, "0:02"},  {-3, "0:00"},  {kNaN, "0:00"}, {4503, "75:03"}};
    for (const auto& row : durations) {
        SCOPED_TRACE(row.seconds);
        // Seconds are rounded before they are split into minutes, so 59.5 becomes 60 and reads
        // "1:00", not "0:60". Minutes do not turn into hours: 4503 is 75 * 60 + 3. Negative and
        // NaN lengths read "0:00".
        EXPECT_EQ(NowPlayingRules::durationText(row.seconds), row.text);
    }

    // One record is filled step by step, so each check also relies on the fields set before it.
    LRCLIBRecord record;
    EXPECT_EQ(NowPlayingRules::kindLabel(record), "Plain"); // no lyrics text at all
    record.plainLyrics = "words";
    record.syncedLyrics = "";
    EXPECT_EQ(NowPlayingRules::kindLabel(record), "Plain");
    record.syncedLyrics = "[00:01.00]words";
    EXPECT_EQ(NowPlayingRules::kindLabel(record), "Timed");
    // Both lyrics fields still hold text here, so this flag outranks them.
    record.instrumental = true;
    EXPECT_EQ(NowPlayingRules::kindLabel(record), "Instrumental");
}

} // namespace
} // namespace vorrata
