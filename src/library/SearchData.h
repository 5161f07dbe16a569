#pragma once

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Playlist.h"
#include "library/SearchIndex.h"
#include "library/SearchItem.h"
#include "library/Track.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorrata {

/**
 * The library as search sees it: the word index over every song, album, artist and
 * playlist, the four lists with lookups by id, and the groups that the drill-down pages
 * show, already in display order. Built whole by build() off the GUI thread and never
 * changed afterwards, so one value may be read from any number of threads; a newer build
 * replaces it as a whole.
 */
class SearchData {
public:
    /** Playlist id → its songs in playlist order, as read from the library. */
    using PlaylistSongs = std::unordered_map<std::string, std::vector<Track>>;

    /**
     * The snapshot of the given lists. Ids are looked up first-wins; songs are grouped by
     * album (disc, then track number) and by artist (lower-cased title), albums by artist
     * (year, then lower-cased name), every sort stable. `playlistSongs` is kept as given.
     * Pure; cannot fail.
     */
    [[nodiscard]] static std::shared_ptr<const SearchData>
    build(std::vector<Album> albums, std::vector<Artist> artists, std::vector<Track> tracks,
          std::vector<Playlist> playlists, PlaylistSongs playlistSongs);

    /** The one value with nothing in it. */
    [[nodiscard]] static const std::shared_ptr<const SearchData>& empty();

    /** The search items of the four lists: songs, then albums, artists and playlists. */
    [[nodiscard]] static std::vector<SearchItem> makeItems(const std::vector<Album>& albums,
                                                           const std::vector<Artist>& artists,
                                                           const std::vector<Track>& tracks,
                                                           const std::vector<Playlist>& playlists);

    /** "1 album · 12 songs": the counts as an artist's second line. */
    [[nodiscard]] static std::string artistCountText(int64_t albumCount, int64_t trackCount);
    /** "1 track", "0 tracks": a playlist's second line. */
    [[nodiscard]] static std::string playlistCountText(int64_t trackCount);

    [[nodiscard]] const SearchIndex& index() const noexcept { return mIndex; }

    [[nodiscard]] const std::vector<Album>& albums() const noexcept { return mAlbums; }
    [[nodiscard]] const std::vector<Artist>& artists() const noexcept { return mArtists; }
    [[nodiscard]] const std::vector<Track>& tracks() const noexcept { return mTracks; }
    [[nodiscard]] const std::vector<Playlist>& playlists() const noexcept { return mPlaylists; }

    /** The first element with that id, or null. */
    [[nodiscard]] const Album* albumById(std::string_view id) const;
    [[nodiscard]] const Artist* artistById(std::string_view id) const;
    [[nodiscard]] const Track* trackById(std::string_view id) const;
    [[nodiscard]] const Playlist* playlistById(std::string_view id) const;

    /** The album's songs in album order; empty for an unknown id. */
    [[nodiscard]] std::vector<Track> tracksByAlbum(std::string_view albumId) const;
    /** The artist's albums in release order; empty for an unknown id. */
    [[nodiscard]] std::vector<Album> albumsByArtist(std::string_view artistId) const;
    /** The artist's songs in title order; empty for an unknown id. */
    [[nodiscard]] std::vector<Track> tracksByArtist(std::string_view artistId) const;
    /** The playlist's songs as handed to build(), or null when it had none. */
    [[nodiscard]] const std::vector<Track>* tracksByPlaylist(std::string_view playlistId) const;

    /** Number of keys in each grouping (album songs, artist albums, artist songs, playlists). */
    [[nodiscard]] size_t albumGroupCount() const noexcept { return mTracksByAlbum.size(); }
    [[nodiscard]] size_t artistAlbumGroupCount() const noexcept { return mAlbumsByArtist.size(); }
    [[nodiscard]] size_t artistTrackGroupCount() const noexcept { return mTracksByArtist.size(); }
    [[nodiscard]] size_t playlistGroupCount() const noexcept { return mTracksByPlaylist.size(); }

private:
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };
    template <typename V>
    using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;
    using Indices = std::vector<uint32_t>;

    SearchIndex mIndex;
    std::vector<Album> mAlbums;
    std::vector<Artist> mArtists;
    std::vector<Track> mTracks;
    std::vector<Playlist> mPlaylists;
    TextMap<uint32_t> mAlbumById;
    TextMap<uint32_t> mArtistById;
    TextMap<uint32_t> mTrackById;
    TextMap<uint32_t> mPlaylistById;
    TextMap<Indices> mTracksByAlbum;  // into mTracks
    TextMap<Indices> mAlbumsByArtist; // into mAlbums
    TextMap<Indices> mTracksByArtist; // into mTracks
    TextMap<std::vector<Track>> mTracksByPlaylist;
};

} // namespace vorrata
