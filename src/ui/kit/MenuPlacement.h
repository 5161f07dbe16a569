#pragma once

#include "ui/kit/KitGeometry.h"

namespace vorrata {

/**
 * Where the context menu's panel sits: its top-left corner at the anchor, moved left and up
 * just as far as keeps the whole panel inside the container, and never past the left or top
 * edge (a panel taller than the window sits at the top and runs off the bottom). A coordinate
 * that is not finite counts as 0. Pure; any thread.
 */
namespace MenuPlacement {

[[nodiscard]] KitPoint panelOrigin(KitPoint anchor, KitSize panel, KitSize container) noexcept;

/** Where a submenu's panel went: its corner from the parent panel's corner, and its side. */
struct SubmenuPlace {
    KitPoint offset;
    bool opensLeft = false;
    friend bool operator==(const SubmenuPlace&, const SubmenuPlace&) = default;
};

/**
 * Where the submenu of a row goes so that it lies inside the container. `parent` is the parent
 * panel's corner in the container, `row` the offset MenuMetrics::submenuOffset gives (level
 * with the row, overlapping the parent's right edge). The submenu opens on the side its parent
 * opened to (`preferLeft`), else on the other side when only that one has room; mirrored to
 * the left it overlaps the parent's left edge as much. A submenu beside its row that would run
 * past the bottom moves up until it ends on the bottom edge, never above the top. Where neither
 * side has room it takes the roomier one and moves in until its far edge meets the container's,
 * and never lies over its own row (MenuMetrics::rowHeight high), where the pointer that opened
 * it is: it hangs just below the row where it fits there, else just above it where it fits
 * there, else on the roomier of the two, running past that edge. A coordinate that is not
 * finite counts as 0. Pure; any thread.
 */
[[nodiscard]] SubmenuPlace submenuPlace(KitPoint parent, double parentWidth, KitPoint row,
                                        KitSize submenu, KitSize container,
                                        bool preferLeft) noexcept;

} // namespace MenuPlacement
} // namespace vorrata
