/*
 * Builds menu lines through three factories that start from a default entry, an enabled separator
 * with no title, entries or handler, and set only what their kind needs, and lists the titles of
 * such lines.
 */
#include "ui/kit/NeonMenuEntry.h"

#include <utility>

namespace vorrata {

NeonMenuEntry NeonMenuEntry::action(QString title, bool enabled, Handler handler) {
    NeonMenuEntry entry;
    entry.mKind = MenuEntryKind::Action;
    entry.mTitle = std::move(title);
    entry.mEnabled = enabled;
    entry.mHandler = std::move(handler);
    return entry;
}

NeonMenuEntry NeonMenuEntry::submenu(QString title, std::vector<NeonMenuEntry> entries) {
    NeonMenuEntry entry;
    entry.mKind = MenuEntryKind::Submenu;
    entry.mTitle = std::move(title);
    entry.mEntries = std::move(entries);
    return entry;
}

NeonMenuEntry NeonMenuEntry::separator() {
    return {};
}

QStringList menuTitles(const std::vector<NeonMenuEntry>& entries) {
    QStringList titles;
    for (const NeonMenuEntry& entry : entries) {
        // An action titled "-" would look the same as a separator in this list.
        titles.append(entry.kind() == MenuEntryKind::Separator ? QStringLiteral("-")
                                                               : entry.title());
    }
    return titles;
}

} // namespace vorrata
