/*
 * Decides whether a text scrolls, with which values, and whether that differs from what is running
 * now.
 */
#include "ui/kit/MarqueeCycle.h"

#include <algorithm>
#include <utility>

namespace vorrata {

bool MarqueeCycle::scrolls(double textWidth, double width) noexcept {
    // In a view 100 wide, a text of 100.5 rests and one of 101 scrolls.
    return textWidth > 0 && width > 0 && textWidth > width + 0.5;
}

std::optional<MarqueeCycle> MarqueeCycle::wanted(double width, double textWidth, std::string text,
                                                 double speed, double startPause) {
    if (!scrolls(textWidth, width)) {
        return std::nullopt;
    }
    return MarqueeCycle{width, textWidth, std::move(text), speed, startPause};
}

// A text of 400 in a view of 300 moves 500 points, which takes 10 seconds at speed 50.
double MarqueeCycle::passTime() const noexcept {
    // max() with 1 first, so a NaN speed also glides at 1 point per second.
    return distance() / std::max(1.0, speed);
}

bool marqueeNeedsRestart(const std::optional<MarqueeCycle>& running,
                         const std::optional<MarqueeCycle>& wanted) noexcept {
    // Two empty optionals are equal, so a text that rests and should go on resting needs no
    // restart.
    return running != wanted;
}

} // namespace vorrata
