/*
 * Removes songs, given by id or found by album or artist, from the library database and hands back
 * the file paths the caller has to trash. Album and artist removals read their song ids first and
 * then take the same way as a list of ids: one write deletes the rows, and a separate one
 * refreshes Recently Added. When the files are to stay on disk, their paths are recorded in
 * removed_files instead, and removedFilePaths returns that record as a set.
 */
#include "database/DesktopLibraryWriter.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "database/LibrarySchema.h"
#include "database/LyricsStore.h"
#include "database/SqlPlaceholders.h"

#include <exception>

namespace vorrata {
namespace {

constexpr const char* kCreateRemovedFilesSql = R"sql(CREATE TABLE IF NOT EXISTS removed_files (
    filePath TEXT PRIMARY KEY,
    removedAt INTEGER NOT NULL
))sql";

// Takes a statement that is already bound and steps it to its end. Rows whose first column is NULL
// are left out, so the result can be shorter than the number of rows.
std::vector<std::string> firstColumnTexts(Statement statement) {
    std::vector<std::string> texts;
    while (statement.step()) {
        if (auto text = statement.row().optional<std::string>(statement.columnName(0))) {
            texts.push_back(std::move(*text));
        }
    }
    return texts;
}

} // namespace

std::vector<std::string> DesktopLibraryWriter::removeSongs(const std::vector<std::string>& songIds,
                                                           bool moveToTrash) {
    // Without ids there is nothing to delete, so neither the write nor the refresh is started.
    if (songIds.empty()) {
        return {};
    }
    std::vector<std::string> paths =
        write([&](WriteTransaction& tx) { return removeSongRows(tx, songIds, moveToTrash); });
    try {
        refreshRecentlyAdded();
    } catch (const std::exception& error) {
        // The removal is committed: its files must still reach the caller, or a file that is
        // never trashed would come back with the next scan.
        log("DesktopLibraryWriter",
            std::string("refreshing Recently Added after a removal failed: ") + error.what());
    }
    // The files stay on disk, so the caller gets nothing to trash; removeSongRows has already
    // recorded their paths.
    if (!moveToTrash) {
        return {};
    }
    return paths;
}

std::vector<std::string> DesktopLibraryWriter::removeAlbum(const std::string& albumId,
                                                           bool moveToTrash) {
    // An album without songs gives no ids, and removeSongs then returns at once.
    return removeSongs(songIdsOfAlbum(albumId), moveToTrash);
}

std::vector<std::string> DesktopLibraryWriter::removeArtist(const std::string& artistId,
                                                            bool moveToTrash) {
    return removeSongs(songIdsOfArtist(artistId), moveToTrash);
}

std::vector<std::string> DesktopLibraryWriter::songIdsOfAlbum(const std::string& albumId) {
    return read([&](ReadTransaction& tx) {
        auto statement = tx.prepare("SELECT id FROM songs WHERE albumId = ?");
        statement.bindAll(albumId);
        return firstColumnTexts(std::move(statement));
    });
}

std::vector<std::string> DesktopLibraryWriter::songIdsOfArtist(const std::string& artistId) {
    return read([&](ReadTransaction& tx) {
        auto statement = tx.prepare("SELECT id FROM songs WHERE artistId = ?");
        statement.bindAll(artistId);
        return firstColumnTexts(std::move(statement));
    });
}

std::vector<std::string>
DesktopLibraryWriter::removeSongRows(WriteTransaction& tx, const std::vector<std::string>& songIds,
                                     bool moveToTrash) {
    // The paths have to be read before the songs rows are deleted below, as they are taken from
    // those rows.
    std::vector<std::string> paths =
        firstColumnTexts(prepareOverIds(tx, "SELECT filePath FROM songs WHERE id IN (", songIds));
    prepareOverIds(tx, "DELETE FROM playlist_songs WHERE songId IN (", songIds).run();
    // A library file may lack this table, and preparing a DELETE on a missing table fails, which
    // would stop the whole removal.
    if (LibrarySchema::hasTable(tx, "auto_playlist_exclusions")) {
        prepareOverIds(tx, "DELETE FROM auto_playlist_exclusions WHERE songId IN (", songIds).run();
    }
    if (!moveToTrash && !paths.empty()) {
        tx.exec(kCreateRemovedFilesSql);
        const int64_t now = nowMillis();
        // filePath is the primary key, so a file that is removed a second time keeps one row, with
        // the newer removedAt.
        auto record =
            tx.prepare("INSERT OR REPLACE INTO removed_files (filePath, removedAt) VALUES (?, ?)");
        for (const std::string& path : paths) {
            // SQLite refuses new bindings on a statement that has been stepped until it is reset.
            record.reset();
            record.bindAll(path, now);
            record.run();
        }
    }
    LyricsStore::deleteRows(tx, songIds);
    // The songs go before the orphan pass, so that it sees the library without them.
    prepareOverIds(tx, "DELETE FROM songs WHERE id IN (", songIds).run();
    deleteOrphans(tx);
    return paths;
}

std::unordered_set<std::string> DesktopLibraryWriter::removedFilePaths() {
    return read([](ReadTransaction& tx) { return removedFilePaths(tx); });
}

std::unordered_set<std::string> DesktopLibraryWriter::removedFilePaths(Transaction& tx) {
    std::unordered_set<std::string> paths;
    // removeSongRows creates the table only when it first has a path to record, so a missing table
    // means an empty set and not an error.
    if (!LibrarySchema::hasTable(tx, "removed_files")) {
        return paths;
    }
    for (std::string& path : firstColumnTexts(tx.prepare("SELECT filePath FROM removed_files"))) {
        paths.insert(std::move(path));
    }
    return paths;
}

} // namespace vorrata
