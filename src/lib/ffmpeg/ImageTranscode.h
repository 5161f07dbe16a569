#pragma once

#include <string>
#include <string_view>

namespace vorrata {

/**
 * Decodes the first picture of `imageBytes` (any still-image format FFmpeg reads: PNG, WebP,
 * GIF, BMP, TIFF, ...) and encodes it as a baseline JPEG of the same size.
 * Throws FfmpegError when the bytes are no readable image. Any thread.
 */
[[nodiscard]] std::string encodeImageAsJpeg(std::string_view imageBytes);

} // namespace vorrata
