#pragma once

#include "media/MetadataItem.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorrata {

/**
 * Throws AudioMetadataError unless `path` is a regular file (symbolic links followed),
 * checked without waiting: a FIFO named like a song would block every later open for ever.
 * Any thread.
 */
void checkRegularFile(const std::filesystem::path& path);

/**
 * The tag items of an MP3 (ID3v2), MP4/M4A (ilst), FLAC (Vorbis comments and PICTURE
 * blocks) or WAV (ID3v2 chunk, RIFF INFO) file, in file order. Nothing when the file's
 * extension names none of these formats, so the caller falls back to the container's tags.
 * The file is opened read-only. Throws AudioMetadataError when the file has such an
 * extension but is no regular file, cannot be parsed, or (MP4) nests its atoms deeper than
 * MP4Nesting::kMaxDepth.
 * Any thread.
 */
[[nodiscard]] std::optional<MetadataItems> readFileTagItems(const std::filesystem::path& path);

/**
 * Items for the generic tags a container reader reports ("title", "album_artist", "track",
 * ...), mapped onto the identifiers the tag rules look for. Any thread.
 */
[[nodiscard]] MetadataItems
containerTagItems(const std::vector<std::pair<std::string, std::string>>& tags);

} // namespace vorrata
