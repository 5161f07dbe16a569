/*
 * Turns four library lists and the playlists' songs into one read-only snapshot for search and
 * drill-down pages. build() does all the work: it has the word index made from flat search items,
 * maps ids to list positions, and groups and sorts those positions by album and by artist. Maps
 * and groups hold positions instead of copies, so they are meaningful only beside the very lists
 * they were built from, which the snapshot takes over last. The lookups afterwards only turn an id
 * into positions and those into elements.
 */
#include "library/SearchData.h"

#include "base/UnicodeText.h"
#include "library/LibrarySearch.h"

#include <algorithm>
#include <utility>

namespace vorrata {
namespace {

// Lower case first, then composed, so canonically equal texts give equal bytes and
// bytewise comparison is code point order, the same in every locale.
std::string orderKey(std::string_view text) {
    return toNfc(toLowerCase(text));
}

// try_emplace leaves an existing key alone, which is what makes the first of two equal ids win:
// ids a, b, a give a → 0 and b → 1. The later duplicate stays in the list but cannot be reached by
// id.
template <typename T, typename Map> void indexFirstWins(const std::vector<T>& list, Map& map) {
    map.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        map.try_emplace(list[i].id, static_cast<uint32_t>(i));
    }
}

// The maps' transparent hash lets a string_view be looked up without building a string. The
// pointer returned leads into the map itself.
template <typename Map, typename Id>
auto findIn(const Map& map, Id id) -> const typename Map::mapped_type* {
    auto found = map.find(id);
    return found == map.end() ? nullptr : &found->second;
}

// Copies the elements out in the order of the indices, so the result stays usable after the
// snapshot is gone. Null, an id without a group, gives an empty list.
template <typename T>
std::vector<T> pick(const std::vector<T>& list, const std::vector<uint32_t>* indices) {
    std::vector<T> picked;
    if (indices == nullptr) {
        return picked;
    }
    picked.reserve(indices->size());
    for (uint32_t i : *indices) {
        picked.push_back(list[i]);
    }
    return picked;
}

} // namespace

// Only exactly 1 is singular, so 0 and 1 give "0 albums · 1 song".
std::string SearchData::artistCountText(int64_t albumCount, int64_t trackCount) {
    std::string text = std::to_string(albumCount) + " album";
    if (albumCount != 1) {
        text += 's';
    }
    text += " \xC2\xB7 "; // middle dot
    text += std::to_string(trackCount) + " song";
    if (trackCount != 1) {
        text += 's';
    }
    return text;
}

std::string SearchData::playlistCountText(int64_t trackCount) {
    std::string text = std::to_string(trackCount) + " track";
    if (trackCount != 1) {
        text += 's';
    }
    return text;
}

// The order of the four loops matters: the index breaks ties between equally ranked names by item
// order, so a song comes before an album of the same name.
std::vector<SearchItem> SearchData::makeItems(const std::vector<Album>& albums,
                                              const std::vector<Artist>& artists,
                                              const std::vector<Track>& tracks,
                                              const std::vector<Playlist>& playlists) {
    std::vector<SearchItem> items;
    items.reserve(tracks.size() + albums.size() + artists.size() + playlists.size());
    for (const Track& track : tracks) {
        items.push_back(SearchItem{track.id, SearchItemType::Song, track.title, track.artistName,
                                   track.albumArtPath, std::nullopt});
    }
    for (const Album& album : albums) {
        items.push_back(SearchItem{album.id, SearchItemType::Album, album.name, album.artistName,
                                   album.artPath, std::nullopt});
    }
    for (const Artist& artist : artists) {
        items.push_back(SearchItem{artist.id, SearchItemType::Artist, artist.name,
                                   artistCountText(artist.albumCount, artist.trackCount),
                                   artist.imagePath, std::nullopt});
    }
    for (const Playlist& playlist : playlists) {
        items.push_back(SearchItem{playlist.id, SearchItemType::Playlist, playlist.name,
                                   playlistCountText(playlist.trackCount), playlist.coverPath,
                                   std::nullopt});
    }
    return items;
}

