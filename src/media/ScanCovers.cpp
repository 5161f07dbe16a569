#include "media/ScanCovers.h"

#include "base/AtomicFile.h"
#include "base/Log.h"

#include <exception>

namespace vorrata {

std::vector<std::string> writeCovers(std::vector<CoverWrite>& writes) {
    std::vector<std::string> lost;
    for (CoverWrite& cover : writes) {
        try {
            writeFileAtomically(cover.target, cover.bytes, 0644, FolderSync::ByCaller);
        } catch (const std::exception&) {
            // The album is stored without a cover; a later scan writes it.
            logCaught("LibraryScanner", "writing the cover " + cover.target + " failed");
            lost.push_back(std::move(cover.albumId));
        }
    }
    writes.clear();
    return lost;
}

void LostCovers::add(std::vector<std::string>& albums) {
    for (std::string& album : albums) {
        mAlbums.insert(std::move(album));
    }
    albums.clear();
}

void syncArtFolder(const std::string& artFolder) {
    try {
        syncFolder(artFolder);
    } catch (const std::exception&) {
        // The covers are in place; only a crash before the folder is written out could lose
        // their names, which a later scan would then write again.
        logCaught("LibraryScanner", "syncing the art folder " + artFolder + " failed");
    }
}

void LostCovers::strip(std::vector<ScannedSong>& songs) const {
    if (mAlbums.empty()) {
        return;
    }
    for (ScannedSong& song : songs) {
        if (mAlbums.contains(song.albumId)) {
            song.albumArtPath.reset();
        }
    }
}

void LostCovers::strip(ScanResult& result) const {
    if (mAlbums.empty()) {
        return;
    }
    for (ScannedAlbum& album : result.albums) {
        if (mAlbums.contains(album.id)) {
            album.artPath.reset();
        }
    }
    strip(result.songs);
}

} // namespace vorrata
