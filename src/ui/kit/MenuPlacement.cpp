#include "ui/kit/MenuPlacement.h"

#include <algorithm>
#include <cmath>

namespace vorrata::MenuPlacement {
namespace {

double finite(double value) noexcept {
    return std::isfinite(value) ? value : 0;
}

double place(double anchor, double panel, double container) noexcept {
    const double limit = std::max(0.0, finite(container) - finite(panel));
    return std::min(limit, std::max(0.0, finite(anchor)));
}

} // namespace

KitPoint panelOrigin(KitPoint anchor, KitSize panel, KitSize container) noexcept {
    return {place(anchor.x, panel.width, container.width),
            place(anchor.y, panel.height, container.height)};
}

} // namespace vorrata::MenuPlacement
