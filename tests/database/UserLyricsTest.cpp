/*
 * Checks what happens to lyrics the user picks, removes or saves into the audio file, and that
 * removed files are recorded with their time. Changes go through the writer; stored lyrics are
 * read back through a separate reader on the same library file, so only committed data is seen.
 * Saving to a file here means setting the song's lyrics column and a pending flag, and these tests
 * check those columns, not an audio file.
 */
#include "database/DesktopLibraryReader.h"
#include "database/LyricsReadStore.h"
#include "database/DesktopLibraryWriter.h"
#include "database/LyricsStore.h"
#include "lib/sqlite/Transaction.h"
#include "lyrics_text/LRCLIBRecord.h"
#include "lyrics_text/LyricsVersion.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

class UserLyricsTest : public ::testing::Test {
protected:
    // Sets the tag text by direct SQL; an absent text is bound as NULL. The pending flag is
    // cleared too, so a 1 found later can only come from saveLyricsToFile.
    void addSong(const std::string& id, const std::string& filePath,
                 const std::optional<std::string>& tagLyrics = std::nullopt) {
        writer.write([&](WriteTransaction& tx) {
            test::insertSong(tx, {.id = id, .filePath = filePath});
            tx.prepare("UPDATE songs SET lyrics = ?, pendingTagWrite = 0 WHERE id = ?")
                .bindAll(tagLyrics, id)
                .run();
        });
    }
    void store(const std::string& id, const char* status, std::optional<std::string> synced,
               std::optional<std::string> plain, LyricsSource source) {
        writer.write([&](WriteTransaction& tx) {
            LyricsStore::upsertLyrics(tx, id, status, synced, plain, source, std::nullopt, 5);
        });
    }

    // Members are built in the order declared, and both connections need the path. The writer
    // comes before the reader so that the library has been opened for writing by the time the
    // reader opens the same file.
    std::string path = test::newLibraryPath();
    DesktopLibraryWriter writer{path};
    DesktopLibraryReader reader{DesktopLibraryReader::unowned, path};
};

TEST_F(UserLyricsTest, ChoiceAndRemovalReplaceAnyRowAsTheUsers) {
    // Puts a row from another source in place, so the choice below has something to replace.
    store("song", "found", "[00:01.00]old", std::nullopt, LyricsSource::Lrclib);
    // The record is marked instrumental yet carries both texts. The mark wins: the row stores
    // neither text, and its version is made from two absent texts.
    const LRCLIBRecord instrumental{41, "T", "A", std::nullopt, 200, true, "words", "[00:01]w"};
    writer.chooseLyrics("song", instrumental, 1700000001);
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("song"),
              (StoredLyrics{"song", "instrumental", std::nullopt, std::nullopt, LyricsSource::User,
                            41, 1700000001, LyricsVersion::make(std::nullopt, std::nullopt)}));

    const LRCLIBRecord found{42, "T", "A", "B", 200, false, "plain", "[00:01.00]synced"};
    writer.chooseLyrics("song", found, 1700000002);
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("song"),
              (StoredLyrics{"song", "found", "[00:01.00]synced", "plain", LyricsSource::User, 42,
                            1700000002, LyricsVersion::make("[00:01.00]synced", "plain")}));

    // Removal keeps a row with status "none" and the user as source instead of deleting it, and
    // clears the record id 42 along with the texts.
    writer.removeLyrics("song", 1700000003);
    EXPECT_EQ(
        LyricsReadStore(reader).storedLyrics("song"),
        (StoredLyrics{"song", "none", std::nullopt, std::nullopt, LyricsSource::User, std::nullopt,
                      1700000003, LyricsVersion::make(std::nullopt, std::nullopt)}));
    // A fresh library has no lyrics table yet; the user's first choice must still land.
    DesktopLibraryWriter fresh{test::newLibraryPath()};
    fresh.removeLyrics("other", 9);
    EXPECT_EQ(test::texts(fresh, "SELECT status || '/' || source FROM song_lyrics"),
              std::vector<std::string>{"none/user"});
}

