/*
 * Draws a progress bar as UTF-8 text, with the cells and the percentage both computed from the
 * same clamped fraction.
 */
#include "ui/kit/UpdateProgressBar.h"

#include <algorithm>
#include <cmath>

namespace vorrata::UpdateProgressBar {

std::string text(int width, double fraction) {
    const int cells = std::max(width, 0);
    const double f = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
    // Ten cells at 0.25 make 2.5, which rounds to 3 filled cells beside "25%".
    const int filled = static_cast<int>(std::round(cells * f));
    std::string bar;
    // A block character takes 3 bytes in UTF-8; the 6 leave room for the space, the digits and the
    // percent sign.
    bar.reserve(static_cast<size_t>(cells) * 3 + 6);
    for (int i = 0; i < cells; ++i) {
        bar += i < filled ? "\u2588" : "\u2591";
    }
    bar += ' ';
    bar += std::to_string(static_cast<int>(std::round(f * 100)));
    bar += '%';
    return bar;
}

} // namespace vorrata::UpdateProgressBar
