#pragma once

#include "database/ManifestRows.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/**
 * The reads the LAN server describes the library with to paired phones: whole tables of
 * manifest rows in no particular order, single rows for the routes that serve one item, and the
 * revision a built document belongs to. Columns that later versions added read as absent on a
 * file that lacks them (as its reader found it when opened). The library's ManifestReadStore
 * implements it; every call blocks and throws SqliteError and RowDecodeError unchanged, and each
 * route answers a failure the way it must.
 */
class ManifestReader {
public:
    virtual ~ManifestReader() = default;

    /** Every song with its file facts, favourite, current loudness and lyrics state. */
    [[nodiscard]] virtual std::vector<ManifestSongRow> manifestSongs() = 0;
    /** Every artist with its stored counts. */
    [[nodiscard]] virtual std::vector<ManifestArtistRow> manifestArtists() = 0;
    /** Every album with its stored count. */
    [[nodiscard]] virtual std::vector<ManifestAlbumRow> manifestAlbums() = 0;
    /** Every playlist, archived ones included, with its song ids in playlist order. */
    [[nodiscard]] virtual std::vector<ManifestPlaylistRow> manifestPlaylists() = 0;
    /** One song as manifestSongs() gives it; absent for an unknown id. */
    [[nodiscard]] virtual std::optional<ManifestSongRow> manifestSong(const std::string& id) = 0;
    /** One artist as manifestArtists() gives it; absent for an unknown id. */
    [[nodiscard]] virtual std::optional<ManifestArtistRow>
    manifestArtist(const std::string& id) = 0;
    /** One playlist as manifestPlaylists() gives it; absent for an unknown id. */
    [[nodiscard]] virtual std::optional<ManifestPlaylistRow>
    manifestPlaylist(const std::string& id) = 0;
    /**
     * The library's commit count as this connection sees it (it changes with every commit of
     * any connection): two documents read at one revision read the same rows. Absent when the
     * file does not tell it.
     */
    [[nodiscard]] virtual std::optional<int64_t> revision() = 0;

protected:
    ManifestReader() = default;
    ManifestReader(const ManifestReader&) = default;
    ManifestReader& operator=(const ManifestReader&) = default;
};

} // namespace vorrata
