/*
 * Checks how edits to one song, to an album or to a chosen set of songs change the library. The
 * tests plant songs with album and artist rows, run one edit through the writer, and read the
 * tables back. An edit stores the fields, marks the song as edited by the user, sets or clears the
 * tag write flag, and derives the album and artist ids again, after which rows that no song uses
 * are dropped. The same edit decides whether a stored lyrics row stays, is replaced or is removed.
 * Expected ids come from albumId and artistId, the functions the fixture itself uses.
 */
#include "database/DesktopLibraryWriter.h"

#include "base/Clock.h"
#include "database/DesktopLibraryReader.h"
#include "database/LibraryIds.h"
#include "database/LyricsReadStore.h"
#include "database/LyricsStore.h"
#include "database/MetadataReadStore.h"
#include "lib/sqlite/SqliteError.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using Edit = MetadataEdit;
using AlbumEdit = AlbumMetadataEdit;
using Bulk = BulkMetadataChanges;
// A bulk field has a state more than its value type: unchanged leaves the column alone, while set
// writes, and set with an empty value clears. For a year, set(std::nullopt) therefore differs from
// unchanged.
template <class T> using Change = FieldChange<T>;

// The SQL helpers run on the writer, while the separate reader serves the read stores, so both
// views of a finished edit get checked.
class MetadataEdits : public ::testing::Test {
protected:
    // A song whose ids follow the library's rule, with its album and artist rows.
    void addSong(const std::string& id, const std::string& artist, const std::string& album,
                 const std::string& filePath = "") {
        writer.write([&](WriteTransaction& tx) {
            const auto albumKey = albumId(album, artist);
            const auto artistKey = artistId(artist);
            test::insertSong(tx, {.id = id,
                                  .title = "Title " + id,
                                  .artistName = artist,
                                  .albumName = album,
                                  .albumId = albumKey,
                                  .artistId = artistKey,
                                  .filePath = filePath.empty() ? "/m/" + id + ".mp3" : filePath});
            // A second song of the same album keeps the existing row, so trackCount stays at 1
            // however many songs are added. A right count can only come from the edit under test.
            tx.prepare("INSERT OR IGNORE INTO albums (id, name, artistName, trackCount)"
                       " VALUES (?, ?, ?, 1)")
                .bindAll(albumKey, album, artist)
                .run();
            tx.prepare("INSERT OR IGNORE INTO artists (id, name, albumCount, trackCount)"
                       " VALUES (?, ?, 1, 1)")
                .bindAll(artistKey, artist)
                .run();
        });
    }
    // Gives no value both when no row matches and when the column is NULL, so an expectation of
    // std::nullopt cannot tell these apart. Only the first column of the first row is read. The id
    // is bound only when it is not empty, so a query with a placeholder needs one.
    std::optional<std::string> text(const std::string& sql, const std::string& id = "") {
        return writer.read([&](ReadTransaction& tx) -> std::optional<std::string> {
            auto statement = tx.prepare(sql);
            if (!id.empty()) {
                statement.bindAll(id);
            }
            if (!statement.step()) {
                return std::nullopt;
            }
            return statement.row().optional<std::string>(statement.columnName(0));
        });
    }
    // Follows the same rules as text: a missing row and a NULL both give no value, and queries
    // without a placeholder, such as the counts, leave the id out.
    std::optional<int64_t> number(const std::string& sql, const std::string& id = "") {
        return writer.read([&](ReadTransaction& tx) -> std::optional<int64_t> {
            auto statement = tx.prepare(sql);
            if (!id.empty()) {
                statement.bindAll(id);
            }
            if (!statement.step()) {
                return std::nullopt;
            }
            return statement.row().optional<int64_t>(statement.columnName(0));
        });
    }
    // A table name cannot be a bound parameter, so it is joined into the SQL and has to be a plain
    // literal from the test. The set makes comparisons independent of row order.
    std::set<std::string> ids(const std::string& table) {
        return writer.read([&](ReadTransaction& tx) {
            auto statement = tx.prepare("SELECT id FROM " + table);
            std::set<std::string> found;
            while (statement.step()) {
                found.insert(statement.row().get<std::string>("id"));
            }
            return found;
        });
    }
    // The source is what the tests vary: an edit may remove a row that came from the service,
    // while the user's own row stays.
    void storeLyrics(const std::string& songId, LyricsSource source) {
        writer.write([&](WriteTransaction& tx) {
            LyricsStore::upsertLyrics(tx, songId, "found", std::nullopt, "auto words", source,
                                      std::nullopt, 1);
        });
    }
    // Builds an edit as a sheet with nothing else filled in would send it. Empty texts and absent
    // numbers clear their columns and do not mean "leave as is". The lyrics equal their original,
    // which counts as an untouched lyrics field.
    static Edit editOf(const std::string& title, const std::string& artist,
                       const std::string& album) {
        return Edit{.title = title,
                    .artist = artist,
                    .album = album,
                    .albumArtist = "",
                    .composer = "",
                    .genre = "",
                    .year = std::nullopt,
                    .trackNumber = std::nullopt,
                    .discNumber = std::nullopt,
                    .lyrics = "",
                    .originalLyrics = ""};
    }

