/*
 * Shrinks a picture to 64 samples, turns each into a luminance from 0 to 1, then tests the mean
 * and the largest deviation from it. Plain white gives mean 1 and spread 0, so it counts as blank.
 * One black sample among 63 white ones gives mean 0.984 and spread 0.984, so it does not.
 */
#include "lib/image/ArtworkHeuristics.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>

namespace vorrata::ArtworkHeuristics {

bool isNearlyBlank(const QImage& image) noexcept {
    if (image.isNull()) {
        return false;
    }
    constexpr int kSide = 8;
    // Area-averaged down to 8 x 8, so a detail the size of one sample cell always shows;
    // premultiplied, so transparency reads as black.
    const QImage samples =
        image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
            .scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // A failed conversion or scaling yields a null image; answering false keeps the picture shown.
    if (samples.isNull() || samples.width() != kSide || samples.height() != kSide) {
        return false;
    }
    std::array<double, kSide * kSide> luminance{};
    double sum = 0;
    for (int y = 0; y < kSide; ++y) {
        const uchar* line = samples.constScanLine(y);
        for (int x = 0; x < kSide; ++x) {
            // RGBA8888 fixes the byte order as red, green, blue, alpha on any machine, so these
            // indices are portable.
            const uchar* rgba = line + 4 * x;
            const double value =
                rgba[0] / 255.0 * 0.299 + rgba[1] / 255.0 * 0.587 + rgba[2] / 255.0 * 0.114;
            luminance[static_cast<size_t>(y * kSide + x)] = value;
            sum += value;
        }
    }
    const double mean = sum / luminance.size();
    double spread = 0;
    for (const double value : luminance) {
        spread = std::max(spread, std::abs(value - mean));
    }
    return mean > 0.72 && spread < 0.18;
}

} // namespace vorrata::ArtworkHeuristics
