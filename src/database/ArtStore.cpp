// Album art and artist pictures: the file comes first, complete on disk before a row names it,
// and older files go only after the rows point at the new one.

#include "database/ArtStore.h"

#include "base/AtomicFile.h"
#include "database/ArtFiles.h"
#include "database/LibraryDatabase.h"
#include "database/TagQueueSteps.h"

#include <system_error>
#include <vector>

namespace vorrata {
namespace {

struct AlbumSong {
    std::string id;
    std::optional<std::string> filePath;
};

// Reads the whole list before returning, so the caller can update the songs table with no select
// still stepping through it.
std::vector<AlbumSong> songsOfAlbum(Transaction& tx, const std::string& albumId) {
    auto statement = tx.prepare("SELECT id, filePath FROM songs WHERE albumId = ?");
    statement.bindAll(albumId);
    std::vector<AlbumSong> songs;
    while (statement.step()) {
        auto row = statement.row();
        songs.push_back({row.get<std::string>("id"), row.optional<std::string>("filePath")});
    }
    return songs;
}

// The cover file first, then the rows in one transaction, then the files of other extensions:
// a failure at any step leaves every row naming a file that exists.
template <class UpdateRows>
void storeCover(LibraryDatabase& database, const std::string& albumId, std::string_view imageData,
                const std::filesystem::path& folder, UpdateRows&& updateRows) {
    // Leaves before the file step, so empty data neither replaces a cover nor touches a row.
    if (imageData.empty()) {
        return;
    }
    const auto cover = ArtFiles::writeArtFile(albumId, imageData, folder);
    const std::string path = cover.string();
    // Songs and album change in one transaction, so they never disagree about the path. If it
    // throws, the removal below is not reached.
    database.write([&](WriteTransaction& tx) {
        updateRows(tx, path);
        auto album = tx.prepare("UPDATE albums SET artPath = ? WHERE id = ?");
        album.bindAll(path, albumId);
        album.run();
    });
    // Until the commit, rows may still name a file of another format. When a PNG follows ab12.jpg,
    // the JPEG can go only now that the rows name ab12.png.
    ArtFiles::removeOtherCoverFiles(cover, albumId);
}

} // namespace

void ArtStore::setAlbumArt(const std::string& albumId, std::string_view imageData,
                           const std::filesystem::path& folder) {
    storeCover(mDb, albumId, imageData, folder, [&](WriteTransaction& tx, const std::string& path) {
        auto update =
            tx.prepare("UPDATE songs SET albumArtPath = ?, pendingTagWrite = ? WHERE id = ?");
        // Songs are updated one by one because the tag flag depends on each song's own file path,
        // which a single UPDATE by album could not decide.
        for (const auto& song : songsOfAlbum(tx, albumId)) {
            // A song without a file path gets 0, as does one whose file takes no tags; this also
            // overwrites a flag set earlier.
            const bool flag = song.filePath && TagQueueSteps::takesTagWrite(*song.filePath);
            // The one prepared statement serves every song, and SQLite needs it reset before new
            // values can be bound.
            update.reset();
            update.bindAll(path, flag ? 1 : 0, song.id);
            update.run();
        }
    });
}

void ArtStore::setAlbumArtPath(const std::string& albumId, std::string_view imageData,
                               const std::filesystem::path& folder) {
    storeCover(mDb, albumId, imageData, folder, [&](WriteTransaction& tx, const std::string& path) {
        // pendingTagWrite is not named here, so a tag write already waiting from setAlbumArt stays
        // queued.
        auto songs = tx.prepare("UPDATE songs SET albumArtPath = ? WHERE albumId = ?");
        songs.bindAll(path, albumId);
        songs.run();
    });
}

std::string ArtStore::setArtistImage(const std::string& artistId, std::string_view imageData,
                                     const std::filesystem::path& folder) {
    // The name carries the time, so unlike a cover the new picture normally lies beside the old
    // one, which stays whole until the row has moved. The id is checked in this call, before
    // anything is written.
    const auto picture = ArtFiles::newArtistImagePath(artistId, imageData, folder, mNow());
    std::error_code error;
    // Two pictures in one millisecond share a name: the second replaces the first in place.
    const bool replacesFile = std::filesystem::exists(picture, error);
    writeFileAtomically(picture, imageData);
    const std::string path = picture.string();
    // The file is already on disk here, so a failed update has to take it back before the error
    // goes on to the caller.
    try {
        mDb.write([&](WriteTransaction& tx) {
            auto update =
                tx.prepare("UPDATE artists SET artUri = ?, artistImageUrl = ? WHERE id = ?");
            update.bindAll(path, "user_edit", artistId);
            update.run();
        });
    } catch (...) {
        // A file that stood under this name before may be the one the row still names, so it is
        // kept, though with the new contents.
        if (!replacesFile) {
            ArtFiles::removeQuietly(picture);
        }
        throw;
    }
    // Runs only after the commit. With "ab12-1700.png" just stored, "ab12-1600.jpg" and a plain
    // "ab12.jpg" are both deleted.
    ArtFiles::removeOlderArtistFiles(picture, artistId);
    return path;
}

// Changes only the row: the picture must already be at `picturePath`, and the file named before is
// not removed.
void ArtStore::setArtistArt(const std::optional<std::string>& imageUrl,
                            const std::string& picturePath, const std::string& artistId) {
    mDb.write([&](WriteTransaction& tx) {
        if (imageUrl) {
            auto update =
                tx.prepare("UPDATE artists SET artUri = ?, artistImageUrl = ? WHERE id = ?");
            update.bindAll(picturePath, *imageUrl, artistId);
            update.run();
        } else {
            // Without a URL the stored artistImageUrl stays as it was, including a "user_edit"
            // mark from setArtistImage.
            auto update = tx.prepare("UPDATE artists SET artUri = ? WHERE id = ?");
            update.bindAll(picturePath, artistId);
            update.run();
        }
    });
}

void ArtStore::setArtistImageUrl(const std::string& value, const std::string& artistId) {
    mDb.write([&](WriteTransaction& tx) {
        auto update = tx.prepare("UPDATE artists SET artistImageUrl = ? WHERE id = ?");
        update.bindAll(value, artistId);
        update.run();
    });
}

void ArtStore::clearVariousArtistsImage() {
    mDb.write([](WriteTransaction& tx) {
        // Found by name, not id, so every artist row with that name is cleared. NOCASE folds ASCII
        // letters only. The picture file itself stays on disk.
        tx.exec("UPDATE artists SET artistImageUrl = NULL, artUri = NULL\n"
                "WHERE name = 'Various Artists' COLLATE NOCASE");
    });
}

std::unordered_set<std::string> ArtStore::missedArtLookups(std::string_view kind, int64_t since) {
    return mDb.read([&](ReadTransaction& tx) {
        std::unordered_set<std::string> ids;
        auto statement =
            tx.prepare("SELECT itemId FROM art_lookups WHERE kind = ? AND checkedAt >= ?");
        statement.bindAll(kind, since);
        while (statement.step()) {
            ids.insert(statement.row().get<std::string>("itemId"));
        }
        return ids;
    });
}

std::vector<ArtistPictureRow> ArtStore::artistPictureRows() {
    return mDb.read([](ReadTransaction& tx) {
        // Rows are copied out in full, so the caller can work through them, slow lookups included,
        // after the read transaction has ended.
        std::vector<ArtistPictureRow> rows;
        auto select = tx.prepare("SELECT id, name, artUri, artistImageUrl FROM artists");
        while (select.step()) {
            const auto row = select.row();
            rows.push_back({row.optional<std::string>("id"), row.optional<std::string>("name"),
                            row.optional<std::string>("artUri"),
                            row.optional<std::string>("artistImageUrl")});
        }
        return rows;
    });
}

std::vector<AlbumCoverRow> ArtStore::albumCoverRows() {
    return mDb.read([](ReadTransaction& tx) {
        std::vector<AlbumCoverRow> rows;
        auto select = tx.prepare("SELECT id, name, artistName, artPath FROM albums");
        while (select.step()) {
            const auto row = select.row();
            // artPath is passed on as stored; whether the file still exists is not checked here.
            rows.push_back({row.optional<std::string>("id"), row.optional<std::string>("name"),
                            row.optional<std::string>("artistName"),
                            row.optional<std::string>("artPath")});
        }
        return rows;
    });
}

void ArtStore::rememberArtLookupMiss(std::string_view kind, const std::string& id, int64_t at) {
    mDb.write([&](WriteTransaction& tx) {
        // One row is kept for each kind and id, so a repeated miss only moves checkedAt to the new
        // time, even if that is earlier. An album and an artist with the same id do not collide.
        auto statement = tx.prepare("INSERT INTO art_lookups (kind, itemId, checkedAt)\n"
                                    "VALUES (?, ?, ?)\n"
                                    "ON CONFLICT (kind, itemId) DO UPDATE SET checkedAt = excluded.checkedAt");
        statement.bindAll(kind, id, at);
        statement.run();
    });
}

std::optional<std::string> ArtStore::anySongOfAlbum(const std::string& albumId) {
    return mDb.read([&](ReadTransaction& tx) -> std::optional<std::string> {
        // With no ORDER BY, which song comes back is up to SQLite; callers must not count on
        // getting the same one each time.
        auto statement = tx.prepare("SELECT id FROM songs WHERE albumId = ? LIMIT 1");
        statement.bindAll(albumId);
        if (!statement.step()) {
            return std::nullopt;
        }
        return statement.row().optional<std::string>("id");
    });
}

std::optional<std::string> ArtStore::albumIdOfSong(const std::string& songId) {
    return mDb.read([&](ReadTransaction& tx) -> std::optional<std::string> {
        auto statement = tx.prepare("SELECT albumId FROM songs WHERE id = ?");
        statement.bindAll(songId);
        if (!statement.step()) {
            return std::nullopt;
        }
        // A known song whose albumId is NULL also reads as absent, so the caller cannot tell it
        // from an unknown song.
        return statement.row().optional<std::string>("albumId");
    });
}

} // namespace vorrata
