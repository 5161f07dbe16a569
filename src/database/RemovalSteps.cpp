// Library removal: the songs' rows go with their member rows, exclusions and lyrics, and the
// paths of files the user removed without trashing them are remembered.

#include "database/RemovalSteps.h"

#include "base/Clock.h"
#include "database/CleanupSteps.h"
#include "database/LyricsStore.h"
#include "database/SqlPlaceholders.h"
#include "lib/sqlite/Transaction.h"

namespace vorrata::RemovalSteps {
namespace {

// Takes over a statement whose values are already bound and runs it to its end. NULL values are
// left out, so the result can be shorter than the number of rows.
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

std::vector<std::string> filePathsOf(Transaction& tx, const std::vector<std::string>& songIds) {
    return firstColumnTexts(prepareOverIds(tx, "SELECT filePath FROM songs WHERE id IN (", songIds));
}

std::vector<std::string> removeSongRows(WriteTransaction& tx,
                                        const std::vector<std::string>& songIds, bool moveToTrash) {
    // Read first, because the paths can no longer be looked up once the song rows are deleted.
    std::vector<std::string> paths = filePathsOf(tx, songIds);
    // The rows that refer to the songs by id go before the songs themselves. An id without a song
    // row still has its playlist entries and exclusions removed, but adds no path to the result.
    prepareOverIds(tx, "DELETE FROM playlist_songs WHERE songId IN (", songIds).run();
    prepareOverIds(tx, "DELETE FROM auto_playlist_exclusions WHERE songId IN (", songIds).run();
    if (!moveToTrash) {
        recordRemovedFiles(tx, paths, nowMillis());
    }
    LyricsStore::deleteRows(tx, songIds);
    prepareOverIds(tx, "DELETE FROM songs WHERE id IN (", songIds).run();
    // Runs last, so that it sees the library without the removed songs.
    CleanupSteps::deleteOrphans(tx);
    return paths;
}

void recordRemovedFiles(WriteTransaction& tx, const std::vector<std::string>& paths, int64_t at) {
    if (paths.empty()) {
        return;
    }
    auto record =
        tx.prepare("INSERT OR REPLACE INTO removed_files (filePath, removedAt) VALUES (?, ?)");
    for (const std::string& path : paths) {
        // SQLite takes no new values for a statement that has run until it is reset. On the first
        // pass this changes nothing.
        record.reset();
        record.bindAll(path, at);
        record.run();
    }
}

std::unordered_set<std::string> removedFilePaths(Transaction& tx) {
    std::unordered_set<std::string> paths;
    for (std::string& path : firstColumnTexts(tx.prepare("SELECT filePath FROM removed_files"))) {
        paths.insert(std::move(path));
    }
    return paths;
}

std::vector<std::string> songIdsOfAlbum(Transaction& tx, const std::string& albumId) {
    auto statement = tx.prepare("SELECT id FROM songs WHERE albumId = ?");
    // The id is bound as a value, and the statement is then moved into firstColumnTexts, which
    // steps it.
    statement.bindAll(albumId);
    return firstColumnTexts(std::move(statement));
}

std::vector<std::string> songIdsOfArtist(Transaction& tx, const std::string& artistId) {
    auto statement = tx.prepare("SELECT id FROM songs WHERE artistId = ?");
    statement.bindAll(artistId);
    return firstColumnTexts(std::move(statement));
}

} // namespace vorrata::RemovalSteps
