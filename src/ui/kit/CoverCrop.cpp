#include "ui/kit/CoverCrop.h"

#include <algorithm>
#include <cmath>

namespace vorrata::CoverCrop {
namespace {

double axis(double length, double crop, double offset, double scale) noexcept {
    if (!(length - crop > 0)) {
        return 0;
    }
    const double x = length / 2 - offset / scale - crop / 2;
    return std::clamp(x, 0.0, length - crop);
}

} // namespace

PixelRect cropRect(double width, double height, double side, double zoom, double offsetX,
                   double offsetY) noexcept {
    const double shorter = std::min(width, height);
    const double fit = shorter >= 1 ? side / shorter : side;
    // NaN and infinite inputs lie outside what the editor produces; they fall back to the
    // neutral value rather than poisoning the rectangle.
    const double z = std::isfinite(zoom) && zoom >= 1 ? zoom : 1;
    const double dx = std::isfinite(offsetX) ? offsetX : 0;
    const double dy = std::isfinite(offsetY) ? offsetY : 0;
    const double scale = z * fit;
    const double crop = side / scale;
    return {axis(width, crop, dx, scale), axis(height, crop, dy, scale), crop, crop};
}

} // namespace vorrata::CoverCrop
