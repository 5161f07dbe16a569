#pragma once

#include "media/MetadataItem.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorrata {

class TagReadFile;

/**
 * The tag items of an MP3 (ID3v2), MP4/M4A (ilst), FLAC (Vorbis comments and PICTURE
 * blocks) or WAV (ID3v2 chunk, RIFF INFO) file, in file order, read through the bytes of the
 * opened `file`; of ID3v2 frames and Vorbis comments only those MetadataLookup::tagFields
 * reads. Nothing when the file's extension names none of these formats, so the caller
 * falls back to the container's tags. Throws AudioMetadataError when the file has such an
 * extension but cannot be parsed, or (MP4) nests its atoms deeper than MP4Nesting::kMaxDepth.
 * Any thread.
 */
[[nodiscard]] std::optional<MetadataItems> readFileTagItems(const TagReadFile& file);

/**
 * Items for the generic tags a container reader reports ("title", "album_artist", "track",
 * ...), mapped onto the identifiers the tag rules look for. Any thread.
 */
[[nodiscard]] MetadataItems
containerTagItems(const std::vector<std::pair<std::string, std::string>>& tags);

} // namespace vorrata
