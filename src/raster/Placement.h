#pragma once

#include <utility>

namespace vorrata {

/**
 * Where a turned picture lies on a cover: picture point (i, j) is at device point
 * origin + k * (i cos a - j sin a, i sin a + j cos a), as a painter places a picture drawn
 * turned by a. The cover is walked a row at a time, each pixel centre mapped back into the
 * picture, so only the rows and spans the picture reaches are visited. Pure; any thread.
 */
struct Placement {
    double originX = 0;
    double originY = 0;
    double cosA = 1;
    double sinA = 0;
    double k = 1;

    /**
     * A square picture of `pixels` device pixels standing for `points` points, with `margin`
     * pixels around it (its shadows), its centre at (centerX, centerY) points and turned
     * `degrees` clockwise, on a cover drawn at `scale` device pixels per point.
     */
    [[nodiscard]] static Placement turned(double centerX, double centerY, double degrees,
                                          double points, int pixels, int margin, double scale);

    /** Along a cover row, the picture point moves by (cos a, -sin a) / k a pixel. */
    [[nodiscard]] double stepI() const noexcept { return cosA / k; }
    [[nodiscard]] double stepJ() const noexcept { return -sinA / k; }

    /** The picture point of the centre of the first pixel of cover row `y`. */
    [[nodiscard]] std::pair<double, double> rowStart(int y) const noexcept;

    /**
     * The cover rows [first, end) the picture's rectangle [lowI, highI) x [lowJ, highJ)
     * reaches, within [0, coverHeight).
     */
    [[nodiscard]] std::pair<int, int> rows(double lowI, double highI, double lowJ, double highJ,
                                           int coverHeight) const noexcept;

    /**
     * The pixels [first, end) of a cover row starting at picture point `start` whose centres
     * lie in the picture's rectangle [lowI, highI) x [lowJ, highJ), within [0, coverWidth);
     * first == end when none do.
     */
    [[nodiscard]] std::pair<int, int> span(std::pair<double, double> start, double lowI,
                                           double highI, double lowJ, double highJ,
                                           int coverWidth) const noexcept;
};

} // namespace vorrata
