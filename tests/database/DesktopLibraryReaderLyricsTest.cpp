/*
 * Decides which songs still need lyrics, in what order and in what pages, and reads stored lyrics
 * with and without a device key. Rows go in through the owner's database and come back through a
 * separate reader on the same path, so a read sees what was committed. The current time is passed
 * to the candidate reads as an argument, which makes the age limits exact. The listing, the count
 * and the single check are compared with each other, as they must apply one condition.
 */
#include "database/DesktopLibraryReader.h"
#include "database/LyricsReadStore.h"

#include "database/DatabaseOwner.h"
#include "database/DeviceReadStore.h"
#include "database/DeviceStore.h"
#include "database/LibraryDatabase.h"
#include "database/LyricsStore.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vorrata {
namespace {

// A fixed time in seconds stands in for the clock, so a row's age does not depend on when the test
// runs.
constexpr int64_t kNow = 1700000000;
// This is 30 days of 86400 seconds each.
constexpr int64_t kThirtyDays = 2592000;

// The defaults describe a row found and checked right now, so a test names only the fields in
// which its row differs.
struct LyricsRow {
    std::string songId{};
    std::string status = "found";
    std::optional<std::string> synced{};
    std::optional<std::string> plain{};
    std::string source = "lrclib";
    int64_t checkedAt = kNow;
};

class LyricsReads : public ::testing::Test {
protected:
    // Each song gets an album and an artist of its own, named after its id: s5 is alone in als5
    // and ars5. The sync rows in the tests rely on that to pick out single songs.
    void addSongs(const std::vector<std::string>& ids) {
        database.write([&](WriteTransaction& tx) {
            for (const auto& id : ids) {
                test::insertSong(tx, {.id = id,
                                      .title = "T" + id,
                                      .albumId = "al" + id,
                                      .artistId = "ar" + id,
                                      .filePath = "/m/" + id + ".mp3"});
            }
        });
    }
    void addLyrics(const LyricsRow& row) {
        database.write([&](WriteTransaction& tx) {
            auto statement = tx.prepare(
                "INSERT OR REPLACE INTO song_lyrics (songId, status, synced, plain, source,"
                " lrclibId, checkedAt, version) VALUES (?, ?, ?, ?, ?, NULL, ?, 'v')");
            // The six values must follow the order of the question marks; lrclibId and version are
            // written in the statement itself and take no value here.
            statement.bindAll(row.songId, row.status, row.synced, row.plain, row.source,
                              row.checkedAt);
            statement.run();
        });
    }
    // Synced songs spread among the others, one of each kind already settled.
    void addSyncedSpread() {
        addSongs({"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"});
        database.write([](WriteTransaction& tx) {
            test::insertPlaylist(tx, "p", "Mix");
            test::appendToPlaylist(tx, "p", {"s7", "s2"});
            // The playlist gives s7 and s2, the album s5 and the song row s3, so these four are
            // synced. The user rows below settle s2 among them and s4 among the rest, which leaves
            // s3, s5, s7 and then s1, s6, s8.
            tx.exec("INSERT INTO device_sync_config (deviceId, syncType, targetId) VALUES"
                    " ('d1', 'PLAYLIST', 'p'), ('d1', 'ALBUM', 'als5'), ('d2', 'SONG', 's3')");
        });
        addLyrics({.songId = "s2", .source = "user"});
        addLyrics({.songId = "s4", .source = "user"});
    }
    void exec(const std::string& sql) {
        database.write([&](WriteTransaction& tx) { tx.exec(sql); });
    }
    // An absent `after` starts at the head of the order, and a negative limit takes all that is
    // left. Only the ids are kept, in the order the read gave them.
    std::vector<std::string>
    candidateIds(int64_t limit, bool devicesFirst, bool lookup = true,
                 const std::optional<LyricsCandidatePlace>& after = std::nullopt) {
        std::vector<std::string> ids;
        for (const auto& candidate : LyricsReadStore(reader)
                                         .lyricsCandidates(kNow, limit, devicesFirst, lookup, after)
                                         .candidates) {
            ids.push_back(candidate.songId);
        }
        return ids;
    }

