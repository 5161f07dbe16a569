/*
 * Keeps running counts in hash maps while rows are fed in, then answers from those maps alone.
 * Both song-count overloads and every row that has an album end in one shared step, which updates
 * the album, the artist and their pairing together; a row with only an artist raises just that
 * artist's songs. An artist's album count grows when a pairing is first seen, so no later pass has
 * to find distinct albums. Playlists work the other way round: adding only collects paths and
 * positions, and removing duplicates, ranking and cutting wait until the paths are asked for.
 * Answers cover the rows added so far, and an unknown id gives zero or an empty result.
 */
#include "database/LibraryTallies.h"

#include "library/CoverPile.h"

#include <algorithm>

namespace vorrata {

void SongTallies::addRow(const std::optional<std::string>& albumId,
                         const std::optional<std::string>& artistId) {
    if (albumId) {
        // An id that is present but empty is still a key of its own; only an absent one becomes
        // the null pointer below. With both ids absent the row changes nothing.
        std::string_view artist = artistId ? std::string_view(*artistId) : std::string_view();
        addAlbumSongs(*albumId, artistId ? &artist : nullptr, 1);
    } else if (artistId) {
        ++artist(*artistId).songs;
    }
}

void SongTallies::add(std::string_view albumId, std::string_view artistId) {
    addAlbumSongs(albumId, &artistId, 1);
}

void SongTallies::add(std::string_view albumId, std::string_view artistId, int64_t songs) {
    addAlbumSongs(albumId, &artistId, songs);
}

void SongTallies::addAlbumSongs(std::string_view albumId, const std::string_view* artistId,
                                int64_t songs) {
    // Looking up by view means a string is built only for an id's first appearance.
    auto found = mAlbums.find(albumId);
    if (found == mAlbums.end()) {
        found = mAlbums.emplace(std::string(albumId), AlbumTally{}).first;
    }
    AlbumTally& album = found->second;
    album.songs += songs;
    // The album's songs have already been raised here, so its total can exceed the sum over its
    // artists.
    if (!artistId) {
        return;
    }
    ArtistTally& tally = artist(*artistId);
    tally.songs += songs;
    // Adding X on album A twice and on album B once leaves X with 3 songs and 2 albums: the second
    // song on A finds the pair and raises only its count.
    auto pair = std::find_if(album.artists.begin(), album.artists.end(),
                             [&](const auto& entry) { return entry.first == *artistId; });
    if (pair == album.artists.end()) {
        album.artists.emplace_back(std::string(*artistId), songs);
        ++tally.albums;
    } else {
        pair->second += songs;
    }
}

SongTallies::ArtistTally& SongTallies::artist(std::string_view artistId) {
    auto found = mArtists.find(artistId);
    if (found == mArtists.end()) {
        found = mArtists.emplace(std::string(artistId), ArtistTally{}).first;
    }
    return found->second;
}

int64_t SongTallies::albumSongCount(std::string_view albumId) const {
    auto found = mAlbums.find(albumId);
    return found == mAlbums.end() ? 0 : found->second.songs;
}

std::string SongTallies::albumArtistId(std::string_view albumId) const {
    auto found = mAlbums.find(albumId);
    if (found == mAlbums.end()) {
        return {};
    }
    const std::pair<std::string, int64_t>* best = nullptr;
    // Entries stand in the order they were first added, so the tie rule is what makes the result
    // independent of row order. With a at 3, b at 3 and c at 1, b wins.
    for (const auto& entry : found->second.artists) {
        if (!best || entry.second > best->second ||
            (entry.second == best->second && entry.first > best->first)) {
            best = &entry;
        }
    }
    return best ? best->first : std::string();
}

int64_t SongTallies::artistSongCount(std::string_view artistId) const {
    auto found = mArtists.find(artistId);
    return found == mArtists.end() ? 0 : found->second.songs;
}

int64_t SongTallies::artistAlbumCount(std::string_view artistId) const {
    auto found = mArtists.find(artistId);
    return found == mArtists.end() ? 0 : found->second.albums;
}

void PlaylistTallies::add(std::string_view playlistId, int64_t position,
                          const std::optional<std::string>& albumArtPath) {
    // A run of members of one playlist skips the hash lookup; interleaved playlists cost only
    // time, as the key is compared on each call.
    if (mLast == nullptr || mLast->first != playlistId) {
        auto found = mPlaylists.find(playlistId);
        if (found == mPlaylists.end()) {
            found = mPlaylists.emplace(std::string(playlistId), Tally{}).first;
        }
        // A map's elements stay where they are while it grows.
        mLast = &*found;
    }
    Tally& tally = mLast->second;
    ++tally.songs;
    if (albumArtPath) {
        tally.art.emplace_back(*albumArtPath, position);
    }
}

int64_t PlaylistTallies::songCount(std::string_view playlistId) const {
    auto found = mPlaylists.find(playlistId);
    return found == mPlaylists.end() ? 0 : found->second.songs;
}

std::vector<std::string> PlaylistTallies::artPaths(std::string_view playlistId,
                                                   bool automatic) const {
    auto found = mPlaylists.find(playlistId);
    if (found == mPlaylists.end()) {
        return {};
    }
    // One entry per distinct path, holding the position that ranks it.
    std::vector<std::pair<const std::string*, int64_t>> ranked;
    {
        std::vector<const std::pair<std::string, int64_t>*> members;
        members.reserve(found->second.art.size());
        for (const auto& member : found->second.art) {
            members.push_back(&member);
        }
        // Pairs compare by path, then position, which puts equal paths side by side for the loop
        // below. Members (b,1), (a,2), (b,5), (c,5) become a2, b1, b5, c5.
        std::sort(members.begin(), members.end(),
                  [](const auto* a, const auto* b) { return *a < *b; });
        for (const auto* member : members) {
            if (!ranked.empty() && *ranked.back().first == member->first) {
                // Sorted by position within a path: the last one seen is the largest.
                if (!automatic) {
                    ranked.back().second = member->second;
                }
                continue;
            }
            ranked.emplace_back(&member->first, member->second);
        }
    }
    // Paths are in byte order already. Equal positions keep that order for an automatic
    // playlist and reverse it for any other, as SQLite's sort does for the two directions.
    if (automatic) {
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    } else {
        // Reversing first lets the stable sort leave ties in descending path order. From a2, b5,
        // c5 the result is c, b, a; an automatic playlist with the same members ranks a2, b1, c5
        // and gives b, a, c.
        std::reverse(ranked.begin(), ranked.end());
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
    }
    // The cut comes after ranking, so it drops the lowest ranked paths.
    const size_t count = std::min(ranked.size(), static_cast<size_t>(CoverPile::maxSleeves));
    std::vector<std::string> paths;
    paths.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        paths.push_back(*ranked[i].first);
    }
    return paths;
}

} // namespace vorrata
