#pragma once

#include "database/DeviceRecord.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace vorrata {

class SidebarOrderStore;

/**
 * What the sidebar's devices section reads of the paired devices: the list, their saved
 * order, which ones lost their key, and whether the LAN server could not start for want of
 * the keyring's key (or of a keyring). The devices model implements it; the application
 * starts with an empty source. Main thread.
 */
class SidebarDeviceSource {
public:
    enum class Access { Keyed, NotPaired };
    /**
     * NotRunningKeychain: the keyring would not give the server's key (refused, did not
     * answer); NotRunningNoKeyring: there is no keyring in this session to ask;
     * NotRunningKeyringLocked: the keyring is locked, and the server starts with its key once
     * it is unlocked.
     */
    enum class ServerState {
        Starting,
        Running,
        NotRunningUnavailable,
        NotRunningKeychain,
        NotRunningNoKeyring,
        NotRunningKeyringLocked,
    };

    virtual ~SidebarDeviceSource() = default;
    [[nodiscard]] virtual std::vector<DeviceRecord> readDevices() const = 0;
    /** The devices' order store; none: the order given. */
    [[nodiscard]] virtual SidebarOrderStore* order() const = 0;
    /** Access per device id; a device without an entry shows no note. */
    [[nodiscard]] virtual std::unordered_map<std::string, Access> access() const = 0;
    [[nodiscard]] virtual ServerState serverState() const = 0;
    /** A device drop: moves `id` before the device at `index` of the displayed order. */
    virtual void moveDevice(const std::string& id, long long index) = 0;
};

/** No devices, the server starting: what the sidebar shows until the devices model exists. */
class EmptyDeviceSource final : public SidebarDeviceSource {
public:
    [[nodiscard]] std::vector<DeviceRecord> readDevices() const override { return {}; }
    [[nodiscard]] SidebarOrderStore* order() const override { return nullptr; }
    [[nodiscard]] std::unordered_map<std::string, Access> access() const override { return {}; }
    [[nodiscard]] ServerState serverState() const override { return ServerState::Starting; }
    void moveDevice(const std::string&, long long) override {}
};

} // namespace vorrata
