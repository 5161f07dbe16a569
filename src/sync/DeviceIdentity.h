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

    /**
     * `load` over the user's own settings file for the program (organisation and application
     * "Vorrata", whatever the calling program is named), so the window and every tool on one
     * home are one device. When that file holds no id yet, the id and name kept where builds
     * without an organisation name put them are taken over into it once. Main thread.
     */
    [[nodiscard]] static DeviceIdentity
    loadForUser(const std::function<std::string()>& defaultName);
};

/** The organisation and application names the program's settings are kept under. */
inline constexpr const char* kSettingsOrganization = "Vorrata";
inline constexpr const char* kSettingsApplication = "Vorrata";

/**
 * The computer's name for other devices: PRETTY_HOSTNAME from the machine-info file at
 * `machineInfoPath`, else `hostName`, else "Mac". Never throws but bad_alloc. Any thread.
 */
[[nodiscard]] std::string defaultDeviceName(const QString& machineInfoPath,
                                            const QString& hostName);

/** defaultDeviceName of /etc/machine-info and the system's host name. Any thread. */
[[nodiscard]] std::string systemDeviceName();

} // namespace vorrata
