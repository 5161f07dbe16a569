/*
 * Applies tag edits for one song, a whole album or a list of songs to the library tables, inside
 * the caller's write transaction. Each edit rewrites the song rows with ids recomputed from the
 * new names, upserts the album and artist rows those ids point to, and ends its row changes with
 * deleteOrphans, which has to come after the songs have moved. Lyrics rows that did not come from
 * the user are dropped when the names they belong to change. Songs are marked as user edited, and
 * pendingTagWrite records whether their file takes a tag write.
 */
#include "database/MetadataSteps.h"

#include "base/Clock.h"
#include "base/UnicodeText.h"
#include "database/CleanupSteps.h"
#include "database/LibraryIds.h"
#include "database/LyricsStore.h"
#include "database/TagQueueSteps.h"
#include "lib/sqlite/Transaction.h"

#include <set>

namespace vorrata::MetadataSteps {
namespace {

// Optional text columns store an empty field as NULL, so a cleared field and one never filled look
// the same to later queries; songTags turns the NULL back into an empty string.
std::optional<std::string> nullIfEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional(text);
}

// The album artist names the album and the artist row, and decides both ids; without one the
// song's own artist stands in.
struct SongIds {
    std::string effectiveArtist;
    std::string albumId;
    std::string artistId;
};

// With album "Hits" and no album artist, a song by "Ann" gets its ids from "Hits" and "Ann", and
// one by "Bob" from "Hits" and "Bob". With album artist "Various", both songs get the same two
// ids.
SongIds songIds(const std::string& albumName, const std::string& albumArtist,
                const std::string& artist) {
    SongIds ids;
    ids.effectiveArtist = albumArtist.empty() ? artist : albumArtist;
    ids.albumId = albumId(albumName, ids.effectiveArtist);
    ids.artistId = artistId(ids.effectiveArtist);
    return ids;
}

// What an edit does to the year of an album row that exists: a song's edit without a year
// leaves the album the year its other songs give it; the album's own edit sets it, none too.
enum class AlbumYear { KeepWhenNone, Replace };

// Album and artist rows for the ids an edit produced; deleteOrphans corrects the counts.
class RowUpserts {
public:
    // Both statements are prepared once and reused for every song of an edit. An existing album
    // row keeps its artPath and trackCount, since the conflict clause touches only name,
    // artistName and year. With KeepWhenNone, a stored 1999 survives an incoming NULL; with
    // Replace it becomes NULL.
    explicit RowUpserts(WriteTransaction& tx, AlbumYear year = AlbumYear::KeepWhenNone)
        : mAlbum(tx.prepare(std::string("INSERT INTO albums (id, name, artistName, artPath,"
                                         " trackCount, year)\n"
                                         "VALUES (?, ?, ?, NULL, 0, ?)\n"
                                         "ON CONFLICT(id) DO UPDATE SET name = excluded.name,\n"
                                         "    artistName = excluded.artistName,\n") +
                             (year == AlbumYear::Replace
                                  ? "    year = excluded.year"
                                  : "    year = COALESCE(excluded.year, albums.year)"))),
          mArtist(tx.prepare("INSERT INTO artists (id, name, albumCount, trackCount)\n"
                             "VALUES (?, ?, 0, 0)\n"
                             "ON CONFLICT(id) DO UPDATE SET name = excluded.name")) {}

    // Each statement is reset before it is bound again, as SQLite refuses new bindings on a
    // statement that has been stepped and not reset. The artist row is written for the effective
    // artist only, not for a song's differing own artist.
    void upsert(const SongIds& ids, const std::string& albumName, std::optional<int64_t> year) {
        mAlbum.reset();
        mAlbum.bindAll(ids.albumId, albumName, ids.effectiveArtist, year);
        mAlbum.run();
        mArtist.reset();
        mArtist.bindAll(ids.artistId, ids.effectiveArtist);
        mArtist.run();
    }

private:
    Statement mAlbum;
    Statement mArtist;
};

// An album whose songs all lost their year loses it too: the album sheet reads the album's
// year, and its next save would otherwise write the removed year back into every song.
void dropYearsNoSongHolds(WriteTransaction& tx, const std::set<std::string>& albumIds) {
    // The songs must already hold their new years and album ids, because the subquery judges by
    // the current rows. One remaining song with a year is enough to keep the album's.
    auto drop = tx.prepare("UPDATE albums SET year = NULL WHERE id = ? AND year IS NOT NULL\n"
                           "    AND NOT EXISTS (SELECT 1 FROM songs\n"
                           "        WHERE songs.albumId = albums.id AND songs.year IS NOT NULL)");
    for (const auto& id : albumIds) {
        drop.reset();
        drop.bindAll(id);
        drop.run();
    }
}

// Integer division drops the fraction, so 1999 ms becomes 1.
int64_t nowSeconds() {
    return nowMillis() / 1000;
}

// A song as it stood before the album edit. The path stays optional because a song without one
// cannot be queued for a tag write.
struct AlbumSongRow {
    std::string id;
    std::string artistName;
    std::string albumName;
    std::optional<std::string> filePath;
};

} // namespace

