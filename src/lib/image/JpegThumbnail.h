#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/**
 * Makes a small JPEG of an image file's bytes (any format the image plugins read: JPEG,
 * PNG, WebP, ...). The full image is decoded (an embedded preview is never used), turned
 * upright by its EXIF orientation, scaled so that neither side exceeds `maxPixelSize`
 * with its aspect ratio kept (a smaller image keeps its size), and encoded at `quality`
 * (0 to 1). Returns nullopt when the bytes are not a readable image or encoding fails.
 * Never throws. Any thread.
 */
[[nodiscard]] std::optional<std::string> makeJpegThumbnail(std::string_view imageBytes,
                                                           int maxPixelSize, double quality);

} // namespace vorrata
