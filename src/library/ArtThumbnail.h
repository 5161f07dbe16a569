#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

/*
 * Small JPEG album art that travels as Base64 inside edits and the thumbnail cache.
 * decode() is the gate that keeps oversized or foreign data out of both. Pure apart from
 * base64FromFile's read; any thread.
 */
namespace vorrata::ArtThumbnail {

inline constexpr int kMaxPixelSize = 160;
inline constexpr double kJpegQuality = 0.7;
inline constexpr size_t kMaxBytes = 65536;

/**
 * A JPEG of the image in `imageBytes`, upright, with neither side above `pixelSize`,
 * encoded at `quality`; nullopt when the bytes are not a readable image or encoding fails.
 */
[[nodiscard]] std::optional<std::string> make(std::string_view imageBytes, int pixelSize,
                                              double quality);

/**
 * Base64 of the standard thumbnail (kMaxPixelSize, kJpegQuality) of the image file at
 * `path`; nullopt when the file cannot be read or make() fails.
 */
[[nodiscard]] std::optional<std::string> base64FromFile(const std::filesystem::path& path);

/**
 * The JPEG bytes of a Base64 thumbnail, or nullopt unless the text is strict standard
 * Base64 (no spaces or line breaks) of 1 to kMaxBytes bytes that begin with the JPEG
 * start-of-image marker FF D8. The bytes are not decoded as an image.
 */
[[nodiscard]] std::optional<std::string> decode(std::string_view text);

} // namespace vorrata::ArtThumbnail
