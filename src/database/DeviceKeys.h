#pragma once

#include "database/KeyPermission.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vorrata {

/** The LAN server's own identity: a lower-case UUID fixed when the server first needs it. */
struct ServerIdentity {
    std::string id;
    /** When the identity was made, in the caller's clock (milliseconds since 1970). */
    int64_t createdAt = 0;

    bool operator==(const ServerIdentity&) const = default;
};

/** What a stored device key stands for. */
struct DeviceKeyInfo {
    std::string deviceId;
    KeyPermissions permissions;
    /** When the key was stored (milliseconds since 1970). */
    int64_t createdAt = 0;

    bool operator==(const DeviceKeyInfo&) const = default;
};

/** What the devices screen shows per phone: paired with a key and its permissions, or not. */
class DeviceAccess {
public:
    /** A phone without a key row. */
    [[nodiscard]] static DeviceAccess notPaired() { return DeviceAccess(std::nullopt); }
    /** A phone with a key that allows `permissions`. */
    [[nodiscard]] static DeviceAccess keyed(KeyPermissions permissions) {
        return DeviceAccess(std::move(permissions));
    }
    /** Keyed for a present set, not paired for an absent one. */
    explicit DeviceAccess(std::optional<KeyPermissions> permissions)
        : mPermissions(std::move(permissions)) {}

    [[nodiscard]] bool isKeyed() const noexcept { return mPermissions.has_value(); }
    /** The key's permissions; empty when not paired. */
    [[nodiscard]] KeyPermissions permissions() const {
        return mPermissions.value_or(KeyPermissions{});
    }

    bool operator==(const DeviceAccess&) const = default;

private:
    std::optional<KeyPermissions> mPermissions;
};

/**
 * Device keys: made once at pairing, handed to the phone, and kept in the database only as
 * their SHA-256. Neither a key nor its digest is ever logged.
 */
namespace DeviceKeys {

/**
 * A new key: 32 bytes from the kernel's secure random source as 43 characters of URL-safe
 * Base64 without padding. Throws std::system_error when the kernel refuses. Any thread.
 */
[[nodiscard]] std::string makeKey();

/**
 * The stored digest of a key: SHA-256 of its bytes exactly as presented (no trimming or case
 * change), as 64 lower-case hex digits. Throws OpensslError on error. Any thread.
 */
[[nodiscard]] std::string hashKey(std::string_view key);

} // namespace DeviceKeys
} // namespace vorrata
