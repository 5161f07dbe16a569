#pragma once

#include "ui/kit/KitGeometry.h"

#include <optional>
#include <span>
#include <vector>

namespace vorrata {

/**
 * Lines items up like words in a paragraph: left to right at their own size, a new line when
 * the next item would pass the width (the first item of a line is always placed, so an item
 * wider than the width gets a line of its own and sticks out), items top-aligned on a line.
 * Items are never shrunk. Pure; any thread.
 */
namespace FlowLayout {

/**
 * The size the items take within `proposedWidth` (nullopt: any width, one line): the widest
 * line clamped to a finite proposed width and to at least 0, and the lines' total height.
 * No items measure (0, 0).
 */
[[nodiscard]] KitSize measure(std::span<const KitSize> items, std::optional<double> proposedWidth,
                              double spacing, double lineSpacing);

/** The top-left corner of each item placed within bounds at `origin`, `width` wide. */
[[nodiscard]] std::vector<KitPoint> place(std::span<const KitSize> items, KitPoint origin,
                                          double width, double spacing, double lineSpacing);

} // namespace FlowLayout
} // namespace vorrata
