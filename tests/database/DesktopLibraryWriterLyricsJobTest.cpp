/*
 * Checks what a lyrics lookup may write for a song when its answer arrives after the song was
 * read. Each test starts from one stored song, reads a candidate through the reader, and hands
 * that candidate back to the writer with found lyrics, an instrumental result or a not-found mark.
 * The writer answers Written, Taken when the stored row has to stay, or SongChanged when the song
 * no longer matches the candidate. The stored row is then read back, so the returned outcome and
 * the table are checked against each other.
 */
#include "database/DesktopLibraryReader.h"
#include "database/LyricsReadStore.h"
#include "database/DesktopLibraryWriter.h"
#include "database/LyricsStore.h"

#include "LibraryTestSupport.h"
#include "lyrics_text/LyricsVersion.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

constexpr int64_t kNow = 1700000000;

class LyricsJobWrites : public ::testing::Test {
protected:
    void SetUp() override {
        writer.write([](WriteTransaction& tx) {
            test::insertSong(tx, {.id = "s",
                                  .title = "Title",
                                  .artistName = "Artist",
                                  .albumName = "Album",
                                  .durationMs = 215500});
        });
    }
    // Dereferences the result without a check, so song "s" has to yield a candidate at that
    // moment. It reads afresh on each call; a test that needs an outdated candidate must keep the
    // returned value.
    LyricsCandidate candidate() { return *LyricsReadStore(reader).lyricsCandidate("s"); }
    // Goes straight to upsertLyrics, past the checks under test, so a row can be planted even over
    // one that the job would have to leave alone.
    void storeRow(const std::string& status, std::optional<std::string> synced,
                  std::optional<std::string> plain, LyricsSource source) {
        writer.write([&](WriteTransaction& tx) {
            LyricsStore::upsertLyrics(tx, "s", status, synced, plain, source, std::nullopt, 5);
        });
    }
    LyricsJobWrite storeFound(const LyricsCandidate& of) {
        return writer.storeLyricsResult(of, LyricsStatus::Found, "[00:01.00]new", std::nullopt,
                                        LyricsSource::Lrclib, 42, kNow);
    }

    // Members are initialised in the order they are declared, so the path has to stand before the
    // two that open it.
    std::string path = test::newLibraryPath();
    DesktopLibraryWriter writer{path};
    DesktopLibraryReader reader{DesktopLibraryReader::unowned, path};
};

TEST_F(LyricsJobWrites, WritesOverNoRowOrAReplaceableRowAndLeavesOtherRowsTaken) {
    const std::nullopt_t none = std::nullopt;
    const struct {
        const char* name;
        const char* status;
        std::optional<std::string> synced, plain;
        LyricsSource source;
        LyricsJobWrite found;
    } rows[] = {
        {"notFound from the service", "notFound", none, none, LyricsSource::Lrclib,
         LyricsJobWrite::Written},
        {"sidecar plain text", "found", none, "words", LyricsSource::Sidecar,
         LyricsJobWrite::Written},
        {"file plain text with empty synced", "found", "", "words", LyricsSource::File,
         LyricsJobWrite::Written},
        {"the user's row", "found", "[00:01.00]mine", none, LyricsSource::User,
         LyricsJobWrite::Taken},
        {"the user's removal", "none", none, none, LyricsSource::User, LyricsJobWrite::Taken},
        {"found from the service", "found", none, "plain", LyricsSource::Lrclib,
         LyricsJobWrite::Taken},
        {"file with synced text", "found", "[00:01.00]tag", none, LyricsSource::File,
         LyricsJobWrite::Taken},
        {"instrumental file row", "instrumental", none, none, LyricsSource::File,
         LyricsJobWrite::Taken},
        {"none sidecar row", "none", none, none, LyricsSource::Sidecar, LyricsJobWrite::Taken},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row is planted again for the second pass, because the first may have replaced it:
        // "sidecar plain text" holds the found lyrics after the first pass.
        for (bool notFound : {false, true}) {
            SCOPED_TRACE(notFound ? "marking not found" : "storing found lyrics");
            storeRow(row.status, row.synced, row.plain, row.source);
            const auto before = LyricsReadStore(reader).storedLyrics("s");
            const auto outcome =
                notFound ? writer.markLyricsNotFound(candidate(), kNow) : storeFound(candidate());
            EXPECT_EQ(outcome, row.found);
            const auto after = LyricsReadStore(reader).storedLyrics("s");
            ASSERT_TRUE(after);
            if (row.found == LyricsJobWrite::Taken) {
                // Compares the whole row, so a refused write may not even touch the time of the
                // last check.
                EXPECT_EQ(after, before);
            } else if (notFound) {
                EXPECT_EQ(after->status, "notFound");
                // For the file row planted with an empty synced text this also shows that the
                // empty string was replaced by no value.
                EXPECT_EQ(after->synced, std::nullopt);
                EXPECT_EQ(after->source, LyricsSource::Lrclib);
                EXPECT_EQ(after->lrclibId, std::nullopt);
                EXPECT_EQ(after->checkedAt, kNow);
            } else {
                EXPECT_EQ(after->status, "found");
                EXPECT_EQ(after->synced, "[00:01.00]new");
                EXPECT_EQ(after->plain, std::nullopt);
                EXPECT_EQ(after->lrclibId, 42);
                EXPECT_EQ(after->version, LyricsVersion::make("[00:01.00]new", std::nullopt));
            }
        }
    }
}

