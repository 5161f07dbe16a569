/*
 * Works out how the keys move the lit line of a nested menu, purely from values: a tree of lines
 * and a path of indexes go in, a new path comes out, and nothing is kept between calls. apply()
 * first tests the path with lightable(), which finds the holding panel through panelOf(). Then
 * nextLightable() searches along that panel, start() enters a submenu and dropping the last index
 * leaves one. litRow() and openRow() read a path for one panel, telling it which row to show lit
 * or open.
 */
#include "ui/kit/MenuKeys.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace vorrata::MenuKeys {

namespace {

bool lightableLine(const Line& line) noexcept {
    return line.kind == MenuEntryKind::Submenu ||
           (line.kind == MenuEntryKind::Action && line.enabled);
}

// The lines of the panel that holds the line at `path`; none when a step leaves the menu or
// passes through anything but a submenu.
std::optional<std::span<const Line>> panelOf(std::span<const Line> menu,
                                             std::span<const int> path) {
    if (path.empty()) {
        return std::nullopt;
    }
    std::span<const Line> level = menu;
    // Only the steps before the last go down, so the last index is not checked here: {2, 5} gives
    // the lines of entry 2 even when it has fewer than six.
    for (size_t depth = 0; depth + 1 < path.size(); ++depth) {
        const int index = path[depth];
        if (index < 0 || static_cast<size_t>(index) >= level.size() ||
            level[static_cast<size_t>(index)].kind != MenuEntryKind::Submenu) {
            return std::nullopt;
        }
        level = level[static_cast<size_t>(index)].lines;
    }
    return level;
}

// The first lightable line of `lines` in the direction `step` (1 or -1) from `from` (excluded),
// round past the ends; `from` itself only when nothing else is lightable.
std::optional<int> nextLightable(std::span<const Line> lines, int from, int step) {
    const int count = static_cast<int>(lines.size());
    for (int offset = 1; offset <= count; ++offset) {
        // The second remainder brings a negative one back into range: up from 0 among 4 lines, -1
        // % 4 is -1, and -1 + 4 gives 3. At offset == count the search is back at `from`. With no
        // lines the loop never runs, so nothing is divided by zero.
        const int index = ((from + step * offset) % count + count) % count;
        if (lightableLine(lines[static_cast<size_t>(index)])) {
            return index;
        }
    }
    return std::nullopt;
}

std::vector<int> with(std::span<const int> path, int last) {
    std::vector<int> longer(path.begin(), path.end());
    longer.push_back(last);
    return longer;
}

} // namespace

bool lightable(std::span<const Line> menu, std::span<const int> path) {
    // panelOf() leaves the last index unchecked, so its range is tested below.
    const auto panel = panelOf(menu, path);
    const int index = path.empty() ? -1 : path.back();
    return panel && index >= 0 && static_cast<size_t>(index) < panel->size() &&
           lightableLine((*panel)[static_cast<size_t>(index)]);
}

std::vector<int> start(std::span<const Line> menu) {
    if (menu.empty()) {
        return {};
    }
    // From the last line forwards: the search begins at the first.
    const auto first = nextLightable(menu, static_cast<int>(menu.size()) - 1, 1);
    return first ? std::vector<int>{*first} : std::vector<int>{};
}

Step apply(Key key, std::span<const Line> menu, std::span<const int> path) {
    if (key == Key::Close) {
        return {Outcome::Close, {}};
    }
    if (!lightable(menu, path)) {
        if (key == Key::Down || key == Key::Up) {
            // With no valid line lit, the search runs in the top panel, however deep the given
            // path was: Down starts at the first line, and Up, counting back from 0, at the last.
            const auto from = key == Key::Down ? static_cast<int>(menu.size()) - 1 : 0;
            const auto line = menu.empty() ? std::nullopt
                                           : nextLightable(menu, from, key == Key::Down ? 1 : -1);
            if (line) {
                return {Outcome::Moved, {*line}};
            }
        }
        return {};
    }
    // lightable() has held, so the path is not empty, the panel exists and the index is within it.
    const std::span<const Line> panel = *panelOf(menu, path);
    const int index = path.back();
    const Line& line = panel[static_cast<size_t>(index)];
    const std::span<const int> above = path.first(path.size() - 1);
    switch (key) {
    case Key::Up:
    case Key::Down: {
        const auto next = nextLightable(panel, index, key == Key::Down ? 1 : -1);
        if (!next || *next == index) {
            return {};
        }
        return {Outcome::Moved, with(above, *next)};
    }
    case Key::Left:
        if (above.empty()) {
            return {};
        }
        // The shorter path ends on the submenu's own row: {2, 0} becomes {2}, which lights row 2
        // and no longer holds it open.
        return {Outcome::Moved, std::vector<int>(above.begin(), above.end())};
    case Key::Right:
    case Key::Choose: {
        if (line.kind == MenuEntryKind::Action) {
            if (key == Key::Right) {
                return {};
            }
            return {Outcome::Choose, std::vector<int>(path.begin(), path.end())};
        }
        const std::vector<int> inside = start(line.lines);
        if (inside.empty()) {
            return {};
        }
        return {Outcome::Moved, with(path, inside.front())};
    }
    case Key::Close:
        break;
    }
    return {};
}

int litRow(std::span<const int> panel, std::span<const int> lit) noexcept {
    // For panel {2}, {2, 1} lights row 1, while {2, 1, 0} lights a line one panel deeper and gives
    // -1.
    if (lit.size() != panel.size() + 1 || !std::equal(panel.begin(), panel.end(), lit.begin())) {
        return -1;
    }
    return lit.back();
}

int openRow(std::span<const int> panel, std::span<const int> lit) noexcept {
    // A submenu is open only when the path goes on past its row: for the top panel, {2, 1} gives 2
    // but {2} gives -1. The length is tested first, so the comparison cannot read past the end of
    // `lit`.
    if (lit.size() <= panel.size() + 1 || !std::equal(panel.begin(), panel.end(), lit.begin())) {
        return -1;
    }
    return lit[panel.size()];
}

} // namespace vorrata::MenuKeys
