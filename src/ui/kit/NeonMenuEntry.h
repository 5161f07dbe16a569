#pragma once

#include "ui/kit/MenuMetrics.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vorrata {

/**
 * One line of a context menu: an action (title, enabled, handler), a submenu (title and its
 * entries; always enabled) or a separator. Built in C++ with a handler, or from a QML
 * object by NeonContextMenuModel. A plain value; main thread only for the handler.
 */
class NeonMenuEntry {
public:
    using Handler = std::function<void()>;

    [[nodiscard]] static NeonMenuEntry action(QString title, bool enabled, Handler handler);
    [[nodiscard]] static NeonMenuEntry submenu(QString title, std::vector<NeonMenuEntry> entries);
    [[nodiscard]] static NeonMenuEntry separator();

    [[nodiscard]] MenuEntryKind kind() const noexcept { return mKind; }
    [[nodiscard]] const QString& title() const noexcept { return mTitle; }
    /** False only for a disabled action. */
    [[nodiscard]] bool isEnabled() const noexcept { return mEnabled; }
    [[nodiscard]] const std::vector<NeonMenuEntry>& entries() const noexcept { return mEntries; }
    [[nodiscard]] const Handler& handler() const noexcept { return mHandler; }

private:
    MenuEntryKind mKind = MenuEntryKind::Separator;
    QString mTitle;
    bool mEnabled = true;
    std::vector<NeonMenuEntry> mEntries;
    Handler mHandler;
};

/** The entries' titles as tests and keys name them, a separator as "-"; submenus unopened. */
[[nodiscard]] QStringList menuTitles(const std::vector<NeonMenuEntry>& entries);

} // namespace vorrata
