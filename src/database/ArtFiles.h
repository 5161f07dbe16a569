#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorrata {

/**
 * Album art and artist pictures on disk: image files in the art and artist-images folders,
 * named from the album or artist id. Ids become file names only in their hexadecimal form,
 * inside the folder given, and a name that resolves (links included) outside the folder is
 * refused. The database rows that point at the files are the writer's.
 */
namespace ArtFiles {

/**
 * Writes a cover file "<album id>.<sniffed extension>" into `folder` (created with its
 * parents) atomically, and returns its path. Removes nothing. Throws std::invalid_argument for
 * an id that is not hexadecimal or a name that leaves the folder, std::system_error /
 * filesystem_error when the file cannot be written.
 */
std::filesystem::path writeArtFile(const std::string& albumId, std::string_view imageData,
                                   const std::filesystem::path& folder);

/** Removes the album's cover files of the extensions other than `cover`'s. Never throws. */
void removeOtherCoverFiles(const std::filesystem::path& cover, const std::string& albumId);

/**
 * The path a new artist picture takes: "<id>-<millis>.<sniffed extension>" in `folder`
 * (created with its parents). Throws as writeArtFile; writes nothing.
 */
std::filesystem::path newArtistImagePath(const std::string& artistId, std::string_view imageData,
                                         const std::filesystem::path& folder, int64_t millis);

/**
 * Removes the artist's pictures in the folder of `picture` other than `picture` itself. Never
 * throws: a folder that cannot be listed only leaves older pictures behind.
 */
void removeOlderArtistFiles(const std::filesystem::path& picture, const std::string& artistId);

/** Removes one file, ignoring every error. */
void removeQuietly(const std::filesystem::path& path) noexcept;

/**
 * Whether a file name is one of the artist's pictures: "<id>.<ext>" or "<id>-...<ext>" for
 * ext jpg, jpeg, png or webp (exact case). Never throws.
 */
[[nodiscard]] bool isArtistImageFile(std::string_view name, std::string_view artistId) noexcept;

} // namespace ArtFiles
} // namespace vorrata
