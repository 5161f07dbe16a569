/*
 * Fills a library file through a writer and checks what a reader makes of its rows: orders, live
 * counts, derived values, and defaults for missing or odd data. Each test fills the file first and
 * then asks for the reader, which is opened at first use and kept for the rest of the test. Some
 * tests build a file of an earlier layout, or raw tables, to see that absent columns give empty
 * answers. Others hold one snapshot, or share one reader between threads, while data is written or
 * read elsewhere.
 */
#include "database/DesktopLibraryReader.h"
#include "database/LyricsReadStore.h"
#include "database/MetadataReadStore.h"

#include "database/DesktopLibraryWriter.h"
#include "database/SqlSteps.h"
#include "lib/sqlite/SqliteError.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using test::SongFixture;

// A library file made fresh for each test, filled through a writer, read through a reader.
class LibraryReadTest : public testing::Test {
protected:
    // The writer lasts for one call, so a test may fill several times, also while its reader is
    // open. Work that does nothing still leaves a library file that can be read.
    void fill(const std::function<void(WriteTransaction&)>& work) {
        DesktopLibraryWriter writer(mPath);
        writer.write(work);
    }
    // Instead, a file of an earlier layout filled by `work`, as a reader meets one that
    // nothing could migrate yet: from before layouts were numbered.
    void fillEarlier(int layout, const std::function<void(WriteTransaction&)>& work) {
        // The path changes to another file, so this has to come before the first reader() call; a
        // reader already made would stay on the earlier path.
        mPath = test::earlierLibrary(layout, work);
    }
    // Opening waits for the first call because the path and the tables must be in place by then.
    // The making is not guarded, so a test with threads calls this once before it starts them.
    DesktopLibraryReader& reader() {
        if (!mReader) {
            mReader.emplace(DesktopLibraryReader::unowned, mPath);
        }
        return *mReader;
    }

    std::string mPath = test::newLibraryPath();
    std::optional<DesktopLibraryReader> mReader;
};

template <class T> std::vector<std::string> idsOf(const std::vector<T>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) {
        ids.push_back(item.id);
    }
    return ids;
}

// The result points into the list passed in, so a temporary list may be used only within the same
// expression. A missing id throws, which fails the test at the lookup instead of comparing some
// other item.
template <class T> const T& byId(const std::vector<T>& items, const std::string& id) {
    for (const auto& item : items) {
        if (item.id == id) {
            return item;
        }
    }
    throw std::out_of_range("no item " + id);
}

using Ids = std::vector<std::string>;

TEST_F(LibraryReadTest, FileWithOnlyTheBaseTablesServesEveryRead) {
    fillEarlier(1, [](WriteTransaction& tx) {
        test::insertSong(tx, {.id = "s1"});
        test::insertPlaylist(tx, "p1", "Road");
        tx.exec("UPDATE playlists SET lastPlayed = 5");
    });
    auto& library = reader();
    EXPECT_EQ(idsOf(library.playlists()), Ids{"p1"});
    EXPECT_EQ(idsOf(library.recentPlaylists(1)), Ids{"p1"});
    // Nothing in the base tables can mark a playlist as archived, hold a loudness or keep a wish,
    // so these reads answer with nothing instead of failing.
    EXPECT_TRUE(library.archivedPlaylists().empty());
    auto songs = library.songs();
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_FALSE(songs[0].loudnessLufs || songs[0].albumLoudnessLufs);
    EXPECT_FALSE(library.albumLoudness("s1"));
    EXPECT_TRUE(library.wishlist().empty());
    // Albums and artists are listed from their own tables; a song naming them adds no entry.
    EXPECT_TRUE(library.albums().empty());
    EXPECT_TRUE(library.artists().empty());
}

TEST_F(LibraryReadTest, OneReaderServesSeveralThreadsAtOnce) {
    fill([](WriteTransaction& tx) {
        for (int i = 0; i < 200; ++i) {
            test::insertSong(tx, {.id = "s" + std::to_string(i), .title = std::to_string(i)});
        }
    });
    auto& library = reader();
    // This list is read before the threads start and nothing writes afterwards, so a difference in
    // a thread can come only from sharing the reader.
    const auto expected = library.songs();
    std::vector<std::future<bool>> readers;
    for (int thread = 0; thread < 4; ++thread) {
        readers.push_back(std::async(std::launch::async, [&] {
            bool same = true;
            for (int round = 0; round < 20; ++round) {
                // Two kinds of read alternate on the one reader, and after a first mismatch the
                // rest are skipped. No setting x was stored, so any value would belong to
                // something else.
                same = same && library.songs() == expected && library.setting("x") == std::nullopt;
            }
            return same;
        }));
    }
    for (auto& result : readers) {
        EXPECT_TRUE(result.get());
    }
}