    std::string path = test::newLibraryPath();
    DesktopLibraryWriter writer{path};
    DesktopLibraryReader reader{DesktopLibraryReader::unowned, path};
};

TEST_F(MetadataEdits, SongEditWritesTheUsersFieldsAndTheTagWriteFlag) {
    // The flag follows the file path. FLAC and MP3 files get it, whatever the case of the
    // extension; WAV and AAC files do not, and neither does an MP3 inside the iTunes media folder.
    const struct {
        const char* path;
        int64_t flag;
    } rows[] = {
        {"/m/a.flac", 1},
        {"/m/a.MP3", 1},
        {"/m/a.wav", 0},
        {"/m/a.aac", 0},
        {"/Users/u/Music/iTunes/iTunes Media/Music/a.mp3", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        addSong("s", "Artist", "Album", row.path);
        // Starts from a raised flag, so an expected 0 proves that the edit cleared it and did not
        // merely leave a default.
        writer.write([](WriteTransaction& tx) { tx.exec("UPDATE songs SET pendingTagWrite = 1"); });
        auto edit = editOf("New", "Artist", "Album");
        edit.composer = "Composer";
        edit.year = 1999;
        edit.trackNumber = 3;
        writer.applyMetadataEdit("s", edit);
        EXPECT_EQ(number("SELECT pendingTagWrite FROM songs WHERE id = ?", "s"), row.flag);
        EXPECT_EQ(text("SELECT metadataSource FROM songs WHERE id = ?", "s"), "user_edit");
        EXPECT_EQ(text("SELECT title FROM songs WHERE id = ?", "s"), "New");
        EXPECT_EQ(text("SELECT composer FROM songs WHERE id = ?", "s"), "Composer");
        // The edit holds an empty genre, which is stored as NULL and not as an empty string.
        EXPECT_EQ(text("SELECT genre FROM songs WHERE id = ?", "s"), std::nullopt);
        EXPECT_EQ(number("SELECT trackNumber FROM songs WHERE id = ?", "s"), 3);
        // The next case uses the same id with another path. The album and artist rows may stay, as
        // addSong skips those that exist.
        writer.write([](WriteTransaction& tx) { tx.exec("DELETE FROM songs"); });
    }
}

TEST_F(MetadataEdits, NewAlbumArtistMovesTheSongAndDropsTheOrphans) {
    addSong("s", "Track Artist", "Album");
    addSong("t", "Other", "Else");
    const auto oldAlbum = albumId("Album", "Track Artist");
    auto edit = editOf("Title s", "Track Artist", "Album");
    // An album artist takes the place of the track artist in both ids, so the song moves to
    // another album and its artistId becomes that of "Band", although its own artist is still
    // "Track Artist".
    edit.albumArtist = "Band";
    writer.applyMetadataEdit("s", edit);

    const auto newAlbum = albumId("Album", "Band");
    EXPECT_EQ(text("SELECT albumId FROM songs WHERE id = ?", "s"), newAlbum);
    EXPECT_EQ(text("SELECT artistId FROM songs WHERE id = ?", "s"), artistId("Band"));
    // The old album row is gone, while "Else" stays because song t still uses it: the clean-up
    // removes only rows without songs.
    EXPECT_EQ(ids("albums"), (std::set<std::string>{newAlbum, albumId("Else", "Other")}));
    EXPECT_EQ(ids("artists"), (std::set<std::string>{artistId("Band"), artistId("Other")}));
    EXPECT_EQ(text("SELECT artistName FROM albums WHERE id = ?", newAlbum), "Band");
    EXPECT_EQ(number("SELECT trackCount FROM albums WHERE id = ?", newAlbum), 1);
    // If both names gave the same id, the checks above would pass without any move.
    EXPECT_NE(oldAlbum, newAlbum);
}

TEST_F(MetadataEdits, RenamedSongsMergeIntoOneAlbumWhateverTheCaseAndSpacing) {
    addSong("a", "Artist", "First");
    addSong("b", "Artist", "Second");
    writer.applyMetadataEdit("a", editOf("Title a", "Artist", "Shared"));
    // The id ignores case and outer spaces, so "  sHARED " leads to the album that "Shared" made
    // and no second row appears.
    writer.applyMetadataEdit("b", editOf("Title b", "Artist", "  sHARED "));
    const auto shared = albumId("Shared", "Artist");
    EXPECT_EQ(ids("albums"), std::set<std::string>{shared});
    // Both songs are counted again on the merged row; the fixture never writes more than 1.
    EXPECT_EQ(number("SELECT trackCount FROM albums WHERE id = ?", shared), 2);
    EXPECT_EQ(number("SELECT albumCount FROM artists WHERE id = ?", artistId("Artist")), 1);
}

TEST_F(MetadataEdits, AlbumArtistOfASpaceCountsAsAnAlbumArtist) {
    addSong("s", "Artist", "Album");
    auto edit = editOf("Title s", "Artist", "Album");
    // A space is not empty, so there is no fallback to the track artist. The id rule trims it,
    // which gives the same ids as an empty name, while the text columns keep the space as typed.
    edit.albumArtist = " ";
    writer.applyMetadataEdit("s", edit);
    const auto album = albumId("Album", "");
    EXPECT_EQ(text("SELECT albumId FROM songs WHERE id = ?", "s"), album);
    EXPECT_EQ(text("SELECT artistId FROM songs WHERE id = ?", "s"), artistId(""));
    EXPECT_EQ(text("SELECT artistName FROM albums WHERE id = ?", album), " ");
    EXPECT_EQ(text("SELECT albumArtist FROM songs WHERE id = ?", "s"), " ");
}

TEST_F(MetadataEdits, LyricsFieldDecidesBetweenUserLyricsAndALookUpAgain) {
    // The typed text is compared with the original after trimming. When they are equal the user
    // changed nothing, so the lyrics row stays, unless a new title makes the automatic row stale
    // and it is removed. When they differ the row becomes the user's, with status "none" if the
    // field was emptied. Without an original, the stored text takes its place: "Words \n" still
    // counts as unchanged against "Words", yet the song's own column receives it with its spacing.
    const struct {
        const char* name;
        std::optional<std::string> stored;
        std::optional<std::string> original;
        std::string typed;
        bool retitled;
        std::optional<std::string> songLyrics;
        std::optional<std::string> rowStatus; // absent: no lyrics row
        std::optional<LyricsSource> rowSource;
    } rows[] = {
        {"unchanged after trimming", "Words", "Words", "  Words\n", false, "Words", "found",
         LyricsSource::Lrclib},
        {"unchanged, title changed", "Words", "Words", "Words", true, "Words", std::nullopt,
         std::nullopt},
        {"typed into an empty field", std::nullopt, "", "New words", false, "New words", "found",
         LyricsSource::User},
        {"cleared", "Words", "Words", "", false, std::nullopt, "none", LyricsSource::User},
        {"no original: compared with the stored text", "Words", std::nullopt, "Words \n", false,
         "Words \n", "found", LyricsSource::Lrclib},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        addSong("s", "Artist", "Album");
        writer.write([&](WriteTransaction& tx) {
            // Needs no WHERE because the table holds one song at this point. An absent value is
            // stored as NULL.
            tx.prepare("UPDATE songs SET lyrics = ?").bindAll(row.stored).run();
        });
        storeLyrics("s", LyricsSource::Lrclib);
        auto edit = editOf(row.retitled ? "Renamed" : "Title s", "Artist", "Album");
        edit.lyrics = row.typed;
        edit.originalLyrics = row.original;
        // Taken before the edit and cut to whole seconds, so a row stamped within the same second
        // still passes the lower bound.
        const int64_t before = nowMillis() / 1000;
        writer.applyMetadataEdit("s", edit);

        EXPECT_EQ(text("SELECT lyrics FROM songs WHERE id = ?", "s"), row.songLyrics);
        auto stored = LyricsReadStore(reader).storedLyrics("s");
        EXPECT_EQ(stored ? std::optional(stored->status) : std::nullopt, row.rowStatus);
        if (stored && row.rowSource) {
            EXPECT_EQ(stored->source, *row.rowSource);
            if (stored->source == LyricsSource::User) {
                // Seconds, like every other row of the table.
                EXPECT_GE(stored->checkedAt, before);
                EXPECT_LE(stored->checkedAt, nowMillis() / 1000);
            }
        }
        // Each case uses the id "s" again, so a lyrics row left here would carry over into the
        // next one.
        writer.write([](WriteTransaction& tx) {
            tx.exec("DELETE FROM songs");
            tx.exec("DELETE FROM song_lyrics");
        });
    }
}

TEST_F(MetadataEdits, AlbumEditSplitsByTrackArtistWithoutAnAlbumArtist) {
    addSong("a", "Singer", "Duets");
    addSong("b", "Guest", "Duets");
    // Put both songs on one album first, under one album artist.
    writer.write([&](WriteTransaction& tx) {
        // The album rows that addSong made for Singer and Guest now have no songs. Together with
        // the "Both" row, that makes three old albums the edit has to clear away.
        tx.prepare("UPDATE songs SET albumId = ?, albumArtist = 'Both', year = 2001")
            .bindAll(albumId("Duets", "Both"))
            .run();
        tx.prepare("INSERT INTO albums (id, name, artistName, trackCount, year)"
                   " VALUES (?, 'Duets', 'Both', 2, 2001)")
            .bindAll(albumId("Duets", "Both"))
            .run();
    });
    storeLyrics("a", LyricsSource::Lrclib);
    storeLyrics("b", LyricsSource::User);
    // With an empty album artist each song falls back to its own artist, so one edited album
    // becomes two: "Duets!" by Singer and "Duets!" by Guest.
    writer.applyAlbumMetadataEdit(
        albumId("Duets", "Both"),
        AlbumEdit{.albumName = "Duets!", .albumArtist = "", .genre = "Pop", .year = std::nullopt});

    const auto singer = albumId("Duets!", "Singer");
    const auto guest = albumId("Duets!", "Guest");
    EXPECT_EQ(ids("albums"), (std::set<std::string>{singer, guest}));
    EXPECT_EQ(text("SELECT albumId FROM songs WHERE id = ?", "a"), singer);
    EXPECT_EQ(text("SELECT albumId FROM songs WHERE id = ?", "b"), guest);
    EXPECT_EQ(text("SELECT metadataSource FROM albums WHERE id = ?", singer), "user_edit");
    EXPECT_EQ(text("SELECT genre FROM songs WHERE id = ?", "a"), "Pop");
    // The album sheet reads the genre back from the album row.
    ASSERT_TRUE(MetadataReadStore(reader).albumInfo(singer).has_value());
    EXPECT_EQ(MetadataReadStore(reader).albumInfo(singer)->genre, "Pop");
    // Both songs had 2001, so an absent year in an album edit clears it and does not keep it.
    EXPECT_EQ(number("SELECT year FROM songs WHERE id = ?", "a"), std::nullopt);
    EXPECT_EQ(text("SELECT albumArtist FROM songs WHERE id = ?", "a"), std::nullopt);
    // The new album name makes the automatic lyrics of song a stale, so they are removed. Song b
    // holds the user's own lyrics, which outlast the rename.
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("a"), std::nullopt);
    EXPECT_TRUE(LyricsReadStore(reader).storedLyrics("b").has_value());
}

