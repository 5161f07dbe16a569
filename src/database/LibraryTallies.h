#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorrata {

/** Hashing for maps keyed by text that are also looked up with string views. */
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

/**
 * The live counts behind the album and artist lists, tallied song by song from each song's
 * album and artist id. An album's artist is the one with the most songs on it; among equally
 * many, the id that sorts last byte by byte (the order SQLite gives text). A NULL id counts
 * nowhere it would be a key, as in a GROUP BY that leaves NULL keys out.
 */
class SongTallies {
public:
    /** A songs row's ids, either of which may be NULL. */
    void addRow(const std::optional<std::string>& albumId,
                const std::optional<std::string>& artistId);
    void add(std::string_view albumId, std::string_view artistId);
    /** `songs` songs of the artist on the album, as many calls of add() would count them. */
    void add(std::string_view albumId, std::string_view artistId, int64_t songs);

    [[nodiscard]] int64_t albumSongCount(std::string_view albumId) const;
    /** The album's artist id; the empty text for an album no song with an artist names. */
    [[nodiscard]] std::string albumArtistId(std::string_view albumId) const;
    [[nodiscard]] int64_t artistSongCount(std::string_view artistId) const;
    [[nodiscard]] int64_t artistAlbumCount(std::string_view artistId) const;

private:
    struct AlbumTally {
        int64_t songs = 0;
        // Artist id and its songs on the album; albums seldom have more than a few artists.
        std::vector<std::pair<std::string, int64_t>> artists;
    };
    struct ArtistTally {
        int64_t songs = 0;
        int64_t albums = 0;
    };

    void addAlbumSongs(std::string_view albumId, const std::string_view* artistId, int64_t songs);
    ArtistTally& artist(std::string_view artistId);

    std::unordered_map<std::string, AlbumTally, TextHash, std::equal_to<>> mAlbums;
    std::unordered_map<std::string, ArtistTally, TextHash, std::equal_to<>> mArtists;
};

/**
 * Song counts and cover art paths of playlists, tallied member by member. A member counts
 * even when its song is gone; its art counts only when the song exists and has an album art
 * path. The art paths of a playlist are its distinct ones (byte for byte), at most
 * `CoverPile::maxSleeves`: for an automatic playlist by the first position each appears at,
 * for any other by the last position each appears at, latest first. Equal positions go by
 * path, ascending for an automatic playlist and descending for any other (what SQLite's sort
 * gives for the two orders).
 */
class PlaylistTallies {
public:
    PlaylistTallies() = default;
    PlaylistTallies(const PlaylistTallies&) = delete;
    PlaylistTallies& operator=(const PlaylistTallies&) = delete;
    PlaylistTallies(PlaylistTallies&& other) noexcept
        : mPlaylists(std::move(other.mPlaylists)), mLast(std::exchange(other.mLast, nullptr)) {}
    PlaylistTallies& operator=(PlaylistTallies&& other) noexcept {
        mPlaylists = std::move(other.mPlaylists);
        mLast = std::exchange(other.mLast, nullptr);
        return *this;
    }

    void add(std::string_view playlistId, int64_t position,
             const std::optional<std::string>& albumArtPath);

    [[nodiscard]] int64_t songCount(std::string_view playlistId) const;
    [[nodiscard]] std::vector<std::string> artPaths(std::string_view playlistId,
                                                    bool automatic) const;

private:
    struct Tally {
        int64_t songs = 0;
        std::vector<std::pair<std::string, int64_t>> art; // path and position, one per member
    };

    std::unordered_map<std::string, Tally, TextHash, std::equal_to<>> mPlaylists;
    // The playlist added to last: a playlist's members mostly come one after another.
    std::pair<const std::string, Tally>* mLast = nullptr;
};

} // namespace vorrata