// A held read is one snapshot for its own thread; another thread's reads wait for it and then
// see what was written meanwhile, as does the holder's next read once it lets go.
TEST_F(LibraryReadTest, AHeldReadIsOneSnapshotForItsThreadAndHoldsOthersBack) {
    fill([](WriteTransaction& tx) { test::insertSong(tx, {.id = "s1"}); });
    DesktopLibraryWriter writer(mPath);
    auto& library = reader();
    // The future has to outlive the hold. If it were declared inside the block after the hold, it
    // would be destroyed first, and a future from std::async waits for its thread, which in turn
    // waits for the hold to end.
    std::future<Ids> other;
    {
        auto held = library.holdRead();
        ASSERT_TRUE(held);
        EXPECT_EQ(idsOf(library.songs()), Ids{"s1"});
        // The write commits although the snapshot is open, so holding a read does not block a
        // writer.
        writer.write([](WriteTransaction& tx) { test::insertSong(tx, {.id = "s2"}); });
        other = std::async(std::launch::async, [&] { return idsOf(library.songs()); });
        // A timeout is the wanted result: the other thread's read must still be waiting.
        EXPECT_EQ(other.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
            << "another thread read while the read was held";
        EXPECT_EQ(idsOf(library.songs()), Ids{"s1"}) << "the held read moved on";
        // A store built on the same reader takes part in this thread's hold and does not wait for
        // it.
        EXPECT_FALSE(LyricsReadStore(library).storedLyrics("s2"));
    }
    // The waiting read starts its own snapshot only after the hold ended, so it sees both songs.
    EXPECT_EQ(other.get(), (Ids{"s1", "s2"}));
    EXPECT_EQ(idsOf(library.songs()), (Ids{"s1", "s2"}));
}

// A failure inside a held read fails that operation only; the holder's other reads go on in
// it, and the reader is whole again once it lets go.
TEST_F(LibraryReadTest, AFailureInsideAHeldReadLeavesTheReaderUsable) {
    fill([](WriteTransaction& tx) { test::insertSong(tx, {.id = "s1"}); });
    auto& library = reader();
    // No such table exists, so preparing the statement already throws and no row is ever read.
    auto failing = [](ReadTransaction& tx) { (void)tx.prepare("SELECT x FROM nowhere"); };
    {
        auto held = library.holdRead();
        ASSERT_TRUE(held);
        EXPECT_THROW(library.read(failing), SqliteError);
        // The failed read must not have ended the hold, as this one still needs the same snapshot.
        EXPECT_EQ(idsOf(library.songs()), Ids{"s1"});
    }
    fill([](WriteTransaction& tx) { test::insertSong(tx, {.id = "s2"}); });
    // Taking a second hold shows that the first was given back in full, and s2 shows that this one
    // begins a new snapshot.
    auto again = library.holdRead();
    ASSERT_TRUE(again);
    EXPECT_EQ(idsOf(library.songs()), (Ids{"s1", "s2"}));
}

TEST_F(LibraryReadTest, AlbumsCountLiveAndTakeTheArtistWithMostSongs) {
    fill([](WriteTransaction& tx) {
        test::insertAlbum(tx, "tie", "Tie");
        test::insertAlbum(tx, "lead", "lead");
        test::insertAlbum(tx, "empty", "Empty");
        // In tie, a1 and b2 have three songs each. In lead, b2 also has three, but the loop below
        // gives a1 four.
        for (int i = 0; i < 3; ++i) {
            test::insertSong(tx,
                             {.id = "ta" + std::to_string(i), .albumId = "tie", .artistId = "a1"});
            test::insertSong(tx,
                             {.id = "tb" + std::to_string(i), .albumId = "tie", .artistId = "b2"});
            test::insertSong(tx,
                             {.id = "lb" + std::to_string(i), .albumId = "lead", .artistId = "b2"});
        }
        for (int i = 0; i < 4; ++i) {
            test::insertSong(tx,
                             {.id = "la" + std::to_string(i), .albumId = "lead", .artistId = "a1"});
        }
    });
    auto albums = reader().albums();
    EXPECT_EQ(idsOf(albums), (Ids{"empty", "lead", "tie"})) << "by name regardless of case";

    // The even split goes to b2, and the four songs to three in lead go to a1. An album without
    // songs has an empty artist id and counts 0.
    const struct {
        const char* id;
        const char* artistId;
        int64_t trackCount;
    } expected[] = {{"tie", "b2", 6}, {"lead", "a1", 7}, {"empty", "", 0}};
    for (const auto& row : expected) {
        SCOPED_TRACE(row.id);
        const Album& album = byId(albums, row.id);
        EXPECT_EQ(album.artistId, row.artistId);
        EXPECT_EQ(album.trackCount, row.trackCount);
        // The name stays the one stored with the album, even where the songs decide the artist id.
        EXPECT_EQ(album.artistName, "Stored Artist");
    }
}

TEST_F(LibraryReadTest, ArtistsCountTheirAlbumsAndSongsLive) {
    fill([](WriteTransaction& tx) {
        test::insertArtist(tx, "a", "Ash", "/art/a.jpg");
        test::insertArtist(tx, "b", "birch");
        // Two of the three songs share album x, so the artist has two albums and three songs;
        // counting one album per song would give three.
        test::insertSong(tx, {.id = "1", .albumId = "x", .artistId = "a"});
        test::insertSong(tx, {.id = "2", .albumId = "x", .artistId = "a"});
        test::insertSong(tx, {.id = "3", .albumId = "y", .artistId = "a"});
    });
    auto artists = reader().artists();
    ASSERT_EQ(idsOf(artists), (Ids{"a", "b"}));
    EXPECT_EQ(artists[0], (Artist{"a", "Ash", 2, 3, "/art/a.jpg"}));
    // An artist without songs is still listed, with zeros, and a missing picture stays absent.
    EXPECT_EQ(artists[1], (Artist{"b", "birch", 0, 0, std::nullopt}));
}

TEST_F(LibraryReadTest, SongRowsBecomeTracks) {
    const Track expected{.id = "full",
                         .title = "Full",
                         .artistName = "Performer",
                         .albumName = "Record",
                         .albumId = "rec",
                         .artistId = "perf",
                         .albumArtist = "",
                         .trackNumber = 3,
                         .discNumber = 1,
                         .durationMs = 61000,
                         .filePath = "/music/full.flac",
                         .albumArtPath = "/art/rec.jpg",
                         .isFavorite = true,
                         .year = 1999,
                         .mimeType = "audio/flac",
                         .bitrate = 900000,
                         .loudnessLufs = std::nullopt,
                         .truePeakDb = std::nullopt,
                         .albumLoudnessLufs = std::nullopt,
                         .albumPeakDb = std::nullopt};
    fill([&](WriteTransaction& tx) {
        const Track& t = expected;
        // The values are given by position, so they must keep the order of the fixture's fields.
        // The favorite flag is stored as 2 to show that a value other than 1 also reads as true.
        // The song is not measured, so its four loudness values stay absent.
        test::insertSong(tx, {t.id, t.title, t.artistName, t.albumName, t.albumId, t.artistId,
                              t.albumArtist, t.trackNumber, t.discNumber, t.durationMs, t.filePath,
                              t.albumArtPath, /*isFavorite=*/2, t.year, t.mimeType, t.bitrate});
    });
    auto songs = reader().songs();
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_EQ(songs[0], expected);
}

TEST_F(LibraryReadTest, MissingBitRateIsEstimatedFromSizeAndDuration) {
    // The estimate is bytes times 8 times 1000 over milliseconds: 4000000 bytes in 200000 ms give
    // 160000. One byte in 16000 ms gives 0.5, which rounds to 1. A stored rate of zero or less
    // counts as none, and so does a size or duration of zero. With 10^18 bytes in 1 ms the result
    // would be 8 times 10^21, too large for 64 bits, so there is no rate.
    const struct {
        const char* name;
        std::optional<int64_t> stored;
        std::optional<int64_t> fileSize;
        int64_t durationMs;
        std::optional<int64_t> expected;
    } cases[] = {
        {"stored wins", 320, 4000000, 200000, 320},
        {"estimated", std::nullopt, 4000000, 200000, 160000},
        {"stored zero counts as none", 0, 4000000, 200000, 160000},
        {"no duration", std::nullopt, 4000000, 0, std::nullopt},
        {"no size", std::nullopt, std::nullopt, 200000, std::nullopt},
        {"zero size", -5, 0, 200000, std::nullopt},
        {"half rounds away from zero", std::nullopt, 1, 16000, 1},
        {"estimate beyond 64 bits", std::nullopt, 1000000000000000000, 1, std::nullopt},
    };
    fill([&](WriteTransaction& tx) {
        for (const auto& row : cases) {
            test::insertSong(tx, {.id = row.name,
                                  .durationMs = row.durationMs,
                                  .bitrate = row.stored,
                                  .fileSize = row.fileSize});
        }
    });
    auto songs = reader().songs();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The songs come back in title order, not as they were added, so each is looked up by the
        // name that served as its id.
        EXPECT_EQ(byId(songs, row.name).bitrate, row.expected);
    }
}

