/*
 * Maps between a turned square picture and the cover it lies on. The turn is fixed once as an
 * origin, a sine and cosine, and a scale; cover rows then come from the forward mapping. Within a
 * row, the inverse mapping gives a start point, and span clips the straight walk from it against
 * the picture's bounds.
 */
#include "raster/Placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorrata {

Placement Placement::turned(double centerX, double centerY, double degrees, double points,
                            int pixels, int margin, double scale) {
    const double pointsPerPixel = points / pixels;
    const double radians = degrees * M_PI / 180;
    Placement place;
    place.cosA = std::cos(radians);
    place.sinA = std::sin(radians);
    place.k = pointsPerPixel * scale;
    // The margin widens the square evenly, so the centre stays put. With 100 points, 200 pixels
    // and a margin of 20, the corner is -50 - 20 * 0.5 = -60 points on both axes before turning.
    const double corner = -points / 2 - margin * pointsPerPixel;
    place.originX = scale * (centerX + corner * place.cosA - corner * place.sinA);
    place.originY = scale * (centerY + corner * place.sinA + corner * place.cosA);
    return place;
}

std::pair<double, double> Placement::rowStart(int y) const noexcept {
    const double dx = 0.5 - originX;
    const double dy = y + 0.5 - originY;
    return {(cosA * dx + sinA * dy) / k, (-sinA * dx + cosA * dy) / k};
}

std::pair<int, int> Placement::rows(double lowI, double highI, double lowJ, double highJ,
                                    int coverHeight) const noexcept {
    double top = std::numeric_limits<double>::infinity();
    double bottom = -top;
    // Height is linear in i and j, so its extremes lie at corners.
    for (const auto& [i, j] :
         {std::pair{lowI, lowJ}, {highI, lowJ}, {lowI, highJ}, {highI, highJ}}) {
        const double y = originY + k * (i * sinA + j * cosA);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    return {std::max(0, static_cast<int>(std::floor(top))),
            std::min(coverHeight, static_cast<int>(std::ceil(bottom)) + 1)};
}

std::pair<int, int> Placement::span(std::pair<double, double> start, double lowI, double highI,
                                    double lowJ, double highJ, int coverWidth) const noexcept {
    double low = 0;
    double high = coverWidth;
    const auto within = [&](double from, double step, double least, double most) {
        if (step > 0) {
            low = std::max(low, (least - from) / step);
            high = std::min(high, (most - from) / step);
        } else if (step < 0) {
            // Walking backwards, the row enters through the upper bound and leaves through the
            // lower, so the two swap.
            low = std::max(low, (most - from) / step);
            high = std::min(high, (least - from) / step);
        } else if (from < least || from >= most) {
            high = low;
        }
    };
    within(start.first, stepI(), lowI, highI);
    within(start.second, stepJ(), lowJ, highJ);
    // Rounding both up keeps the end exclusive: 2.3 to 7.0 gives pixels 3 to 6.
    const int first = std::max(0, static_cast<int>(std::ceil(low)));
    const int end = std::min(coverWidth, static_cast<int>(std::ceil(high)));
    return {first, std::max(first, end)};
}

} // namespace vorrata
