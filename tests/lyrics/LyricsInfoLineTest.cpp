/*
 * Checks how a stored lyrics row turns into what is displayed and into the one-line text naming
 * its kind and source. One table drives both functions with the same rows, so each row pins the
 * display and the line together. The second test covers a song with no row, where two flags choose
 * the display.
 */
#include "lyrics/LyricsInfoLine.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

StoredLyrics row(std::string status, std::optional<std::string> synced,
                 std::optional<std::string> plain, LyricsSource source) {
    // The other fields stay fixed, so rows differ only in status, texts and source.
    return {"s", std::move(status), std::move(synced), std::move(plain), source, std::nullopt, 0,
            "v"};
}

TEST(LyricsInfoLine, DisplayAndInfoLineOfEveryKindOfRow) {
    const std::nullopt_t none = std::nullopt;
    // The times ascend although the first row's text lists 00:02 before 00:01, so that row also
    // proves that parsed lines are sorted by time.
    const LyricsDisplay timed{LyricsDisplay::Timed{{{1.0, "a"}, {2.0, "b"}}}};
    const LyricsDisplay noneShown{LyricsDisplay::None{}};
    const struct {
        const char* name;
        StoredLyrics stored;
        LyricsDisplay display;
        const char* line;
    } rows[] = {
        {"timed from the service",
         row("found", "[00:02.00]b\n[00:01.00]a", "x", LyricsSource::Lrclib), timed,
         "Lyrics: Timed from LRCLIB"},
        {"unparsable synced falls back to plain",
         row("found", "no tags", "words", LyricsSource::Sidecar),
         LyricsDisplay{LyricsDisplay::Plain{"words"}}, "Lyrics: Plain from a .lrc file"},
        {"plain from the file", row("found", none, "words", LyricsSource::File),
         LyricsDisplay{LyricsDisplay::Plain{"words"}}, "Lyrics: Plain from the file"},
        {"found without usable text", row("found", "no tags", "", LyricsSource::User), noneShown,
         "Lyrics: None"},
        {"instrumental by the user", row("instrumental", none, none, LyricsSource::User),
         LyricsDisplay{LyricsDisplay::Instrumental{}}, "Lyrics: Instrumental from you"},
        {"not found", row("notFound", none, none, LyricsSource::Lrclib), noneShown, "Lyrics: None"},
        {"none", row("none", none, "ignored", LyricsSource::User), noneShown, "Lyrics: None"},
        {"status compared exactly", row("Found", "[00:01.00]a", none, LyricsSource::Lrclib),
         noneShown, "Lyrics: None"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A stored row settles the display by itself, so switching look-ups on or off must not
        // change it.
        for (bool lookupOn : {false, true}) {
            EXPECT_EQ(lyricsDisplay(r.stored, lookupOn, true), r.display);
        }
        EXPECT_EQ(lyricsInfoLine(r.stored), r.line);
    }
}

TEST(LyricsInfoLine, NoRowIsLookingOnlyWhileALookupRuns) {
    const LyricsDisplay looking{LyricsDisplay::Looking{}};
    const LyricsDisplay notYet{LyricsDisplay::NotYet{}};
    // Looking needs both flags true; either one false gives NotYet, as the next three checks show.
    EXPECT_EQ(lyricsDisplay(std::nullopt, true, true), looking);
    EXPECT_EQ(lyricsDisplay(std::nullopt, false, true), notYet);
    EXPECT_EQ(lyricsDisplay(std::nullopt, true, false), notYet);
    EXPECT_EQ(lyricsDisplay(std::nullopt, false, false), notYet);
    EXPECT_EQ(lyricsInfoLine(std::nullopt), "Not checked yet");
}

} // namespace
} // namespace vorrata
