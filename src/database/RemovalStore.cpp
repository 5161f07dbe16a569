/*
 * Runs the removal steps in transactions on the library database. Removing an album or artist
 * first reads its song ids and then takes the same path as removing songs by id. That path deletes
 * the rows in one write, and only after it refreshes Recently Added. The paths handed back are the
 * files the caller has yet to trash.
 */
#include "database/RemovalStore.h"

#include "base/Log.h"
#include "database/LibraryDatabase.h"
#include "database/PlaylistStore.h"
#include "database/RemovalSteps.h"

#include <exception>

namespace vorrata {

std::vector<std::string> RemovalStore::removeSongs(const std::vector<std::string>& songIds,
                                                   bool moveToTrash) {
    if (songIds.empty()) {
        return {};
    }
    std::vector<std::string> paths = mDb.write([&](WriteTransaction& tx) {
        if (moveToTrash && mTrashCheck) {
            // removeSongRows reads the paths again in this same transaction, so the files checked
            // are the files returned.
            mTrashCheck(RemovalSteps::filePathsOf(tx, songIds));
        }
        return RemovalSteps::removeSongRows(tx, songIds, moveToTrash);
    });
    try {
        PlaylistStore(mDb).refreshRecentlyAdded();
    } catch (const std::exception& error) {
        // The removal is committed: its files must still reach the caller, or a file that is
        // never trashed would come back with the next scan.
        log("RemovalStore",
            std::string("refreshing Recently Added after a removal failed: ") + error.what());
    }
    // These paths were recorded as removed in the write above, and their files stay on disk, so
    // the caller has nothing to trash.
    if (!moveToTrash) {
        return {};
    }
    return paths;
}

std::vector<std::string> RemovalStore::removeAlbum(const std::string& albumId, bool moveToTrash) {
    // The ids are read before the write begins, so a song that joins the album in between stays in
    // the library.
    return removeSongs(songIdsOfAlbum(albumId), moveToTrash);
}

std::vector<std::string> RemovalStore::removeArtist(const std::string& artistId, bool moveToTrash) {
    return removeSongs(songIdsOfArtist(artistId), moveToTrash);
}

std::vector<std::string> RemovalStore::songIdsOfAlbum(const std::string& albumId) {
    return mDb.read([&](ReadTransaction& tx) { return RemovalSteps::songIdsOfAlbum(tx, albumId); });
}

std::vector<std::string> RemovalStore::songIdsOfArtist(const std::string& artistId) {
    return mDb.read(
        [&](ReadTransaction& tx) { return RemovalSteps::songIdsOfArtist(tx, artistId); });
}

void RemovalStore::recordRemovedFiles(const std::vector<std::string>& paths, int64_t at) {
    if (paths.empty()) {
        return;
    }
    mDb.write([&](WriteTransaction& tx) { RemovalSteps::recordRemovedFiles(tx, paths, at); });
}

std::unordered_set<std::string> RemovalStore::removedFilePaths() {
    return mDb.read([](ReadTransaction& tx) { return RemovalSteps::removedFilePaths(tx); });
}

} // namespace vorrata