    std::string path = test::newLibraryPath();
    DatabaseOwner owner{path};
    // Members are made in this order: asking the owner for its database opens the library at the
    // path, and only then does the reader below connect to it. Moving the reader up would have it
    // open a path where nothing has been made yet.
    LibraryDatabase& database = owner.database();
    DesktopLibraryReader reader{DesktopLibraryReader::unowned, path};
};

TEST_F(LyricsReads, WithoutTheLyricsTableEverySongIsACandidate) {
    addSongs({"c", "a", "b"});
    // No lyrics row has been added, so each of the three songs is a candidate with or without a
    // lookup. They went in as c, a, b, and a page of two still gives a and b. An id that belongs
    // to no song needs nothing.
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("a"), std::nullopt);
    EXPECT_EQ(candidateIds(2, true), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(LyricsReadStore(reader).lyricsCandidateCount(kNow, true), 3);
    EXPECT_EQ(LyricsReadStore(reader).lyricsCandidateCount(kNow, false), 3);
    EXPECT_TRUE(LyricsReadStore(reader).needsLyrics("c", kNow, false));
    EXPECT_FALSE(LyricsReadStore(reader).needsLyrics("missing", kNow, true));
}

TEST_F(LyricsReads, CandidateConditionByRowAgeSourceAndStatus) {
    // One second past the limit, 1697407999. A row of exactly 30 days, 1697408000, does not count
    // as old yet, so the comparison has to be strict.
    const int64_t old = kNow - kThirtyDays - 1;
    // With the lookup off, only a song without a row is a candidate. With it on, an old row also
    // counts if it says notFound, or if it came from a file or sidecar and has no synced text, an
    // empty one included. A user row, an instrumental one and plain words from lrclib stay settled
    // at any age.
    const struct {
        const char* name;
        std::optional<LyricsRow> row;
        bool withLookup;
        bool withoutLookup;
    } rows[] = {
        {"no row", std::nullopt, true, true},
        {"not found, old", LyricsRow{.status = "notFound", .checkedAt = old}, true, false},
        {"not found, exactly 30 days",
         LyricsRow{.status = "notFound", .checkedAt = kNow - kThirtyDays}, false, false},
        {"not found, recent", LyricsRow{.status = "notFound", .checkedAt = kNow - 10}, false,
         false},
        {"user row, old", LyricsRow{.status = "notFound", .source = "user", .checkedAt = 0}, false,
         false},
        {"lrclib plain only, old", LyricsRow{.plain = "words", .checkedAt = old}, false, false},
        {"file plain only, old", LyricsRow{.plain = "words", .source = "file", .checkedAt = old},
         true, false},
        {"sidecar empty synced, old",
         LyricsRow{.synced = "", .plain = "w", .source = "sidecar", .checkedAt = old}, true, false},
        {"file plain only, recent", LyricsRow{.plain = "w", .source = "file"}, false, false},
        {"file with synced, old",
         LyricsRow{.synced = "[00:01]a", .source = "file", .checkedAt = old}, false, false},
        {"instrumental file row, old",
         LyricsRow{.status = "instrumental", .source = "file", .checkedAt = old}, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        exec("DELETE FROM songs");
        // The lyrics rows are cleared apart from the songs, so no row of an earlier case can
        // settle or reopen this one.
        database.write([](WriteTransaction& tx) { tx.exec("DELETE FROM song_lyrics"); });
        addSongs({"s", "other"});
        // This second song is settled by its user row, so the counts below can be only 0 or 1, and
        // a condition that mixed up the two songs' rows would show.
        addLyrics({.songId = "other", .source = "user"});
        if (row.row) {
            // The table's row is const and names no song, so a copy takes the id before it is
            // stored.
            auto stored = *row.row;
            stored.songId = "s";
            addLyrics(stored);
        }
        for (bool lookup : {true, false}) {
            SCOPED_TRACE(lookup ? "lookup on" : "lookup off");
            const bool expected = lookup ? row.withLookup : row.withoutLookup;
            // The single check, the count and the list must agree on the same row; a change to the
            // condition in one of them alone fails here.
            EXPECT_EQ(LyricsReadStore(reader).needsLyrics("s", kNow, lookup), expected);
            EXPECT_EQ(LyricsReadStore(reader).lyricsCandidateCount(kNow, lookup), expected ? 1 : 0);
            EXPECT_EQ(candidateIds(10, false, lookup),
                      expected ? std::vector<std::string>{"s"} : std::vector<std::string>{});
        }
    }
}

TEST_F(LyricsReads, SongsADeviceSyncsComeFirstUnlessADeviceTakesEverything) {
    addSongs({"s1", "s2", "s3", "s4", "s5", "s6"});
    database.write([](WriteTransaction& tx) {
        test::insertPlaylist(tx, "p", "Mix");
        test::appendToPlaylist(tx, "p", {"s5"});
        tx.exec("INSERT INTO device_sync_config (deviceId, syncType, targetId) VALUES"
                " ('d1', 'PLAYLIST', 'p'), ('d1', 'ALBUM', 'als3'), ('d2', 'ARTIST', 'ars6'),"
                " ('d2', 'SONG', 's4')");
    });
    // The playlist brings s5, the album s3, the artist s6 and the song row s4. They come in id
    // order among themselves, whichever device or kind of sync named them, and the songs no device
    // takes follow.
    EXPECT_EQ(candidateIds(10, true),
              (std::vector<std::string>{"s3", "s4", "s5", "s6", "s1", "s2"}));
    EXPECT_EQ(candidateIds(2, true), (std::vector<std::string>{"s3", "s4"}));
    EXPECT_EQ(candidateIds(10, false),
              (std::vector<std::string>{"s1", "s2", "s3", "s4", "s5", "s6"}));

    // With one device taking the whole library, every song is synced, so ranking would tell
    // nothing apart and the plain order returns although devicesFirst is still asked for.
    exec("INSERT INTO device_sync_config (deviceId, syncType, targetId) VALUES"
         " ('d3', 'FULL_LIBRARY', '')");
    EXPECT_EQ(candidateIds(10, true),
              (std::vector<std::string>{"s1", "s2", "s3", "s4", "s5", "s6"}));

    // A file of a layout before the table, read as it stands: its reader finds that when it
    // opens.
    exec("DROP TABLE device_sync_config");
    // The layout number goes back along with the table; otherwise the file would still claim a
    // layout that has it.
    exec("PRAGMA user_version = 0");
    // The fixture's reader opened while the table was there, so a new one has to look at the
    // changed file.
    DesktopLibraryReader without(DesktopLibraryReader::unowned, path);
    std::vector<std::string> ids;
    for (const auto& candidate :
         LyricsReadStore(without).lyricsCandidates(kNow, 3, true, true, std::nullopt).candidates) {
        ids.push_back(candidate.songId);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"s1", "s2", "s3"}));
}

