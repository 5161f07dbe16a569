#pragma once

#include <filesystem>

namespace vorrata {

/**
 * Where the library's files live: the data folder ~/.vorrata with the database and the image
 * folders. Each location is computed anew from the user's home folder on every call; nothing
 * here creates a folder, so each writer of a file creates its folder first.
 * Any thread.
 */
namespace LibraryPaths {

/** ~/.vorrata: the data folder itself. Throws std::runtime_error when no home folder is known. */
[[nodiscard]] std::filesystem::path dataDirectory();

/** ~/.vorrata/art: album art files. Throws std::runtime_error when no home folder is known. */
[[nodiscard]] std::filesystem::path artDirectory();

/** ~/.vorrata/vorrata.db: the library database. Throws as artDirectory(). */
[[nodiscard]] std::filesystem::path databaseFile();

/** ~/.vorrata/artist-images: artist pictures. Throws as artDirectory(). */
[[nodiscard]] std::filesystem::path artistImagesDirectory();

/** ~/.vorrata/converted: AAC copies of lossless songs for phones. Throws as artDirectory(). */
[[nodiscard]] std::filesystem::path convertedDirectory();

/** ~/.vorrata/cover-crops: cropped playlist cover images. Throws as artDirectory(). */
[[nodiscard]] std::filesystem::path coverCropsDirectory();

} // namespace LibraryPaths
} // namespace vorrata
