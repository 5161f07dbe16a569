#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace vorrata {

class Transaction;
class WriteTransaction;

/**
 * Library removal's steps, inside the caller's transaction. Each throws SqliteError unchanged.
 */
namespace RemovalSteps {

/** The stored paths of the songs found among `songIds`. */
[[nodiscard]] std::vector<std::string> filePathsOf(Transaction& tx,
                                                   const std::vector<std::string>& songIds);

/**
 * Takes the songs out of the library and returns the stored paths of the songs found; records
 * the paths in removed_files unless `moveToTrash`, so no later scan brings them back. Also
 * throws for more ids than SQLite takes as statement arguments.
 */
std::vector<std::string> removeSongRows(WriteTransaction& tx,
                                        const std::vector<std::string>& songIds, bool moveToTrash);

/** Records the paths in removed_files at `at` (ms); an empty list writes nothing. */
void recordRemovedFiles(WriteTransaction& tx, const std::vector<std::string>& paths, int64_t at);

/** The paths recorded in removed_files. */
[[nodiscard]] std::unordered_set<std::string> removedFilePaths(Transaction& tx);

/** The ids of the album's songs, in the order the database returns them. */
[[nodiscard]] std::vector<std::string> songIdsOfAlbum(Transaction& tx, const std::string& albumId);

/** The ids of the artist's songs, in the order the database returns them. */
[[nodiscard]] std::vector<std::string> songIdsOfArtist(Transaction& tx,
                                                       const std::string& artistId);

} // namespace RemovalSteps
} // namespace vorrata
