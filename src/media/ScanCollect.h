#pragma once

// What a scan builds as it takes files up in walk order: the albums and artists they form, and
// the ids a reader works out from file to file. Used by LibraryScanner alone.
#include "base/SecureRandom.h"
#include "database/LibraryIds.h"
#include "library/ScanResult.h"
#include "media/LibraryScanner.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vorrata {

// One file's part in its album and artist, whether it was read or is unchanged.
struct Placing {
    const std::string& albumId;
    const std::string& albumName;
    const std::string& artistKey; // names the artist: the album artist, else the track artist
    const std::string& artistId;
    const std::optional<std::string>& artPath;
    const std::optional<int64_t>& year;
};

inline Placing songPlacing(const ScannedSong& song) {
    return Placing{
        song.albumId,  song.albumName,    song.albumArtist ? *song.albumArtist : song.artistName,
        song.artistId, song.albumArtPath, song.year};
}

// Albums and artists with their counts, from files added one at a time in walk order: an
// album or artist is named after the file that introduced it.
class AlbumsAndArtists {
public:
    void add(const Placing& file) {
        auto [album, newAlbum] = mAlbumIndex.try_emplace(file.albumId, mAlbums.size());
        if (newAlbum) {
            mAlbums.push_back(
                {file.albumId, file.albumName, file.artistKey, file.artPath, 0, file.year});
        }
        ScannedAlbum& albumEntry = mAlbums[album->second];
        ++albumEntry.trackCount;
        if (!albumEntry.artPath && file.artPath) {
            albumEntry.artPath = file.artPath;
        }
        if (!albumEntry.year && file.year) {
            albumEntry.year = file.year;
        }

        auto [artist, newArtist] = mArtistIndex.try_emplace(file.artistId, mArtists.size());
        if (newArtist) {
            mArtists.push_back({file.artistId, file.artistKey, 0, 0});
            mArtistAlbums.emplace_back();
        }
        ++mArtists[artist->second].trackCount;
        mArtistAlbums[artist->second].insert(file.albumId);
        mLastAlbum = album->second;
        mLastArtist = artist->second;
    }

    /** Adds a file placed exactly as the one added last: only the counts change. */
    void addAgain() {
        ++mAlbums[mLastAlbum].trackCount;
        ++mArtists[mLastArtist].trackCount;
    }

    /** Moves the lists, in first-seen order, into `result`. */
    void moveInto(ScanResult& result) {
        for (size_t i = 0; i < mArtists.size(); ++i) {
            mArtists[i].albumCount = static_cast<int64_t>(mArtistAlbums[i].size());
        }
        result.albums = std::move(mAlbums);
        result.artists = std::move(mArtists);
    }

private:
    std::unordered_map<std::string, size_t> mAlbumIndex;
    std::unordered_map<std::string, size_t> mArtistIndex;
    std::vector<std::unordered_set<std::string>> mArtistAlbums;
    std::vector<ScannedAlbum> mAlbums;
    std::vector<ScannedArtist> mArtists;
    size_t mLastAlbum = 0;
    size_t mLastArtist = 0;
};

// What one thread keeps from file to file. Files come in walk order, so the next file is most
// often of the same album as the last: its ids are reused while the names are the same. Song
// ids come from random bytes fetched for several songs at once.
class LibraryScanner::ReadCache {
public:
    const std::string& albumIdOf(const std::string& albumName, const std::string& artistKey) {
        if (!mAlbumKnown || albumName != mAlbumName || artistKey != mAlbumArtistKey) {
            mAlbumId = albumId(albumName, artistKey);
            mAlbumName = albumName;
            mAlbumArtistKey = artistKey;
            mAlbumKnown = true;
        }
        return mAlbumId;
    }
    const std::string& artistIdOf(const std::string& artistKey) {
        if (!mArtistKnown || artistKey != mArtistKey) {
            mArtistId = artistId(artistKey);
            mArtistKey = artistKey;
            mArtistKnown = true;
        }
        return mArtistId;
    }
    std::string songId() {
        if (mNextUuid == kUuidsPerFetch) {
            secureRandomBytes(mRandom, sizeof mRandom);
            mNextUuid = 0;
        }
        return uuidFromRandomBytes(mRandom[mNextUuid++], UuidCase::Upper);
    }

private:
    static constexpr size_t kUuidsPerFetch = 16;
    bool mAlbumKnown = false;
    std::string mAlbumName;
    std::string mAlbumArtistKey;
    std::string mAlbumId;
    bool mArtistKnown = false;
    std::string mArtistKey;
    std::string mArtistId;
    unsigned char mRandom[kUuidsPerFetch][16] = {};
    size_t mNextUuid = kUuidsPerFetch;
};

} // namespace vorrata