TEST_F(MetadataEdits, AlbumEditWithoutAYearClearsItOnTheAlbumAndItsSongs) {
    addSong("a", "Artist", "Album");
    const auto album = albumId("Album", "Artist");
    writer.write([&](WriteTransaction& tx) {
        tx.prepare("UPDATE albums SET year = 1990 WHERE id = ?").bindAll(album).run();
        tx.exec("UPDATE songs SET year = 1990");
    });
    storeLyrics("a", LyricsSource::Lrclib);
    const AlbumEdit cleared{.albumName = "Album", .albumArtist = "", .genre = "", .year = {}};
    writer.applyAlbumMetadataEdit(album, cleared);
    EXPECT_EQ(number("SELECT year FROM albums WHERE id = ?", album), std::nullopt);
    EXPECT_EQ(number("SELECT year FROM songs WHERE id = ?", "a"), std::nullopt);
    // The album's name did not change, so its automatic lyrics stay.
    EXPECT_TRUE(LyricsReadStore(reader).storedLyrics("a").has_value());

    // The sheet opens on no year, and its next save (a cover, say) brings none back.
    const auto info = MetadataReadStore(reader).albumInfo(album);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->year, std::nullopt);
    // The info just read has the type that the edit takes, so saving it unchanged is a full round
    // trip. A year picked up from anywhere else would be written back here.
    writer.applyAlbumMetadataEdit(album, *info);
    EXPECT_EQ(number("SELECT year FROM albums WHERE id = ?", album), std::nullopt);
    EXPECT_EQ(number("SELECT year FROM songs WHERE id = ?", "a"), std::nullopt);

    // The album artist and genre stay empty, so the album keeps its id through the fallback to the
    // track artist, and the same id can be looked up after the edit.
    AlbumEdit dated{};
    dated.albumName = "Album";
    dated.year = 2002;
    writer.applyAlbumMetadataEdit(album, dated);
    EXPECT_EQ(number("SELECT year FROM albums WHERE id = ?", album), 2002);
    EXPECT_EQ(number("SELECT year FROM songs WHERE id = ?", "a"), 2002);
}

