#pragma once

#include <QImage>
#include <QRectF>

#include <filesystem>
#include <stdexcept>
#include <string>

/*
 * The background of a playlist's custom cover: a square cut out of a picture, written once as
 * a 1000 × 1000 JPEG under a new name. Crops are never replaced in place, so a cover that
 * names a file always finds the picture it was saved with. Any thread.
 */
namespace vorrata::CoverCropWriter {

/** The side of every written crop, in pixels. */
inline constexpr int kSide = 1000;

/** A failure of the crop itself (no picture, nothing to cut out, the encoder refused). */
class CropError : public std::runtime_error {
public:
    CropError() : std::runtime_error("crop") {}
};

/**
 * The `rect` of `source` (pixels, clipped to the picture) drawn smoothly over black into a
 * kSide square RGB picture (transparency ends black) and written as JPEG at quality 90 through
 * an atomic write to "<lower-case UUID>.jpg" in `folder`, which is created with its parents.
 * Returns the file's absolute path. Throws CropError for the crop's own failures and
 * std::filesystem_error or std::system_error for the folder's.
 */
std::string write(const QImage& source, const QRectF& rect, const std::filesystem::path& folder);

/** The crop of `source` as write() encodes it, unwritten. Throws CropError. */
[[nodiscard]] QImage render(const QImage& source, const QRectF& rect);

} // namespace vorrata::CoverCropWriter