TEST_F(LyricsReads, APageOfAnyLengthIsTheStartOfTheWholeOrder) {
    addSyncedSpread();
    const std::vector<std::string> whole{"s3", "s5", "s7", "s1", "s6", "s8"};
    EXPECT_EQ(candidateIds(-1, true), whole);
    // The lengths run from an empty page to 7, one more than the six candidates there are.
    for (int64_t limit = 0; limit <= 7; ++limit) {
        SCOPED_TRACE(limit);
        // The end is held to the list's length: a limit of 7 stops at 6 instead of moving the
        // iterator past the end. The template argument gives both operands one type.
        const auto end = whole.begin() + std::min<int64_t>(limit, std::ssize(whole));
        EXPECT_EQ(candidateIds(limit, true), std::vector<std::string>(whole.begin(), end));
    }
}

// A pass reads page after page, each from where the last ended: together they are the whole
// order once, whatever the page's length, and a page ends where its last song stands.
TEST_F(LyricsReads, PagesReadOneAfterAnotherMakeTheWholeOrderOnce) {
    addSyncedSpread();
    const struct {
        bool devicesFirst;
        std::vector<std::string> whole;
    } orders[] = {
        {true, {"s3", "s5", "s7", "s1", "s6", "s8"}},
        {false, {"s1", "s3", "s5", "s6", "s7", "s8"}},
    };
    for (const auto& order : orders) {
        for (int64_t limit = 1; limit <= 7; ++limit) {
            SCOPED_TRACE(testing::Message() << order.devicesFirst << " " << limit);
            std::vector<std::string> read;
            std::optional<LyricsCandidatePlace> after;
            // A length of 1 needs six pages and an empty one to finish, so ten are enough. If a
            // place failed to move on, the bound would stop the loop and the comparison below
            // would fail, rather than the test running forever.
            for (int pages = 0; pages < 10; ++pages) {
                auto page = LyricsReadStore(reader).lyricsCandidates(
                    kNow, limit, order.devicesFirst, true, after);
                if (page.candidates.empty()) {
                    // An empty page has no last song, so it gives no place to go on from.
                    EXPECT_EQ(page.end, std::nullopt);
                    break;
                }
                EXPECT_LE(std::ssize(page.candidates), limit);
                ASSERT_TRUE(page.end);
                EXPECT_EQ(page.end->songId, page.candidates.back().songId);
                for (const auto& candidate : page.candidates) {
                    read.push_back(candidate.songId);
                }
                // With devices first, s1 follows s7 although its id is smaller, so an id alone
                // could not say where to go on. The place therefore also tells whether its song
                // ranked among the synced ones.
                after = page.end;
            }
            EXPECT_EQ(read, order.whole);
        }
    }
    // Once a device takes the whole library nothing ranks first: a place among the synced songs
    // starts the plain order again, and a plain place goes on from its song.
    exec("INSERT INTO device_sync_config (deviceId, syncType, targetId) VALUES"
         " ('d3', 'FULL_LIBRARY', '')");
    // The place was taken while s5 ranked first, so the plain order begins at its head and s5
    // itself comes again. A song may thus be read twice after such a change, but s1, which stood
    // behind it, is not lost. The place below has no rank and goes straight on to s6.
    EXPECT_EQ(candidateIds(3, true, true, LyricsCandidatePlace{true, "s5"}),
              (std::vector<std::string>{"s1", "s3", "s5"}));
    EXPECT_EQ(candidateIds(3, true, true, LyricsCandidatePlace{false, "s5"}),
              (std::vector<std::string>{"s6", "s7", "s8"}));
}

