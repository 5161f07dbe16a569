#pragma once

#include "database/DeviceKeys.h"

#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/**
 * The reads of the key checks: what a presented key stands for and what a device's key allows.
 * A file without the key tables reads every key as unknown. The library's DesktopLibraryReader
 * implements it; every call blocks and throws SqliteError unchanged, and each caller answers a
 * failure the way its route does.
 */
class DeviceKeyReader {
public:
    virtual ~DeviceKeyReader() = default;

    /**
     * What a presented key stands for: looked up by its digest, and only while its device is
     * still registered. Absent for an unknown key. Also throws OpensslError.
     */
    [[nodiscard]] virtual std::optional<DeviceKeyInfo> keyInfo(std::string_view key) = 0;
    /** The key of a registered device; absent without one. */
    [[nodiscard]] virtual std::optional<DeviceKeyInfo>
    deviceKeyInfo(const std::string& deviceId) = 0;
    /** The permissions of a registered device's key; absent without a key (not paired). */
    [[nodiscard]] virtual std::optional<KeyPermissions>
    devicePermissions(const std::string& deviceId) = 0;

protected:
    DeviceKeyReader() = default;
    DeviceKeyReader(const DeviceKeyReader&) = default;
    DeviceKeyReader& operator=(const DeviceKeyReader&) = default;
};

} // namespace vorrata