TEST_F(UserLyricsTest, SavingToFileIsOfferedOnlyForWritableFilesWithNewText) {
    // An offer needs all of these at once: a file type that takes tags, whatever the case of its
    // suffix, a path outside the managed media folder, a source other than the file or a sidecar,
    // and text that differs from the tag. Synced text goes before plain: with "[00:01]s" already
    // in the tag there is no offer, although the plain "p" differs. An empty synced text counts as
    // none, so the FLAC row compares "p" with "older".
    const struct {
        const char* name;
        std::string filePath;
        std::optional<std::string> tag;
        const char* status;
        std::optional<std::string> synced, plain;
        LyricsSource source;
        bool offered;
    } rows[] = {
        {"online lyrics into an mp3", "/m/a.mp3", std::nullopt, "found", "[00:01]s", "p",
         LyricsSource::Lrclib, true},
        {"user plain into a FLAC", "/m/a.FLAC", "older", "found", "", "p", LyricsSource::User,
         true},
        {"m4a", "/m/a.m4a", std::nullopt, "found", std::nullopt, "p", LyricsSource::User, true},
        {"wav takes no tags", "/m/a.wav", std::nullopt, "found", std::nullopt, "p",
         LyricsSource::User, false},
        {"aac takes no tags", "/m/a.aac", std::nullopt, "found", std::nullopt, "p",
         LyricsSource::User, false},
        {"managed media folder", "/Users/x/Music/iTunes Media/a.mp3", std::nullopt, "found",
         std::nullopt, "p", LyricsSource::User, false},
        {"came from the file", "/m/a.mp3", std::nullopt, "found", std::nullopt, "p",
         LyricsSource::File, false},
        {"came from a sidecar", "/m/a.mp3", std::nullopt, "found", "[00:01]s", std::nullopt,
         LyricsSource::Sidecar, false},
        {"tag holds the synced text already", "/m/a.mp3", "[00:01]s", "found", "[00:01]s", "p",
         LyricsSource::Lrclib, false},
        {"no text stored", "/m/a.mp3", std::nullopt, "none", std::nullopt, std::nullopt,
         LyricsSource::User, false},
    };
    // The rows share one library and several share a file path, so each needs its own song id.
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string id = "song" + std::to_string(n++);
        addSong(id, row.filePath, row.tag);
        store(id, row.status, row.synced, row.plain, row.source);
        EXPECT_EQ(writer.canSaveLyricsToFile(id), row.offered);
    }
    EXPECT_FALSE(writer.canSaveLyricsToFile("unknown"));
    // This song exists but has no lyrics row, unlike "unknown", which has no song either.
    addSong("norow", "/m/b.mp3");
    EXPECT_FALSE(writer.canSaveLyricsToFile("norow"));
}

TEST_F(UserLyricsTest, SavingToFileFlagsTheTagWriteAndKeepsTheUsersSource) {
    addSong("online", "/m/a.mp3");
    store("online", "found", "[00:01]s", "p", LyricsSource::Lrclib);
    addSong("mine", "/m/b.flac");
    store("mine", "found", "", "typed", LyricsSource::User);
    addSong("wav", "/m/c.wav");
    store("wav", "found", std::nullopt, "p", LyricsSource::User);

    EXPECT_TRUE(writer.saveLyricsToFile("online"));
    EXPECT_TRUE(writer.saveLyricsToFile("mine"));
    EXPECT_FALSE(writer.saveLyricsToFile("wav"));
    EXPECT_FALSE(writer.saveLyricsToFile("unknown"));
    // "online" takes its synced text over the plain "p", and "mine" falls back to "typed" because
    // its synced text is empty. The refused wav must be left untouched, with no text and the flag
    // still 0.
    EXPECT_EQ(test::texts(writer, "SELECT id || '|' || COALESCE(lyrics, 'NULL') || '|' || "
                                  "pendingTagWrite FROM songs ORDER BY id"),
              (std::vector<std::string>{"mine|typed|1", "online|[00:01]s|1", "wav|NULL|0"}));
    // Once saved, online lyrics count as coming from the file, but the user's own keep their
    // source, so they can still be told apart as the user's choice.
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("online")->source, LyricsSource::File);
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("mine")->source, LyricsSource::User);
    EXPECT_FALSE(writer.canSaveLyricsToFile("online")) << "the tag now holds the text";

    DesktopLibraryWriter fresh{test::newLibraryPath()};
    fresh.write([](WriteTransaction& tx) { test::insertSong(tx, {.id = "s"}); });
    EXPECT_FALSE(fresh.canSaveLyricsToFile("s")) << "no lyrics table";
    EXPECT_FALSE(fresh.saveLyricsToFile("s"));
}

TEST_F(UserLyricsTest, RecordedRemovedFilesKeepTheirTime) {
    // An empty list is accepted and records nothing, whatever the time given.
    writer.recordRemovedFiles({}, 1);
    EXPECT_TRUE(writer.removedFilePaths().empty());
    writer.recordRemovedFiles({"/m/a.mp3", "/m/b.flac"}, 1700000000123);
    // Both files carry the time of the one call. The value is in milliseconds and too large for 32
    // bits, so a narrowed column or binding would show up here.
    EXPECT_EQ(test::texts(writer, "SELECT filePath || '@' || removedAt FROM removed_files "
                                  "ORDER BY filePath"),
              (std::vector<std::string>{"/m/a.mp3@1700000000123", "/m/b.flac@1700000000123"}));
}

} // namespace
} // namespace vorrata
