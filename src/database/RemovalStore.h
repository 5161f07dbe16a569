#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace vorrata {

class LibraryDatabase;

/**
 * Taking songs, albums and artists out of the library, and the record of removed files that no
 * later scan brings back. A removal is one write transaction for the song rows, followed by the
 * Recently Added upkeep in a write of its own, so a failure there leaves the removal committed.
 */
class RemovalStore {
public:
    /**
     * Asked with the files of the songs a removal to the Trash is about to take out, inside its
     * transaction and before any row goes; throwing removes nothing and reaches the caller.
     */
    using TrashCheck = std::function<void(const std::vector<std::string>& paths)>;

    /** Works on `database`, which must outlive the store. */
    explicit RemovalStore(LibraryDatabase& database) : mDb(database) {}

    /** A store on the same database whose removals to the Trash ask `check` first. */
    [[nodiscard]] RemovalStore checkingTrash(TrashCheck check) const {
        RemovalStore checked(mDb);
        checked.mTrashCheck = std::move(check);
        return checked;
    }

    /**
     * Takes the songs out of the library and returns the paths of their files when
     * `moveToTrash` (for the caller to trash); otherwise records the paths in removed_files so
     * no later scan brings them back, and returns nothing. An empty list does nothing. The
     * Recently Added refresh afterwards is logged when it fails, never thrown: the removal is
     * committed by then and its paths must reach the caller. Throws SqliteError when the
     * removal itself fails (nothing is removed then), and what the store's Trash check throws.
     */
    [[nodiscard]] std::vector<std::string> removeSongs(const std::vector<std::string>& songIds,
                                                       bool moveToTrash);

    /** removeSongs for the album's songs, read beforehand in their own read. */
    [[nodiscard]] std::vector<std::string> removeAlbum(const std::string& albumId,
                                                       bool moveToTrash);

    /** removeSongs for the artist's songs, read beforehand in their own read. */
    [[nodiscard]] std::vector<std::string> removeArtist(const std::string& artistId,
                                                        bool moveToTrash);

    /** The ids of the album's songs, in the order the database returns them. */
    [[nodiscard]] std::vector<std::string> songIdsOfAlbum(const std::string& albumId);

    /** The ids of the artist's songs, in the order the database returns them. */
    [[nodiscard]] std::vector<std::string> songIdsOfArtist(const std::string& artistId);

    /** The paths recorded in removed_files. */
    [[nodiscard]] std::unordered_set<std::string> removedFilePaths();

    /**
     * Records the paths in removed_files with the time `at` (ms), as a removal without the
     * Trash does, so no later scan brings the files back: for files the Trash refused after
     * their songs were removed. An empty list opens no transaction. Throws SqliteError.
     */
    void recordRemovedFiles(const std::vector<std::string>& paths, int64_t at);

private:
    LibraryDatabase& mDb;
    TrashCheck mTrashCheck;
};

} // namespace vorrata