TEST_F(LibraryReadTest, RequiredNullFailsTheWholeListAndTheReaderStaysUsable) {
    // Base tables made outside this program may lack NOT NULL constraints.
    {
        // The tables are made by hand, without NOT NULL and without several columns that a
        // library's own songs table has. The block closes this connection before the reader opens
        // the file.
        Connection raw(mPath, OpenMode::ReadWriteCreate);
        raw.exec("CREATE TABLE songs (id TEXT, title TEXT, artistName TEXT, albumName TEXT,"
                 " albumId TEXT, artistId TEXT, durationMs INTEGER, filePath TEXT,"
                 " isFavorite INTEGER);"
                 "INSERT INTO songs VALUES ('ok', 't', 'a', 'b', 'al', 'ar', 1, '/f', 0);"
                 "INSERT INTO songs VALUES ('bad', NULL, 'a', 'b', 'al', 'ar', 1, '/g', 0);"
                 "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);"
                 "INSERT INTO settings VALUES ('k', '')");
    }
    auto& library = reader();
    // One row without a title fails the whole list. The good row is not returned alone, which
    // would hide that a song is missing.
    EXPECT_THROW((void)library.songs(), RowDecodeError);
    EXPECT_THROW((void)library.albums(), SqliteError) << "no albums table";
    // A stored empty text is a value, unlike the absent key below. Both reads also show that the
    // reader still works after the two failures.
    EXPECT_EQ(library.setting("k"), "");
    EXPECT_FALSE(library.setting("absent"));
}

