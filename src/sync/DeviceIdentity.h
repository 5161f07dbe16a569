#pragma once

#include <QString>

#include <functional>
#include <string>

class QSettings;

namespace vorrata {

/**
 * This computer as a sync device: an id made once and kept in the settings, the name shown to
 * the account's other devices, and the platform word. A plain value; any thread.
 */
struct DeviceIdentity {
    std::string id;
    std::string name;
    /** Always "macos": peers may key on the word. */
    std::string platform = "macos";

    bool operator==(const DeviceIdentity&) const = default;

    /**
     * Reads the id and name stored in `settings` ("vorrata.sync.deviceId",
     * "vorrata.sync.deviceName"), storing a new upper-case random UUID and `defaultName()` for
     * whichever is missing. A stored value is used unchanged, an empty one included, and never
     * rewritten. `defaultName` is called only when no name is stored. Thread of `settings`.
     */
    [[nodiscard]] static DeviceIdentity load(QSettings& settings,
                                             const std::function<std::string()>& defaultName);
};

/**
 * The computer's name for other devices: PRETTY_HOSTNAME from the machine-info file at
 * `machineInfoPath`, else `hostName`, else "Mac". Never throws but bad_alloc. Any thread.
 */
[[nodiscard]] std::string defaultDeviceName(const QString& machineInfoPath,
                                            const QString& hostName);

/** defaultDeviceName of /etc/machine-info and the system's host name. Any thread. */
[[nodiscard]] std::string systemDeviceName();

} // namespace vorrata
