#pragma once

#include <QImage>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/*
 * The one way image files are decoded. Pictures reach the library from outside (tag
 * pictures, online art, covers sent by phones), so only five formats are read, each known
 * by its first bytes whatever the file is called, and a picture whose pixels would not fit
 * the allocation limit is refused before any pixel is decoded. Any thread.
 */
namespace vorrata::ImageDecode {

enum class Format { Jpeg, Png, WebP, Gif, Bmp };

/** Decoded pixels beyond this many bytes (4 per pixel, at the declared size) are refused. */
inline constexpr int64_t kAllocationLimit = 128 * 1024 * 1024;

/**
 * The allowed format the bytes begin with, judged by signature only; nullopt for anything
 * else (SVG, TIFF, ICO, text ...). Needs at most the first 12 bytes. Never throws.
 */
[[nodiscard]] std::optional<Format> sniff(std::string_view head) noexcept;

/**
 * The picture in `bytes`, turned upright by its EXIF orientation and, when its longer side
 * exceeds `pixels`, scaled so the longer side is `pixels` (aspect ratio kept, never
 * enlarged), as Format_ARGB32_Premultiplied. A null image when the format is not allowed,
 * the declared size is empty or over kAllocationLimit, the data is cut off (a JPEG without
 * its end marker, a GIF whose first picture ends early, a BMP short of its rows) or damaged
 * past decoding, or `pixels` is below 1. Never throws.
 */
[[nodiscard]] QImage fromBytes(std::string_view bytes, int pixels) noexcept;

/**
 * As fromBytes, for the file at `path`. Only an absolute path naming a regular file (after
 * symbolic links) is opened; an empty or relative path, a directory, FIFO, socket or device
 * gives a null image without being opened, so no read can block. A file larger than
 * kAllocationLimit is refused unread. Never throws.
 */
[[nodiscard]] QImage fromFile(const std::string& path, int pixels) noexcept;

} // namespace vorrata::ImageDecode
