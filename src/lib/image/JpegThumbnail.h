#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/**
 * Makes a small JPEG of an image file's bytes, decoded through ImageDecode::fromBytes (JPEG,
 * PNG, WebP, GIF or BMP by content, within its allocation limit; an embedded preview is
 * never used): turned upright by its EXIF orientation, scaled so that neither side exceeds
 * `maxPixelSize` with its aspect ratio kept (a smaller image keeps its size), transparency
 * laid on white, and encoded at `quality` (0 to 1). Returns nullopt when the decode gate
 * refuses the bytes or encoding fails.
 * Never throws. Any thread.
 */
[[nodiscard]] std::optional<std::string> makeJpegThumbnail(std::string_view imageBytes,
                                                           int maxPixelSize, double quality);

} // namespace vorrata