// Album A is fully and currently measured; album B has a song whose file changed after
// measuring; album C has one song measured with its NULL file size.
class LoudnessReadTest : public LibraryReadTest {
protected:
    void SetUp() override {
        fill([](WriteTransaction& tx) {
            test::insertSong(tx, {.id = "a1", .albumId = "A", .durationMs = 100000});
            test::insertSong(tx, {.id = "a2", .albumId = "A", .durationMs = 300000});
            test::insertSong(tx, {.id = "b1", .albumId = "B"});
            test::insertSong(tx, {.id = "b2", .albumId = "B"});
            // The missing file size is itself part of what was measured, so a NULL that is still
            // NULL has to count as unchanged.
            test::insertSong(tx, {.id = "c1", .albumId = "C", .fileSize = std::nullopt});
            test::measure(tx, "a1", -10.0, -1.0);
            test::measure(tx, "a2", -20.0, -3.0);
            test::measure(tx, "b1", -8.0, -0.5);
            test::measure(tx, "b2", -9.0, -0.7);
            test::measure(tx, "c1", -12.0, std::nullopt);
            // Moving the modification time after measuring makes b2's values stale. The one stale
            // song also takes the album loudness from b1, whose own values stay current.
            tx.exec("UPDATE songs SET lastModified = lastModified + 1 WHERE id = 'b2'");
            test::insertPlaylist(tx, "p", "Mix");
            // The playlist runs against id order, so a list sorted by id would show.
            test::appendToPlaylist(tx, "p", {"b1", "a1"});
        });
        // The expected album values come from the same calculation the program offers, fed with
        // the songs' levels and lengths. The tests thus check which songs go into it, not its
        // formula. Both results must exist, as they are dereferenced without a check.
        mAlbumA = *Normalization::albumLoudness(
            {{-10.0, -1.0, 100000, true}, {-20.0, -3.0, 300000, true}});
        mAlbumC = *Normalization::albumLoudness({{-12.0, std::nullopt, 200000, true}});
    }
    AlbumLoudness mAlbumA;
    AlbumLoudness mAlbumC;
};

TEST_F(LoudnessReadTest, SongListsCarryOnlyCurrentLoudness) {
    auto& library = reader();
    const std::vector<std::pair<const char*, std::vector<Track>>> lists = {
        {"songs", library.songs()},
        {"albumSongs A", library.albumSongs("A")},
        {"albumSongs B", library.albumSongs("B")},
        {"playlistSongs", library.playlistSongs("p")},
    };
    for (const auto& [name, tracks] : lists) {
        SCOPED_TRACE(name);
        for (const auto& track : tracks) {
            SCOPED_TRACE(track.id);
            // A default value has nothing set, and b2 keeps it because none of the branches below
            // names that song.
            TrackLoudness expected;
            if (track.id == "a1" || track.id == "a2") {
                expected = {track.id == "a1" ? -10.0 : -20.0, track.id == "a1" ? -1.0 : -3.0,
                            mAlbumA.lufs, mAlbumA.peakDb};
            } else if (track.id == "b1") {
                // The song's own values are shown while the album's are left out, because b2 is
                // stale.
                expected = {-8.0, -0.5, std::nullopt, std::nullopt};
            } else if (track.id == "c1") {
                // A missing peak does not suppress the loudness; it stays absent in the song.
                expected = {-12.0, std::nullopt, mAlbumC.lufs, mAlbumC.peakDb};
            }
            EXPECT_EQ(track.loudness(), expected);
        }
    }
    EXPECT_EQ(idsOf(library.playlistSongs("p")), (Ids{"b1", "a1"}));
}