TEST_F(MetadataEdits, AnAlbumKeepsAYearOnlyWhileOneOfItsSongsHasOne) {
    addSong("a", "Artist", "Album");
    addSong("b", "Artist", "Album");
    const auto album = albumId("Album", "Artist");
    writer.write([&](WriteTransaction& tx) {
        tx.prepare("UPDATE albums SET year = 2002 WHERE id = ?").bindAll(album).run();
        tx.exec("UPDATE songs SET year = 2002");
    });
    const auto songEdit = [&](const std::string& id) {
        // The year is left unset on purpose, and a song edit with no year clears the stored one.
        Edit edit;
        edit.title = "Title " + id;
        edit.artist = "Artist";
        edit.album = "Album";
        return edit;
    };
    // One song's year cleared: the other still dates the album.
    writer.applyMetadataEdit("a", songEdit("a"));
    EXPECT_EQ(number("SELECT year FROM albums WHERE id = ?", album), 2002);
    // The last one's too: the album has none left.
    writer.applyMetadataEdit("b", songEdit("b"));
    EXPECT_EQ(number("SELECT year FROM albums WHERE id = ?", album), std::nullopt);
    EXPECT_EQ(MetadataReadStore(reader).albumInfo(album)->year, std::nullopt);

    // The same through the bulk sheet, the year checked and empty over both songs.
    writer.write([&](WriteTransaction& tx) {
        tx.prepare("UPDATE albums SET year = 2002 WHERE id = ?").bindAll(album).run();
        tx.exec("UPDATE songs SET year = 2002");
    });
    Bulk clearYear{};
    clearYear.year = Change<std::optional<int64_t>>::set(std::nullopt);
    // Song b still has 2002 at this point, so clearing song a alone may not take the year off the
    // album.
    writer.applyBulkChanges({"a"}, clearYear);
    EXPECT_EQ(number("SELECT year FROM albums WHERE id = ?", album), 2002);
    writer.applyBulkChanges({"a", "b"}, clearYear);
    EXPECT_EQ(number("SELECT year FROM albums WHERE id = ?", album), std::nullopt);
}

