#pragma once

#include <string>

namespace vorrata {

/** The update console's text progress bar. Pure; any thread. */
namespace UpdateProgressBar {

/**
 * `width` cells of "█" (filled) and "░" (left), then a space and the percentage, e.g.
 * "█████░░░░░ 50%". The fraction is clamped to 0…1 and both roundings go half away from zero.
 * A negative width draws no cells; a fraction that is not a number counts as 0.
 */
[[nodiscard]] std::string text(int width, double fraction);

} // namespace UpdateProgressBar
} // namespace vorrata
