#pragma once

#include <string_view>

namespace vorrata {

/** The largest width or height a downloaded picture may have. */
inline constexpr int kMaxDownloadedImageSide = 8192;

/**
 * Whether bytes fetched from an online catalogue may be kept as a picture file, unchanged: they
 * begin with a JPEG (FF D8 FF), PNG or RIFF....WEBP signature, the stream is complete (JPEG end
 * marker, PNG end chunk, RIFF length), the header announces at most kMaxDownloadedImageSide
 * pixels a side, and the whole image decodes. The size is read before any pixel is allocated,
 * so a header claiming a huge image costs nothing. Never throws. Any thread.
 */
[[nodiscard]] bool isStorableDownloadedImage(std::string_view bytes) noexcept;

} // namespace vorrata
