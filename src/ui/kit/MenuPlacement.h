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

} // namespace MenuPlacement
} // namespace vorrata
