/*
 * Adds up line heights by kind, for a whole panel or for the part above a submenu's row.
 */
#include "ui/kit/MenuMetrics.h"

#include <algorithm>

namespace vorrata::MenuMetrics {

double entryHeight(MenuEntryKind kind) noexcept {
    return kind == MenuEntryKind::Separator ? separatorHeight : rowHeight;
}

double panelHeight(std::span<const MenuEntryKind> entries) noexcept {
    double height = 2 * verticalPadding;
    for (MenuEntryKind kind : entries) {
        height += entryHeight(kind);
    }
    return height;
}

KitPoint submenuOffset(std::span<const MenuEntryKind> entries, size_t index) noexcept {
    double y = verticalPadding;
    // The index is cut to the size because first() must not be asked for more entries than there
    // are.
    for (MenuEntryKind kind : entries.first(std::min(index, entries.size()))) {
        y += entryHeight(kind);
    }
    return {panelWidth - submenuOverlap, y};
}

} // namespace vorrata::MenuMetrics