TEST_F(LoudnessReadTest, SongLoudnessLookupMatchesTheLists) {
    auto& library = reader();
    // The lookup takes the id of a song, not of an album, and returns both the song's values and
    // its album's.
    EXPECT_EQ(library.albumLoudness("a2"),
              (TrackLoudness{-20.0, -3.0, mAlbumA.lufs, mAlbumA.peakDb}));
    EXPECT_EQ(library.albumLoudness("b1"), (TrackLoudness{-8.0, -0.5, std::nullopt, std::nullopt}));
    // A known song whose measurement is stale gives a result with nothing set, while an unknown id
    // gives no result at all. A caller can tell the two apart.
    EXPECT_EQ(library.albumLoudness("b2"), TrackLoudness{});
    EXPECT_FALSE(library.albumLoudness("nobody"));
}

TEST_F(LibraryReadTest, FourOfTheFiveLoudnessColumnsGiveNoLoudness) {
    fillEarlier(1, [](WriteTransaction& tx) {
        test::addLoudnessColumns(tx);
        test::insertSong(tx, {.id = "s"});
        test::measure(tx, "s", -10.0, -1.0);
        // The song is measured in full first and then loses one of the columns, so values are
        // present in the other four. They must still be ignored, as a measurement cannot be
        // checked without its file time.
        tx.exec("ALTER TABLE songs DROP COLUMN loudnessMtime");
    });
    auto& library = reader();
    // Here the lookup gives no result even for a song that exists, unlike a stale measurement,
    // which gives an empty one. The list shows the song with nothing set.
    EXPECT_FALSE(library.albumLoudness("s"));
    EXPECT_EQ(library.songs().at(0).loudness(), TrackLoudness{});
}

TEST_F(LibraryReadTest, PlaylistColumnsDecodeLeniently) {
    // Tags count only as a JSON list of texts, and their spaces are kept; a bare word or a list of
    // numbers gives none. A style that cannot be read becomes the standard one. A width of 5 is
    // brought down to 1.1, while the alignment given beside it is kept. Any shadow value but 0
    // means a shadow.
    const struct {
        const char* id;
        const char* update; // applied to this playlist's row
        std::vector<std::string> tags;
        CoverTitleStyle style;
        bool shadow;
    } cases[] = {
        {"plain", "", {}, CoverTitleStyle::standard(), true},
        {"tags", "tags = '[\"a\",\"b\"]'", {"a", "b"}, CoverTitleStyle::standard(), true},
        {"spaced", "tags = '[\" a \"]'", {" a "}, CoverTitleStyle::standard(), true},
        {"bare word", "tags = 'rock'", {}, CoverTitleStyle::standard(), true},
        {"numbers", "tags = '[1,2]'", {}, CoverTitleStyle::standard(), true},
        {"no shadow", "coverShadow = 0", {}, CoverTitleStyle::standard(), false},
        {"odd shadow", "coverShadow = 2", {}, CoverTitleStyle::standard(), true},
        {"bad style", "coverTitleStyle = 'garbage'", {}, CoverTitleStyle::standard(), true},
        {"wide style",
         "coverTitleStyle = '{\"widthPct\":5,\"align\":\"leading\"}'",
         {},
         CoverTitleStyle{.widthPct = 1.1, .align = CoverTitleAlign::Leading},
         true},
    };
    fillEarlier(1, [&](WriteTransaction& tx) {
        // These columns are added by hand because this earlier layout lacks them. The shadow
        // column is not among them, as the base table already has it.
        for (const char* column : {"description TEXT", "tags TEXT", "coverTitleStyle TEXT"}) {
            tx.exec(std::string("ALTER TABLE playlists ADD COLUMN ") + column);
        }
        for (const auto& row : cases) {
            test::insertPlaylist(tx, row.id, row.id);
            // The plain case has no update text, and an UPDATE with nothing after SET would not
            // parse.
            if (*row.update) {
                // The assignment is part of the statement's text because a column name cannot be
                // bound; the id can be and is.
                tx.prepare(std::string("UPDATE playlists SET ") + row.update + " WHERE id = ?")
                    .bindAll(row.id)
                    .run();
            }
        }
    });
    auto playlists = reader().playlists();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.id);
        const Playlist& playlist = byId(playlists, row.id);
        EXPECT_EQ(playlist.tags, row.tags);
        EXPECT_EQ(playlist.titleStyle, row.style);
        EXPECT_EQ(playlist.coverShadow, row.shadow);
        EXPECT_EQ(playlist.trackCount, 0);
        EXPECT_TRUE(playlist.trackArtPaths.empty());
        EXPECT_FALSE(playlist.description);
    }
}

