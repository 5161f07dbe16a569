#pragma once

#include "database/DeviceRecord.h"
#include "database/ManifestRows.h"
#include "database/SyncSelection.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class JsonWriter;

/** Everything one manifest is built from; the lists in the reader's order. */
struct ManifestInputs {
    std::vector<ManifestSongRow> songs;
    std::vector<ManifestArtistRow> artists;
    std::vector<ManifestAlbumRow> albums;
    std::vector<ManifestPlaylistRow> playlists;
    std::vector<SyncConfigRow> syncRows;
    ConversionConfig conversion;
    std::string hostName;
    int64_t timestamp = 0;
    bool offDevice = false;
    /** Written only with offDevice. */
    std::optional<int64_t> relaySeq;
    std::optional<SyncSelection> syncSelection;
    std::optional<bool> canChooseSync;
};

/** The file-system questions of one build. Asked from two threads at once. */
struct ManifestLookups {
    /** The artist's image file, or absent. */
    std::function<std::optional<std::filesystem::path>(const ManifestArtistRow&)> artistImage;
    /** The newest art file of an album id, or absent. */
    std::function<std::optional<std::filesystem::path>(const std::string&)> albumArt;
    /** Whether a stored playlist image path names something that exists. */
    std::function<bool(const std::optional<std::string>&)> exists;
    /** Whether the song is lossless, and so sent converted to a device that converts. */
    std::function<bool(const ManifestSongRow&)> isLossless;
    /** The size of the song's cached AAC copy, or absent. */
    std::function<std::optional<int64_t>(const std::string&)> convertedSize;
    /** A file's modification time in milliseconds since 1970; 0 when unreadable. */
    std::function<int64_t(const std::filesystem::path&)> mtimeMillis;
};

/**
 * The manifest a paired phone syncs by: the songs its sync rows select (every song for a whole
 * library), their artists and albums, the playlists it lists and, with offDevice, the songs
 * those playlists need beyond its own. Lists keep the reader's order. Non-finite loudness
 * values are left out (an album's two values together) and counted in `droppedLoudness`.
 * Pure but for the lookups; any thread. Writes the songs on two threads.
 */
namespace ManifestBuilder {

[[nodiscard]] std::string build(const ManifestInputs& inputs, const ManifestLookups& lookups,
                                int* droppedLoudness = nullptr);

/** The stored file name a phone keeps the song under: "x.flac" becomes "x.m4a" converted. */
[[nodiscard]] std::string fileName(const std::string& filePath, bool converted);

/** {"wholeLibrary": …, "targets": [{"kind": …, "id": …}, …]} */
void writeSelection(JsonWriter& json, const SyncSelection& selection);

} // namespace ManifestBuilder
} // namespace vorrata