std::shared_ptr<const SearchData>
SearchData::build(std::vector<Album> albums, std::vector<Artist> artists, std::vector<Track> tracks,
                  std::vector<Playlist> playlists, PlaylistSongs playlistSongs) {
    auto data = std::make_shared<SearchData>();
    // Must come before the lists are moved from at the end; makeItems only reads them.
    data->mIndex = LibrarySearch::entries(makeItems(albums, artists, tracks, playlists));

    indexFirstWins(albums, data->mAlbumById);
    indexFirstWins(artists, data->mArtistById);
    indexFirstWins(tracks, data->mTrackById);
    indexFirstWins(playlists, data->mPlaylistById);

    // Positions enter each group in ascending order, so the stable sorts below leave ties in list
    // order. A group arises for whatever id a song carries, even one that no listed album or
    // artist has.
    for (size_t i = 0; i < tracks.size(); ++i) {
        data->mTracksByAlbum[tracks[i].albumId].push_back(static_cast<uint32_t>(i));
        data->mTracksByArtist[tracks[i].artistId].push_back(static_cast<uint32_t>(i));
    }
    for (auto& [albumId, group] : data->mTracksByAlbum) {
        std::stable_sort(group.begin(), group.end(), [&](uint32_t a, uint32_t b) {
            const Track& x = tracks[a];
            const Track& y = tracks[b];
            if (x.disc() != y.disc()) {
                return x.disc() < y.disc();
            }
            // A song without a number counts as 0 and leads its disc: numbers 2, none, 1 come out
            // as none, 1, 2.
            return x.trackNumber.value_or(0) < y.trackNumber.value_or(0);
        });
    }
    if (!data->mTracksByArtist.empty()) {
        // Keys are worked out once per song, not in every comparison. titleKeys[i] must belong to
        // tracks[i], since the comparator uses one position for both.
        std::vector<std::string> titleKeys;
        titleKeys.reserve(tracks.size());
        for (const Track& track : tracks) {
            titleKeys.push_back(orderKey(track.title));
        }
        for (auto& [artistId, group] : data->mTracksByArtist) {
            std::stable_sort(group.begin(), group.end(),
                             [&](uint32_t a, uint32_t b) { return titleKeys[a] < titleKeys[b]; });
        }
    }

    std::vector<std::string> nameKeys;
    nameKeys.reserve(albums.size());
    for (size_t i = 0; i < albums.size(); ++i) {
        data->mAlbumsByArtist[albums[i].artistId].push_back(static_cast<uint32_t>(i));
        nameKeys.push_back(orderKey(albums[i].name));
    }
    for (auto& [artistId, group] : data->mAlbumsByArtist) {
        std::stable_sort(group.begin(), group.end(), [&](uint32_t a, uint32_t b) {
            // An album without a year counts as year 0 and comes first: 1999, none, 1985 become
            // none, 1985, 1999.
            const int64_t yearA = albums[a].year.value_or(0);
            const int64_t yearB = albums[b].year.value_or(0);
            if (yearA != yearB) {
                return yearA < yearB;
            }
            return nameKeys[a] < nameKeys[b];
        });
    }

    data->mTracksByPlaylist.reserve(playlistSongs.size());
    for (auto& [playlistId, songs] : playlistSongs) {
        // The map's keys are const and get copied; the song lists are moved.
        data->mTracksByPlaylist.try_emplace(playlistId, std::move(songs));
    }

    // Last, because the steps above read the parameters. Moving a vector keeps its elements in
    // place, so the stored positions stay right.
    data->mAlbums = std::move(albums);
    data->mArtists = std::move(artists);
    data->mTracks = std::move(tracks);
    data->mPlaylists = std::move(playlists);
    return data;
}

// Built on the first call and shared from then on; initialising a local static is thread-safe, so
// concurrent first calls get the same value.
const std::shared_ptr<const SearchData>& SearchData::empty() {
    static const std::shared_ptr<const SearchData> value = build({}, {}, {}, {}, {});
    return value;
}

// The pointer leads into this snapshot's own list, so the caller must keep the snapshot alive
// while using it; the same holds for the three lookups below.
const Album* SearchData::albumById(std::string_view id) const {
    const uint32_t* i = findIn(mAlbumById, id);
    return i == nullptr ? nullptr : &mAlbums[*i];
}

const Artist* SearchData::artistById(std::string_view id) const {
    const uint32_t* i = findIn(mArtistById, id);
    return i == nullptr ? nullptr : &mArtists[*i];
}

const Track* SearchData::trackById(std::string_view id) const {
    const uint32_t* i = findIn(mTrackById, id);
    return i == nullptr ? nullptr : &mTracks[*i];
}

const Playlist* SearchData::playlistById(std::string_view id) const {
    const uint32_t* i = findIn(mPlaylistById, id);
    return i == nullptr ? nullptr : &mPlaylists[*i];
}

std::vector<Track> SearchData::tracksByAlbum(std::string_view albumId) const {
    return pick(mTracks, findIn(mTracksByAlbum, albumId));
}

std::vector<Album> SearchData::albumsByArtist(std::string_view artistId) const {
    return pick(mAlbums, findIn(mAlbumsByArtist, artistId));
}

std::vector<Track> SearchData::tracksByArtist(std::string_view artistId) const {
    return pick(mTracks, findIn(mTracksByArtist, artistId));
}

// Hands out the stored list itself, not a copy as the groups above do, so it lives only as long as
// the snapshot. Null differs from an empty list, which means the playlist was given with no songs.
const std::vector<Track>* SearchData::tracksByPlaylist(std::string_view playlistId) const {
    return findIn(mTracksByPlaylist, playlistId);
}

} // namespace vorrata
