#pragma once

// The covers a scan writes into the art folder. The ordered stage of a scan decides which file
// gives an album its cover, but writing one (flushed to disk twice over, so a crash never leaves
// half a cover under a name nobody rewrites) would hold up every file behind it; the decision
// is noted here instead, the write made beside the reads, and a cover whose write fails taken
// back out of the songs before they are stored. Used by LibraryScanner alone.
#include "library/ScanResult.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace vorrata {

/** An album's cover decided on and not yet written. */
struct CoverWrite {
    std::string albumId;
    std::string target; // the art file's path, which the album's songs carry already
    std::string bytes;
};

/**
 * Writes each cover atomically (AtomicFile), all but the art folder's sync, which is left to
 * syncArtFolder once for every cover of the scan; gives the albums of those that fail, logged.
 * `writes` is emptied. Never throws but bad_alloc. Any thread.
 */
std::vector<std::string> writeCovers(std::vector<CoverWrite>& writes);

/** Makes the covers' names in `artFolder` outlast a crash; logs a failure. Never throws but
 * bad_alloc. Any thread. */
void syncArtFolder(const std::string& artFolder);

/** The albums whose cover could not be written, and so have none. One thread at a time. */
class LostCovers {
public:
    /** Notes the albums; `albums` is emptied. */
    void add(std::vector<std::string>& albums);

    /** Takes the cover of a lost album off each song. */
    void strip(std::vector<ScannedSong>& songs) const;

    /** Takes the cover of a lost album off the albums, then off every song as applyAlbumArt. */
    void strip(ScanResult& result) const;

    [[nodiscard]] bool empty() const { return mAlbums.empty(); }

private:
    std::unordered_set<std::string> mAlbums;
};

} // namespace vorrata