TEST_F(LyricsReads, CandidateRecordsComeFromTheSongRow) {
    addSongs({"a", "b"});
    // An empty lyrics text must read as no embedded lyrics, which the last line checks on this
    // song.
    exec("UPDATE songs SET lyrics = '' WHERE id = 'a'");
    exec("UPDATE songs SET lyrics = 'tagged words', durationMs = 123 WHERE id = 'b'");
    // The user row settles b, so the list leaves it out while the read by id still returns it.
    addLyrics({.songId = "b", .plain = "x", .source = "user"});

    const LyricsCandidate expected{.songId = "b",
                                   .filePath = "/m/b.mp3",
                                   .title = "Tb",
                                   .artist = "Artist",
                                   .album = "Album",
                                   .durationMs = 123,
                                   .embedded = "tagged words"};
    // The single read serves a song already chosen, needed or not.
    EXPECT_EQ(LyricsReadStore(reader).lyricsCandidate("b"), expected);
    EXPECT_EQ(LyricsReadStore(reader).lyricsCandidate("missing"), std::nullopt);
    auto candidates =
        LyricsReadStore(reader).lyricsCandidates(kNow, 10, false, true, std::nullopt).candidates;
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].songId, "a");
    EXPECT_EQ(candidates[0].embedded, std::nullopt);
}