TEST_F(LibraryReadTest, PlaylistArtShowsFirstSongsOfAutoAndLatestOfOrdinaryPlaylists) {
    std::vector<std::string> songIds;
    fill([&](WriteTransaction& tx) {
        for (int i = 0; i < 20; ++i) {
            std::string id = "s" + std::to_string(i);
            test::insertSong(tx, {.id = id, .albumArtPath = "/art/" + std::to_string(i)});
            songIds.push_back(id);
        }
        // This song repeats the picture of s0 and the next has none, so the 22 songs have only 20
        // different pictures.
        test::insertSong(tx, {.id = "dup", .albumArtPath = "/art/0"});
        test::insertSong(tx, {.id = "bare"});
        songIds.push_back("dup");
        songIds.push_back("bare");
        // The names work against the wanted order: Z would come last by name but is automatic, and
        // A would come before b if NULL counted the same as 0.
        test::insertPlaylist(tx, "ordinary", "b ordinary", 0);
        test::insertPlaylist(tx, "auto_recently_added", "Z Recently Added", 2);
        test::insertPlaylist(tx, "unflagged", "A unflagged", std::nullopt);
        for (const char* playlist : {"ordinary", "auto_recently_added", "unflagged"}) {
            test::appendToPlaylist(tx, playlist, songIds);
        }
    });
    auto playlists = reader().playlists();
    EXPECT_EQ(idsOf(playlists), (Ids{"auto_recently_added", "ordinary", "unflagged"}))
        << "automatic first (any value but 0 counts), then by name; NULL sorts after 0";

    std::vector<std::string> first16, latest16;
    // The automatic playlist shows /art/0 to /art/15 in playlist order.
    for (int i = 0; i < 16; ++i) {
        first16.push_back("/art/" + std::to_string(i));
    }
    // "dup" appended last re-uses /art/0, so /art/0 counts as the most recent.
    latest16.push_back("/art/0");
    // With /art/0 already taken, the loop adds 19 down to 5, fifteen more, and stops at 16. The
    // last song has no picture and takes no place.
    for (int i = 19; latest16.size() < 16; --i) {
        latest16.push_back("/art/" + std::to_string(i));
    }
    for (const auto& playlist : playlists) {
        SCOPED_TRACE(playlist.id);
        // The count is of songs, so a repeated or missing picture does not lower it.
        EXPECT_EQ(playlist.trackCount, 22);
        // The playlist whose flag is NULL is treated as an ordinary one and shows its latest
        // songs.
        EXPECT_EQ(playlist.trackArtPaths,
                  playlist.id == "auto_recently_added" ? first16 : latest16);
    }
}

TEST_F(LibraryReadTest, ArchivedPlaylistsStayOutOfTheActiveLists) {
    fill([](WriteTransaction& tx) {
        for (const char* id : {"live", "old", "older", "never"}) {
            test::insertPlaylist(tx, id, id);
        }
        // The archived playlists were played too, so only their archiving can keep them out of the
        // recent list. The one last played at 0 is active but counts as not played.
        tx.exec("UPDATE playlists SET lastPlayed = 10 WHERE id IN ('live', 'old', 'older');"
                "UPDATE playlists SET archivedAt = 200 WHERE id = 'old';"
                "UPDATE playlists SET archivedAt = 100 WHERE id = 'older';"
                "UPDATE playlists SET lastPlayed = 0 WHERE id = 'never'");
    });
    auto& library = reader();
    EXPECT_EQ(idsOf(library.playlists()), (Ids{"live", "never"}));
    // The latest archived comes first, 200 before 100.
    EXPECT_EQ(idsOf(library.archivedPlaylists()), (Ids{"old", "older"}));
    EXPECT_EQ(byId(library.archivedPlaylists(), "old").archivedAt, 200);
    EXPECT_EQ(idsOf(library.recentPlaylists(10)), Ids{"live"});
}