TEST_F(LyricsJobWrites, WritesOnALibraryWithoutTheLyricsTable) {
    // No row is planted first here, so the job's own write is the first to store lyrics in this
    // library.
    EXPECT_EQ(writer.storeLyricsResult(candidate(), LyricsStatus::Instrumental, std::nullopt,
                                       std::nullopt, LyricsSource::Lrclib, 9, kNow),
              LyricsJobWrite::Written);
    const auto stored = LyricsReadStore(reader).storedLyrics("s");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, "instrumental");
    // The row gets a version even though neither text is present.
    EXPECT_EQ(stored->version, "af63d24c8601db8e");
}

TEST_F(LyricsJobWrites, ASongChangedSinceItsCandidateWasReadIsNotWritten) {
    const struct {
        const char* name;
        const char* sql;
        LyricsJobWrite outcome;
    } rows[] = {
        {"title", "UPDATE songs SET title = 'Other' WHERE id = 's'", LyricsJobWrite::SongChanged},
        {"artist", "UPDATE songs SET artistName = 'B' WHERE id = 's'", LyricsJobWrite::SongChanged},
        {"album", "UPDATE songs SET albumName = 'B' WHERE id = 's'", LyricsJobWrite::SongChanged},
        {"duration", "UPDATE songs SET durationMs = 1 WHERE id = 's'", LyricsJobWrite::SongChanged},
        {"lyrics tag", "UPDATE songs SET lyrics = 'typed' WHERE id = 's'",
         LyricsJobWrite::SongChanged},
        {"removed", "DELETE FROM songs WHERE id = 's'", LyricsJobWrite::SongChanged},
        // An empty tag and no tag read the same.
        {"empty tag", "UPDATE songs SET lyrics = '' WHERE id = 's'", LyricsJobWrite::Written},
        {"untouched", "SELECT 1", LyricsJobWrite::Written},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A lyrics row left by the case before would answer Taken: "empty tag" stores found
        // service lyrics, which "untouched" would then run into.
        test::execute(writer, "DELETE FROM songs; DELETE FROM song_lyrics");
        // The framework runs SetUp once per test, so each later case has to call it to get the
        // song back.
        SetUp();
        // Has to come before the case's SQL, or the candidate would already hold the changed song.
        const auto read = candidate();
        test::execute(writer, row.sql);
        EXPECT_EQ(storeFound(read), row.outcome);
        EXPECT_EQ(LyricsReadStore(reader).storedLyrics("s").has_value(),
                  row.outcome == LyricsJobWrite::Written);
    }
}

TEST_F(LyricsJobWrites, ATagEditedAfterTheCandidateIsAChangeEvenFromEmpty) {
    test::execute(writer, "UPDATE songs SET lyrics = 'old words' WHERE id = 's'");
    const auto read = candidate();
    ASSERT_EQ(read.embedded, "old words");
    // The song now has no tag, as if it never had one. Only comparing with the text held in the
    // candidate shows the change.
    test::execute(writer, "UPDATE songs SET lyrics = NULL WHERE id = 's'");
    EXPECT_EQ(storeFound(read), LyricsJobWrite::SongChanged);
}

} // namespace
} // namespace vorrata
