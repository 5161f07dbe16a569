#pragma once

#include <string_view>

namespace vorrata::SongColumns {

/*
 * The songs columns the two song listings read: the library lists' tracks (LibraryRows) and
 * the phones' manifest (ManifestRows). Each decodes them by name in its own way; the lists
 * name them instead of taking every column, so that a library full of lyrics and other long
 * texts does not make every listing read them.
 */

/** The columns both listings read. */
inline constexpr std::string_view kListed[] = {
    "id",          "title",       "artistName", "albumName",  "albumId",  "artistId",
    "albumArtist", "trackNumber", "discNumber", "durationMs", "filePath", "fileSize",
    "mimeType",    "bitrate",     "year",       "isFavorite",
};

/** The columns only a track of the library lists reads. */
inline constexpr std::string_view kTrackOnly[] = {"albumArtPath"};

/** The base-table columns only a manifest song reads. */
inline constexpr std::string_view kManifestOnly[] = {"lastModified", "sampleRate", "genre",
                                                     "composer"};

} // namespace vorrata::SongColumns
