#pragma once

namespace vorrata {

/**
 * Whether a vertical wheel movement over a horizontal shelf scrolls the shelf sideways
 * instead of the page. Pure; any thread.
 */
namespace ShelfWheel {

/**
 * True only for a classic wheel event (`phased` false: trackpads already scroll sideways)
 * that moves mainly and really vertically, over a shelf that can scroll (maxOffset > 0.5) and
 * has room in the wheel's direction: forward (deltaY < 0) below maxOffset − 0.5, back
 * (deltaY > 0) above 0.5.
 */
[[nodiscard]] bool shouldRedirect(bool phased, double deltaY, double deltaX, double offset,
                                  double maxOffset) noexcept;

} // namespace ShelfWheel
} // namespace vorrata