// Does nothing for an unknown song or one whose filePath is NULL. The old names, album id and
// lyrics have to be read before the UPDATE, since the later steps compare against them.
void applySongEdit(WriteTransaction& tx, const std::string& songId, const MetadataEdit& edit) {
    auto pathQuery = tx.prepare("SELECT filePath FROM songs WHERE id = ?");
    pathQuery.bindAll(songId);
    if (!pathQuery.step()) {
        return;
    }
    const auto filePath = pathQuery.row().optional<std::string>("filePath");
    if (!filePath) {
        return;
    }
    const bool flag = TagQueueSteps::takesTagWrite(*filePath);

    auto oldQuery = tx.prepare(
        "SELECT title, artistName, albumName, albumId, lyrics FROM songs WHERE id = ?");
    oldQuery.bindAll(songId);
    const bool hasOld = oldQuery.step();
    std::optional<std::string> oldTitle, oldArtist, oldAlbum, oldAlbumId, storedLyrics;
    if (hasOld) {
        auto row = oldQuery.row();
        oldTitle = row.optional<std::string>("title");
        oldArtist = row.optional<std::string>("artistName");
        oldAlbum = row.optional<std::string>("albumName");
        oldAlbumId = row.optional<std::string>("albumId");
        storedLyrics = row.optional<std::string>("lyrics");
    }

    // The edit is measured against the lyrics the editor started from, or against the stored ones
    // when it had none. Both sides are trimmed, so added outer white space alone does not count as
    // a change.
    const std::string baseline = edit.originalLyrics.value_or(storedLyrics.value_or(""));
    const bool lyricsChanged = trimWhiteSpace(edit.lyrics) != trimWhiteSpace(baseline);
    // Untouched lyrics keep whatever the row holds now: if the editor opened with "A", the row has
    // since become "B" and the edit still says "A", "B" stays.
    const std::optional<std::string> lyrics =
        (lyricsChanged || !edit.originalLyrics) ? nullIfEmpty(edit.lyrics) : storedLyrics;

    const auto ids = songIds(edit.album, edit.albumArtist, edit.artist);
    auto update =
        tx.prepare("UPDATE songs SET title = ?, artistName = ?, albumName = ?, albumId = ?,\n"
                   "    artistId = ?, albumArtist = ?, composer = ?, genre = ?, year = ?,\n"
                   "    trackNumber = ?, discNumber = ?, lyrics = ?,\n"
                   "    metadataSource = 'user_edit', pendingTagWrite = ?\n"
                   "WHERE id = ?");
    update.bindAll(edit.title, edit.artist, edit.album, ids.albumId, ids.artistId,
                   nullIfEmpty(edit.albumArtist), nullIfEmpty(edit.composer),
                   nullIfEmpty(edit.genre), edit.year, edit.trackNumber, edit.discNumber, lyrics,
                   flag ? 1 : 0, songId);
    update.run();
    RowUpserts(tx).upsert(ids, edit.album, edit.year);
    // Both the album the song left and the one it joined may have lost their last year. If the
    // only song of a 1999 album has its year cleared, the upsert keeps 1999 and the next step
    // removes it.
    std::set<std::string> touched{ids.albumId};
    if (oldAlbumId) {
        touched.insert(*oldAlbumId);
    }
    dropYearsNoSongHolds(tx, touched);
    CleanupSteps::deleteOrphans(tx);

    // Changed lyrics are saved as the user's own and the name check is skipped. Otherwise a new
    // title, artist or album drops the rows that are not the user's; a stored NULL differs even
    // from an empty name here.
    if (lyricsChanged) {
        LyricsStore::saveUserLyrics(tx, songId, edit.lyrics, nowSeconds());
    } else if (hasOld &&
               (oldTitle != edit.title || oldArtist != edit.artist || oldAlbum != edit.album)) {
        LyricsStore::deleteNonUserRows(tx, {songId});
    }
}

