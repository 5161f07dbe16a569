#pragma once

#include "ui/devices/LanServerControl.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QQuickItem;
class QQuickWindow;
class QString;

namespace vorrata {
class DevicesModel;
}

namespace vorrata::shot {

/**
 * The first item named `name` in the visual tree from `item` on: pages in a stack view hang
 * there, not always among an item's children objects.
 */
QQuickItem* findItem(QQuickItem* item, const QString& name);

/**
 * Waits (30 s at most) until the add-a-device panel shows more than its heading, unless the
 * scripted server holds it there ("starting", "waiting").
 */
void settlePairing(DevicesModel& devices, const std::string& mode);

/**
 * A LAN server in memory that holds the add-a-device panel in one state: "starting" (the start
 * never ends), "waiting" (no ticket yet), "no-ticket", "offline", "long-link" (a link too long
 * for a code) or "code". Null, with `problem` set, for another name.
 */
[[nodiscard]] std::unique_ptr<LanServerControl> makeShotServer(const std::string& mode,
                                                               std::string& problem);

/** The LAN addresses the pair links get in `mode`: none when offline. */
[[nodiscard]] std::function<std::vector<std::string>()> shotAddresses(const std::string& mode);

/**
 * On a shown device page: opens the scope picker's tab `tab` (its title or index, empty: as
 * it is), types `search` into that tab's search and, for `dialog` "remove", opens the remove
 * question. False with `problem` set otherwise.
 */
bool stageDevicePage(QQuickWindow& window, const std::string& tab, const std::string& search,
                     const std::string& dialog, std::string& problem);

} // namespace vorrata::shot
