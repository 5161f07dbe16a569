/*
 * Both functions test for a finite number before clamping, because std::clamp would let NaN
 * through.
 */
#include "ui/kit/SliderFraction.h"

#include <algorithm>
#include <cmath>

namespace vorrata::SliderFraction {

double shown(double value) noexcept {
    if (!std::isfinite(value)) {
        return 0;
    }
    return std::clamp(value, 0.0, 1.0);
}

double atPointer(double x, double width) noexcept {
    const double fraction = x / width;
    // A zero width gives an infinity, or NaN when x is zero too.
    if (!std::isfinite(fraction)) {
        return 0;
    }
    return std::clamp(fraction, 0.0, 1.0);
}

} // namespace vorrata::SliderFraction
