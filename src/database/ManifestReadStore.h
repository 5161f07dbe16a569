#pragma once

#include "database/ManifestReader.h"

namespace vorrata {

class DesktopLibraryReader;

/** The manifest rows, each call one isolated read on the reader's connection. */
class ManifestReadStore : public ManifestReader {
public:
    /** Reads through `reader`, which must outlive the store. */
    explicit ManifestReadStore(DesktopLibraryReader& reader) : mReader(reader) {}

    [[nodiscard]] std::vector<ManifestSongRow> manifestSongs() override;
    [[nodiscard]] std::vector<ManifestArtistRow> manifestArtists() override;
    [[nodiscard]] std::vector<ManifestAlbumRow> manifestAlbums() override;
    [[nodiscard]] std::vector<ManifestPlaylistRow> manifestPlaylists() override;
    [[nodiscard]] std::optional<ManifestSongRow> manifestSong(const std::string& id) override;
    [[nodiscard]] std::optional<ManifestArtistRow> manifestArtist(const std::string& id) override;
    [[nodiscard]] std::optional<ManifestPlaylistRow>
    manifestPlaylist(const std::string& id) override;
    [[nodiscard]] std::optional<int64_t> revision() override;

private:
    DesktopLibraryReader& mReader;
};

} // namespace vorrata
