#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vorrata {

class DeviceKeyReader;
struct ManifestArtistRow;

/** The small file look-ups of the media routes, manifest and catalog. Any thread. */
namespace ServedFiles {

/** "image/png", "image/webp", "image/gif", "image/heic" by extension (any case), else "image/jpeg".
 */
[[nodiscard]] std::string_view imageContentType(const std::filesystem::path& file);

/** The file's size in bytes; absent when it cannot be read. */
[[nodiscard]] std::optional<int64_t> fileSize(const std::filesystem::path& file);

/** The names directly inside `folder`; empty when it cannot be listed. */
[[nodiscard]] std::set<std::string> fileNames(const std::filesystem::path& folder);

/**
 * The artist's image: its stored artUri when something is there, else "<id>.jpg", ".jpeg",
 * ".png" or ".webp" in `folder`, looked up in `names` when given (no disk access) or on disk.
 * An id that holds "/" or NUL, or is "", "." or "..", never names a file in the folder: the
 * request's text must not choose a path.
 */
[[nodiscard]] std::optional<std::filesystem::path>
resolveArtFile(const ManifestArtistRow& artist, const std::filesystem::path& folder,
               const std::set<std::string>* names = nullptr);

/**
 * Whether the device may choose what it syncs: true unless its key row says otherwise (no row,
 * or a failed read, reads as true). Blocks on the reader.
 */
[[nodiscard]] bool canChooseSync(const std::string& deviceId, DeviceKeyReader& reader);

} // namespace ServedFiles
} // namespace vorrata
