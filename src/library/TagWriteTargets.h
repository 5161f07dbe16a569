#pragma once

#include <filesystem>

namespace vorrata {

/**
 * Which files the tag writers may rewrite. Kept with the library values, below both the
 * database (which flags songs for a tag write) and the tag writers themselves.
 */
namespace TagWriteTargets {

/** Whether the lower-cased extension is "mp3", "m4a" or "flac". Never throws but bad_alloc. */
[[nodiscard]] bool hasWritableFormat(const std::filesystem::path& path);

} // namespace TagWriteTargets

/** Whether a file lies in the system music app's own media folder, which is never written. */
namespace ManagedMusicLibrary {

/**
 * True when a component of `path` is exactly "Media.localized" or "iTunes Media" (case
 * matters). Never throws but bad_alloc. Any thread.
 */
[[nodiscard]] bool contains(const std::filesystem::path& path);

} // namespace ManagedMusicLibrary

} // namespace vorrata
