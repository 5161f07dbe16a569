#include "ui/kit/MenuPlacement.h"

#include "ui/kit/MenuMetrics.h"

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

SubmenuPlace submenuPlace(KitPoint parent, double parentWidth, KitPoint row, KitSize submenu,
                          KitSize container, bool preferLeft) noexcept {
    const double parentX = finite(parent.x);
    const double parentY = finite(parent.y);
    const double width = std::max(0.0, finite(submenu.width));
    const double height = std::max(0.0, finite(submenu.height));
    const double containerWidth = finite(container.width);
    const double containerHeight = finite(container.height);
    // The overlap with the parent is the same on either side.
    const double overlap = finite(parentWidth) - finite(row.x);
    const double rightX = parentX + finite(row.x);
    const double leftX = parentX + overlap - width;
    const bool rightFits = rightX + width <= containerWidth;
    const bool leftFits = leftX >= 0;

    bool left = preferLeft;
    bool beside = true;
    if (left ? !leftFits : !rightFits) {
        if (left ? rightFits : leftFits) {
            left = !left;
        } else {
            // Neither side has room: the roomier side, moved in, covers the less of its parent.
            const double roomLeft = parentX + overlap;
            const double roomRight = containerWidth - rightX;
            if (roomLeft != roomRight) {
                left = roomLeft > roomRight;
            }
            beside = false;
        }
    }
    double x = left ? leftX : rightX;
    x = std::max(0.0, std::min(x, containerWidth - width));
    const double rowTop = parentY + finite(row.y);
    double y = rowTop;
    if (beside) {
        y = std::max(0.0, std::min(y, containerHeight - height));
    } else {
        // Moved in, it would lie over its own row, under the pointer that opened it, and the
        // click meant for the row would choose its first entry: it goes below the row, or
        // above it, over the parent's other rows, and never over the row itself.
        const double rowBottom = rowTop + MenuMetrics::rowHeight;
        const double roomBelow = containerHeight - rowBottom;
        const double roomAbove = rowTop;
        const bool below = height <= roomBelow || (height > roomAbove && roomBelow >= roomAbove);
        y = below ? rowBottom : rowTop - height;
    }
    return {{x - parentX, y - parentY}, left};
}

} // namespace vorrata::MenuPlacement
