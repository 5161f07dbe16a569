#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/**
 * Picture bytes made fit to store as a cover or artist picture: JPEG and PNG that decode come
 * back byte for byte, WebP that decodes comes back as PNG, and anything else (other formats,
 * SVG, bytes that do not decode, images too large to decode within the allocation limit)
 * gives nothing. Only these three formats are ever handed to an image decoder, since the
 * bytes often come from the network. Never throws. Any thread.
 */
[[nodiscard]] std::optional<std::string> normalizedImageData(std::string_view bytes);

} // namespace vorrata