TEST_F(LibraryReadTest, ListsKeepTheirOrder) {
    fill([](WriteTransaction& tx) {
        // The songs are added out of order, and some lack a disc or a track number, so neither
        // insertion nor id order can pass for the right one.
        const SongFixture album[] = {
            {.id = "nodisc-t2", .title = "x", .albumId = "al", .trackNumber = 2},
            {.id = "d2-t1", .title = "d", .albumId = "al", .trackNumber = 1, .discNumber = 2},
            {.id = "d1-none", .title = "b", .albumId = "al", .discNumber = 1},
            {.id = "d1-t2", .title = "a", .albumId = "al", .trackNumber = 2, .discNumber = 1},
            {.id = "nodisc-none", .title = "c", .albumId = "al"},
            {.id = "d1-t1", .title = "z", .albumId = "al", .trackNumber = 1, .discNumber = 1},
            {.id = "nodisc-t1", .title = "Y", .albumId = "al", .trackNumber = 1},
        };
        for (const auto& song : album) {
            test::insertSong(tx, song);
        }
        test::insertAlbum(tx, "y2000", "beta", 2000);
        test::insertAlbum(tx, "y2000b", "Alpha", 2000);
        test::insertAlbum(tx, "y2010", "gamma", 2010);
        // By name this album would come first; without a year it goes last. The two albums of 2000
        // are told apart by name in any case, Alpha before beta.
        test::insertAlbum(tx, "noyear", "aardvark");
        test::insertAlbum(tx, "other", "other", 2020);
        for (const char* id : {"y2000", "y2000b", "y2010", "noyear"}) {
            test::insertSong(tx, {.id = std::string("by-") + id, .albumId = id, .artistId = "art"});
        }
        // The album has the latest year of all but a song by someone else, so it must stay out of
        // the artist's list.
        test::insertSong(tx, {.id = "by-other", .albumId = "other", .artistId = "someone"});
    });
    auto& library = reader();
    // A song without a disc number is on disc 1: by track (none last), then title in any case.
    EXPECT_EQ(idsOf(library.albumSongs("al")), (Ids{"nodisc-t1", "d1-t1", "d1-t2", "nodisc-t2",
                                                    "d1-none", "nodisc-none", "d2-t1"}));
    EXPECT_EQ(idsOf(library.artistAlbums("art")), (Ids{"y2010", "y2000b", "y2000", "noyear"}));
    // This song's title is a small a. A comparison by byte would put titles with a capital first,
    // such as the Y above.
    EXPECT_EQ(idsOf(library.songs()).front(), "d1-t2") << "songs by title regardless of case";
}

TEST_F(LibraryReadTest, RecentListsHoldOnlyWhatWasPlayed) {
    fill([](WriteTransaction& tx) {
        test::insertAlbum(tx, "never", "never");
        // A time of 0 means not played, just like no time at all, so neither album is listed.
        test::insertAlbum(tx, "zero", "zero", std::nullopt, 0);
        test::insertAlbum(tx, "early", "early", std::nullopt, 100);
        test::insertAlbum(tx, "late", "late", std::nullopt, 300);
        test::insertAlbum(tx, "middle", "middle", std::nullopt, 200);
        test::insertArtist(tx, "quiet", "quiet", std::nullopt, std::nullopt);
        test::insertArtist(tx, "heard", "heard", std::nullopt, 5);
    });
    auto& library = reader();
    EXPECT_EQ(idsOf(library.recentAlbums(20)), (Ids{"late", "middle", "early"}));
    // The limit applies after sorting: it keeps the two latest, not the first two added.
    EXPECT_EQ(idsOf(library.recentAlbums(2)), (Ids{"late", "middle"}));
    EXPECT_EQ(idsOf(library.recentArtists(20)), Ids{"heard"});
}

TEST_F(LibraryReadTest, DetailReadsFillEmptyTextsForNull) {
    fill([](WriteTransaction& tx) {
        test::insertSong(
            tx,
            {.id = "bare", .title = "T", .artistName = "A", .albumName = "B", .trackNumber = 4});
        test::insertSong(tx, {.id = "sung", .albumArtist = "AA", .year = 1990});
        tx.exec("UPDATE songs SET lyrics = 'la la', composer = 'C', genre = 'G' WHERE id = 'sung';"
                "INSERT INTO albums (id, name, artistName, genre, year) VALUES ('al', 'N', 'M',"
                " NULL, 2001)");
    });
    auto& library = reader();
    using Edit = MetadataEdit;
    // Missing texts become empty, while missing numbers stay absent. The lyrics appear twice: the
    // editable text is empty, and the last field stays absent to keep NULL apart from an empty
    // text.
    EXPECT_EQ(MetadataReadStore(library).songTags("bare"),
              (Edit{"T", "A", "B", "", "", "", std::nullopt, 4, std::nullopt, "", std::nullopt}));
    EXPECT_EQ(MetadataReadStore(library).songTags("sung"), (Edit{"Song", "Artist", "Album", "AA", "C", "G", 1990,
                                              std::nullopt, std::nullopt, "la la", "la la"}));
    EXPECT_FALSE(MetadataReadStore(library).songTags("nobody"));
    // The genre was stored as NULL and is shown as an empty text, as in the song's tags.
    EXPECT_EQ(MetadataReadStore(library).albumInfo("al"), (AlbumMetadataEdit{"N", "M", "", 2001}));
    EXPECT_FALSE(MetadataReadStore(library).albumInfo("nobody"));
}