TEST_F(MetadataEdits, BulkEditSetsOnlyTheChosenFields) {
    // The WAV path matters at the end of the test: this song must not be flagged for a tag write,
    // while song b, with the default MP3 path, must be.
    addSong("a", "One", "First", "/m/a.wav");
    addSong("b", "Two", "Second");
    writer.write([](WriteTransaction& tx) {
        tx.exec("UPDATE songs SET year = 2000, discNumber = 1, genre = 'Rock'");
        tx.exec("UPDATE songs SET albumArtist = 'Band' WHERE id = 'b'");
    });
    storeLyrics("a", LyricsSource::Lrclib);
    storeLyrics("b", LyricsSource::Lrclib);

    // An unknown id stands between two real ones, which shows that it is passed over and that the
    // songs after it are still edited.
    writer.applyBulkChanges({"a", "missing", "b"},
                            Bulk{.artist = Change<std::string>::unchanged(),
                                 .albumArtist = Change<std::string>::set(""),
                                 .album = Change<std::string>::set("Together"),
                                 .genre = Change<std::string>::unchanged(),
                                 .composer = Change<std::string>::unchanged(),
                                 .year = Change<std::optional<int64_t>>::set(std::nullopt),
                                 .discNumber = Change<std::optional<int64_t>>::unchanged()});

    for (const char* id : {"a", "b"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(text("SELECT albumName FROM songs WHERE id = ?", id), "Together");
        // Setting an empty album artist clears the column; song b held "Band" before.
        EXPECT_EQ(text("SELECT albumArtist FROM songs WHERE id = ?", id), std::nullopt);
        EXPECT_EQ(text("SELECT genre FROM songs WHERE id = ?", id), "Rock");
        EXPECT_EQ(number("SELECT year FROM songs WHERE id = ?", id), std::nullopt);
        EXPECT_EQ(number("SELECT discNumber FROM songs WHERE id = ?", id), 1);
        EXPECT_EQ(text("SELECT metadataSource FROM songs WHERE id = ?", id), "user_edit");
        // The album name changed, so the automatic lyrics of both songs are dropped.
        EXPECT_EQ(LyricsReadStore(reader).storedLyrics(id), std::nullopt);
    }
    // Each song's own artist is its effective album artist again.
    EXPECT_EQ(text("SELECT albumId FROM songs WHERE id = ?", "b"), albumId("Together", "Two"));
    EXPECT_EQ(text("SELECT artistId FROM songs WHERE id = ?", "b"), artistId("Two"));
    EXPECT_EQ(number("SELECT pendingTagWrite FROM songs WHERE id = ?", "a"), 0);
    EXPECT_EQ(number("SELECT pendingTagWrite FROM songs WHERE id = ?", "b"), 1);
    EXPECT_EQ(ids("albums"),
              (std::set<std::string>{albumId("Together", "One"), albumId("Together", "Two")}));
}

TEST_F(MetadataEdits, BulkEditThatSetsNothingStillMarksAndRecomputes) {
    addSong("a", "One", "First");
    // Plants an id that the id rule would not give, so the expectation below holds only if the
    // edit derives it again from the names.
    writer.write([](WriteTransaction& tx) { tx.exec("UPDATE songs SET albumId = 'stale'"); });
    storeLyrics("a", LyricsSource::Lrclib);
    // A default Bulk leaves each field unchanged. The song still counts as edited by the user and
    // is flagged for a tag write.
    writer.applyBulkChanges({"a"}, Bulk{});
    EXPECT_EQ(text("SELECT albumId FROM songs WHERE id = ?", "a"), albumId("First", "One"));
    EXPECT_EQ(text("SELECT metadataSource FROM songs WHERE id = ?", "a"), "user_edit");
    EXPECT_EQ(number("SELECT pendingTagWrite FROM songs WHERE id = ?", "a"), 1);
    // No name changed, so the automatic lyrics still belong to the song and stay.
    EXPECT_TRUE(LyricsReadStore(reader).storedLyrics("a").has_value());
}

TEST_F(MetadataEdits, EditsRefreshRecentlyAdded) {
    addSong("a", "One", "First");
    writer.applyMetadataEdit("a", editOf("T", "One", "First"));
    // Nothing in the test fills this playlist, so the single entry has to come from the edit
    // itself.
    EXPECT_EQ(
        number("SELECT COUNT(*) FROM playlist_songs WHERE playlistId = 'auto_recently_added'"), 1);
}

TEST_F(MetadataEdits, FailedEditChangesNothing) {
    addSong("a", "One", "First");
    storeLyrics("a", LyricsSource::Lrclib);
    writer.write([](WriteTransaction& tx) {
        // Fails the edit from inside the database. The new artist name below makes the edit insert
        // an artist row, which is where the trigger aborts it.
        tx.exec("CREATE TRIGGER refuse BEFORE INSERT ON artists"
                " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    auto edit = editOf("New title", "Someone Else", "First");
    edit.lyrics = "typed";
    EXPECT_THROW(writer.applyMetadataEdit("a", edit), SqliteError);
    // The title, the ids, the lyrics row and the playlist refresh are all as before, so they have
    // to share one transaction. Were one of them committed by itself, a failed edit would leave
    // the library half changed.
    EXPECT_EQ(text("SELECT title FROM songs WHERE id = ?", "a"), "Title a");
    EXPECT_EQ(text("SELECT artistId FROM songs WHERE id = ?", "a"), artistId("One"));
    EXPECT_EQ(LyricsReadStore(reader).storedLyrics("a")->source, LyricsSource::Lrclib);
    EXPECT_EQ(number("SELECT COUNT(*) FROM playlists WHERE id = 'auto_recently_added'"), 0);
}

TEST_F(MetadataEdits, UnknownSongsAreNoError) {
    addSong("a", "One", "First");
    EXPECT_NO_THROW(writer.applyMetadataEdit("missing", editOf("T", "A", "B")));
    EXPECT_NO_THROW(writer.applyAlbumMetadataEdit("missing", AlbumEdit{}));
    // An edit for an unknown id may not spill over to songs that do exist.
    EXPECT_EQ(text("SELECT title FROM songs WHERE id = ?", "a"), "Title a");
}

} // namespace
} // namespace vorrata
