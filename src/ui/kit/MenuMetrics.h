#pragma once

#include "ui/kit/KitGeometry.h"

#include <cstddef>
#include <span>

namespace vorrata {

/** The three kinds of line a context menu holds. */
enum class MenuEntryKind { Action, Submenu, Separator };

/**
 * The context menu panel's measures: a 230-point-wide panel padded 6 points at top and
 * bottom, rows 28 points high, separators 9. A submenu opens level with its row, overlapping
 * the parent's right edge by 6 points. Pure; any thread.
 */
namespace MenuMetrics {

inline constexpr double panelWidth = 230;
inline constexpr double verticalPadding = 6;
inline constexpr double rowHeight = 28;
inline constexpr double separatorHeight = 9;
inline constexpr double separatorInset = 12;
inline constexpr double submenuOverlap = 6;
inline constexpr double cornerRadius = 10;
inline constexpr double rowPadding = 12;
inline constexpr double titleSize = 14;
inline constexpr double chevronSize = 10;

/** The height of one line of the kind. */
[[nodiscard]] double entryHeight(MenuEntryKind kind) noexcept;

/** The panel's height: its lines and the padding above and below them. */
[[nodiscard]] double panelHeight(std::span<const MenuEntryKind> entries) noexcept;

/**
 * Where the submenu of the entry at `index` sits, from the parent panel's top-left corner:
 * x = 224, y = 6 + the heights of the entries above it. An index past the end counts every
 * entry.
 */
[[nodiscard]] KitPoint submenuOffset(std::span<const MenuEntryKind> entries, size_t index) noexcept;

} // namespace MenuMetrics
} // namespace vorrata