TEST_F(LibraryReadTest, AlbumInfoShowsTheGenreEverySongCarriesElseTheStoredOne) {
    struct Case {
        const char* album;
        std::vector<std::optional<std::string>> songGenres;
        std::optional<std::string> stored;
        std::string shown;
    };
    // The songs decide the genre only when all of them carry the same one, letter for letter and
    // not empty; then it also wins over the album's own, as Jazz does over Rock. Otherwise the
    // stored genre is shown, or an empty text if there is none. An album without songs shows the
    // stored one.
    const std::vector<Case> cases{
        {"shared", {"Jazz", "Jazz"}, std::nullopt, "Jazz"},
        {"newer than the album's", {"Jazz", "Jazz"}, "Rock", "Jazz"},
        {"mixed", {"Jazz", "Rock"}, "Blues", "Blues"},
        {"one without", {"Jazz", std::nullopt}, std::nullopt, ""},
        {"one empty", {"Jazz", ""}, "Soul", "Soul"},
        {"case differs", {"Jazz", "jazz"}, std::nullopt, ""},
        {"no songs", {}, "Folk", "Folk"},
    };
    fill([&](WriteTransaction& tx) {
        // The counter runs on across the cases, as song ids must be unique in the whole library
        // and not just within an album.
        int n = 0;
        for (const Case& c : cases) {
            SqlSteps::run(tx,
                          "INSERT INTO albums (id, name, artistName, genre) VALUES (?, ?, 'A', ?)",
                          std::string(c.album), std::string(c.album), c.stored);
            for (const auto& genre : c.songGenres) {
                const std::string id = "s" + std::to_string(++n);
                test::insertSong(tx, {.id = id, .albumId = c.album});
                SqlSteps::run(tx, "UPDATE songs SET genre = ? WHERE id = ?", genre, id);
            }
        }
    });
    for (const Case& c : cases) {
        const auto info = MetadataReadStore(reader()).albumInfo(c.album);
        ASSERT_TRUE(info.has_value()) << c.album;
        EXPECT_EQ(info->genre, c.shown) << c.album;
    }
}

TEST_F(LibraryReadTest, WishlistIsEmptyUntilItsTableExistsThenNewestFirst) {
    // Empty work is enough to create the library, which the reader needs before it can open.
    fill([](WriteTransaction&) {});
    EXPECT_TRUE(reader().wishlist().empty());
    // The reader is already open at this point, so the rows added here must show in its next read.
    fill([](WriteTransaction& tx) {
        // The statement does nothing where the table already exists, so the inserts work in either
        // case.
        tx.exec("CREATE TABLE IF NOT EXISTS wishlist (\n    id TEXT PRIMARY KEY,\n"
                "    source TEXT NOT NULL,\n    title TEXT NOT NULL,\n    artist TEXT NOT NULL,\n"
                "    album TEXT,\n    artUrl TEXT,\n    addedAt INTEGER NOT NULL,\n"
                "    serverSeq INTEGER NOT NULL DEFAULT 0\n)");
        // This row leaves out the album, the picture and serverSeq, which read back as absent,
        // absent and the column's default of 0. The second row gives all eight values in the
        // table's order.
        tx.exec("INSERT INTO wishlist (id, source, title, artist, addedAt)"
                " VALUES ('old', 'link', 'T1', 'A1', 1);"
                "INSERT INTO wishlist VALUES ('new', 'share', 'T2', 'A2', 'B', 'http://x/a.jpg',"
                " 2, 7)");
    });
    using Item = WishlistItem;
    EXPECT_EQ(reader().wishlist(),
              (std::vector<Item>{{"new", "share", "T2", "A2", "B", "http://x/a.jpg", 2, 7},
                                 {"old", "link", "T1", "A1", std::nullopt, std::nullopt, 1, 0}}));
}

} // namespace
} // namespace vorrata