void applyAlbumEdit(WriteTransaction& tx, const std::string& albumId,
                    const AlbumMetadataEdit& edit) {
    // The songs are copied out first because the updates below change albumId, the very column
    // this query selects by.
    std::vector<AlbumSongRow> songs;
    {
        auto query =
            tx.prepare("SELECT id, artistName, albumName, filePath FROM songs WHERE albumId = ?");
        query.bindAll(albumId);
        while (query.step()) {
            auto row = query.row();
            songs.push_back({row.get<std::string>("id"),
                             row.optional<std::string>("artistName").value_or(""),
                             row.optional<std::string>("albumName").value_or(""),
                             row.optional<std::string>("filePath")});
        }
    }
    std::vector<std::string> renamed;
    for (const auto& song : songs) {
        if (song.albumName != edit.albumName) {
            renamed.push_back(song.id);
        }
    }
    // Only the album name counts here, as this edit leaves each song's title and own artist alone.
    LyricsStore::deleteNonUserRows(tx, renamed);

    auto update =
        tx.prepare("UPDATE songs SET albumName = ?, albumId = ?, artistId = ?, albumArtist = ?,\n"
                   "    genre = ?, year = ?, metadataSource = 'user_edit', pendingTagWrite = ?\n"
                   "WHERE id = ?");
    RowUpserts upserts(tx, AlbumYear::Replace);
    std::set<std::string> albumIds;
    for (const auto& song : songs) {
        // Without an album artist the ids follow each song's own artist, so one album can split
        // into several; albumIds collects every resulting row.
        const auto ids = songIds(edit.albumName, edit.albumArtist, song.artistName);
        const bool flag = song.filePath && TagQueueSteps::takesTagWrite(*song.filePath);
        update.reset();
        update.bindAll(edit.albumName, ids.albumId, ids.artistId, nullIfEmpty(edit.albumArtist),
                       nullIfEmpty(edit.genre), edit.year, flag ? 1 : 0, song.id);
        update.run();
        upserts.upsert(ids, edit.albumName, edit.year);
        albumIds.insert(ids.albumId);
    }
    // The album row carries the genre the album sheet reads back; without it a saved genre
    // would show as empty the next time the sheet opens.
    auto mark =
        tx.prepare("UPDATE albums SET metadataSource = 'user_edit', genre = ? WHERE id = ?");
    // Runs after the upserts because an UPDATE reaches only rows that exist, and a new name or
    // artist may have just created them.
    for (const auto& id : albumIds) {
        mark.reset();
        mark.bindAll(nullIfEmpty(edit.genre), id);
        mark.run();
    }
    CleanupSteps::deleteOrphans(tx);
}

// Unknown ids are skipped. An id listed twice is harmless to the result: the second pass reads the
// values the first one wrote and finds no further name change.
void applyBulkEdit(WriteTransaction& tx, const std::vector<std::string>& songIdList,
                   const BulkMetadataChanges& changes) {
    auto query = tx.prepare("SELECT artistName, albumName, albumArtist, composer, genre, year,\n"
                            "       discNumber, filePath, albumId FROM songs WHERE id = ?");
    auto update =
        tx.prepare("UPDATE songs SET artistName = ?, albumName = ?, albumArtist = ?, genre = ?,\n"
                   "    composer = ?, year = ?, discNumber = ?, albumId = ?, artistId = ?,\n"
                   "    metadataSource = 'user_edit', pendingTagWrite = ?\n"
                   "WHERE id = ?");
    RowUpserts upserts(tx);
    std::vector<std::string> relookup;
    std::set<std::string> touched;
    for (const auto& songId : songIdList) {
        query.reset();
        query.bindAll(songId);
        if (!query.step()) {
            continue;
        }
        auto row = query.row();
        const auto storedArtist = row.optional<std::string>("artistName");
        const auto storedAlbum = row.optional<std::string>("albumName");
        const auto filePath = row.optional<std::string>("filePath");
        if (auto oldAlbumId = row.optional<std::string>("albumId")) {
            touched.insert(std::move(*oldAlbumId));
        }
        // Each field takes the set value or keeps the song's own. For year, set(2001) writes 2001,
        // set(absent) writes NULL, and unchanged keeps what is stored.
        const std::string artist = changes.artist.valueOr(storedArtist.value_or(""));
        const std::string album = changes.album.valueOr(storedAlbum.value_or(""));
        const std::string albumArtist =
            changes.albumArtist.valueOr(row.optional<std::string>("albumArtist").value_or(""));
        const std::string genre =
            changes.genre.valueOr(row.optional<std::string>("genre").value_or(""));
        const std::string composer =
            changes.composer.valueOr(row.optional<std::string>("composer").value_or(""));
        const auto year = changes.year.valueOr(row.optional<int64_t>("year"));
        const auto discNumber = changes.discNumber.valueOr(row.optional<int64_t>("discNumber"));
        // Ends the SELECT before its row is updated; every column has been copied out by now, as
        // SQLite's column values do not outlive a reset.
        query.reset();

        const auto ids = songIds(album, albumArtist, artist);
        const bool flag = filePath && TagQueueSteps::takesTagWrite(*filePath);
        update.reset();
        update.bindAll(artist, album, nullIfEmpty(albumArtist), nullIfEmpty(genre),
                       nullIfEmpty(composer), year, discNumber, ids.albumId, ids.artistId,
                       flag ? 1 : 0, songId);
        update.run();
        upserts.upsert(ids, album, year);
        touched.insert(ids.albumId);
        // The title is not part of a bulk edit, so only artist and album decide whether the song's
        // lyrics rows are dropped.
        if (storedArtist != artist || storedAlbum != album) {
            relookup.push_back(songId);
        }
    }
    // Waits until the whole list is updated, so an album is judged by the final years of all its
    // songs and not halfway through.
    dropYearsNoSongHolds(tx, touched);
    LyricsStore::deleteNonUserRows(tx, relookup);
    CleanupSteps::deleteOrphans(tx);
}

} // namespace vorrata::MetadataSteps
