#pragma once

#include "ui/kit/MenuMetrics.h"

#include <span>
#include <vector>

namespace vorrata {

/**
 * The keys of a context menu opened from the keyboard. One line is lit: a path of indexes from
 * the top panel down, every step but the last a submenu held open. Up and Down light the
 * previous or next line of the lit line's panel, round past the ends, passing over separators
 * and dimmed actions; Right opens the lit submenu on its first line and Left closes the
 * innermost one; Return (or Space) chooses the lit action, or opens the lit submenu; Escape
 * closes the menu. Pure; any thread.
 */
namespace MenuKeys {

enum class Key { Up, Down, Left, Right, Choose, Close };

/** One line of a menu as the keys see it. */
struct Line {
    MenuEntryKind kind = MenuEntryKind::Separator;
    bool enabled = true;     // false only for a dimmed action
    std::vector<Line> lines; // a submenu's
};

enum class Outcome {
    Stay,   // nothing changes (no line to go to)
    Moved,  // `path` is the new lit line
    Choose, // run the action at `path`; the menu closes
    Close,  // close the menu
};

struct Step {
    Outcome outcome = Outcome::Stay;
    std::vector<int> path;
};

/** Whether the keys may light the line at `path`: an enabled action or a submenu, reached
 *  through submenus. */
[[nodiscard]] bool lightable(std::span<const Line> menu, std::span<const int> path);

/** The line lit when the menu opens from the keys: its first lightable one; none without. */
[[nodiscard]] std::vector<int> start(std::span<const Line> menu);

/** What `key` does with the line at `path` lit; a path the keys may not light counts as none.
 *  Never throws but bad_alloc. */
[[nodiscard]] Step apply(Key key, std::span<const Line> menu, std::span<const int> path);

/** The row of the panel at `panel` (the path of submenus down to it) that `lit` lights; -1 when
 *  the lit line is in another panel. */
[[nodiscard]] int litRow(std::span<const int> panel, std::span<const int> lit) noexcept;

/** The row of the panel at `panel` whose submenu `lit` holds open; -1 for none. */
[[nodiscard]] int openRow(std::span<const int> panel, std::span<const int> lit) noexcept;

} // namespace MenuKeys
} // namespace vorrata