TEST_F(LyricsReads, StoredLyricsReadsTheWholeRow) {
    database.write([](WriteTransaction& tx) {
        // Without column names, the values follow the table's own order: song, status, synced,
        // plain, source, lrclibId, checkedAt, version. No song rows are added, so the stored
        // lyrics must be readable without one.
        tx.exec("INSERT INTO song_lyrics VALUES ('a', 'found', '[00:01]x', NULL, 'sidecar', 42,"
                " 1690000000, 'abc'), ('b', 'none', NULL, NULL, 'somewhere', NULL, 5, 'v')");
    });
    const StoredLyrics a{.songId = "a",
                         .status = "found",
                         .synced = "[00:01]x",
                         .plain = std::nullopt,
                         .source = LyricsSource::Sidecar,
                         .lrclibId = 42,
                         .checkedAt = 1690000000,
                         .version = "abc"};
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("a"), a);
    auto b = LyricsReadStore(reader).storedLyrics("b");
    ASSERT_TRUE(b.has_value());
    // The row's source, 'somewhere', is not a known one; it reads as Lrclib instead of failing the
    // read.
    EXPECT_EQ(b->source, LyricsSource::Lrclib);
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("c"), std::nullopt);
}

// The one-statement read must tell exactly what the key read and the row read tell apart.
TEST_F(LyricsReads, KeyedLyricsAgreeWithTheKeyAndTheRowReadApart) {
    DesktopLibraryReader older(DesktopLibraryReader::unowned, test::earlierLibrary(14));
    // The outer optional is empty when the one statement cannot answer at all, as on this earlier
    // layout. The key given is not a real one, and that plays no part in the result.
    EXPECT_EQ(LyricsReadStore(older).keyedLyrics("anything", "a"), std::nullopt)
        << "without song_lyrics the two are read apart";
    DeviceStore devices{database};
    database.write([](WriteTransaction& tx) {
        tx.exec("INSERT INTO song_lyrics VALUES ('a', 'found', '[00:01]x', 'x', 'sidecar', 42,"
                " 1690000000, 'abc')");
    });
    devices.registerDevice("p", "Phone", 1);
    devices.registerDevice("q", "Other", 1);
    devices.registerDevice("gone", "Gone", 1);
    // The same device gets another key on the next line, which puts this one out of use. The two
    // differ in their permissions too, so a mix-up would also show in the key's details.
    const std::string replaced = devices.storeDeviceKey("p", kAllKeyPermissions, 1);
    const std::string current = devices.storeDeviceKey("p", {KeyPermission::Sync}, 2);
    const std::string other = devices.storeDeviceKey("q", {KeyPermission::Edits}, 3);
    const std::string ofRemoved = devices.storeDeviceKey("gone", kAllKeyPermissions, 4);
    // The device goes after its key was made, so that key must be unknown from here on.
    devices.deleteDevice("gone");
    DeviceReadStore keys(reader);
    const struct {
        const char* name;
        std::string key;
        const char* songId;
        bool known;
        bool withRow;
    } cases[] = {
        {"current key, stored row", current, "a", true, true},
        {"current key, no row", current, "b", true, false},
        {"another device's key", other, "a", true, true},
        {"replaced key", replaced, "a", false, false},
        {"key of a removed device", ofRemoved, "a", false, false},
        {"unknown key", "unknown", "a", false, false},
        {"empty key", "", "a", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<KeyedLyrics> read = LyricsReadStore(reader).keyedLyrics(c.key, c.songId);
        // On a layout with the table there is an answer even for an unknown or empty key; the
        // refusal shows in the inner key being empty, not in the outer optional.
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->key, keys.keyInfo(c.key));
        EXPECT_EQ(read->key.has_value(), c.known);
        // Song a has a stored row, yet a key that is not known gets no lyrics. With a known key,
        // an empty value means the song has no row, so a caller must look at the key first.
        EXPECT_EQ(read->lyrics.has_value(), c.withRow);
        if (c.withRow) {
            EXPECT_EQ(read->lyrics, LyricsReadStore(reader).storedLyrics(c.songId));
        }
    }
}

} // namespace
} // namespace vorrata
