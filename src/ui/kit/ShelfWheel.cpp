/*
 * Decides from one event's deltas and the shelf's scroll position alone, keeping no state between
 * events.
 */
#include "ui/kit/ShelfWheel.h"

#include <cmath>

namespace vorrata::ShelfWheel {

bool shouldRedirect(bool phased, double deltaY, double deltaX, double offset,
                    double maxOffset) noexcept {
    // The negated comparisons also turn away NaN, which fails any greater-than test.
    if (phased || deltaY == 0 || !(std::fabs(deltaY) > std::fabs(deltaX)) || !(maxOffset > 0.5)) {
        return false;
    }
    if (deltaY < 0) {
        return offset < maxOffset - 0.5;
    }
    return offset > 0.5;
}

} // namespace vorrata::ShelfWheel
