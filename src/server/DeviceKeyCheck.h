#pragma once

#include "database/KeyPermission.h"

#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

class DeviceKeyReader;

/** The outcome of a device-key check. */
struct KeyCheck {
    enum class Outcome {
        Granted,
        /** No usable key, an unknown key, a missing permission or another device's key. */
        Refused,
        /** Reading the key failed. */
        Unavailable,
    };
    Outcome outcome = Outcome::Refused;
    /** Granted: the key's device and what it may do. */
    std::string deviceId;
    KeyPermissions permissions;
};

/** How a request proves it comes from a paired phone. Stateless; any thread. */
namespace DeviceKeyCheck {

/**
 * The key in an Authorization value: "bearer" (any case), one or more spaces (U+0020 only), the
 * key; spaces, tabs and other space separators around the key are dropped. Absent for any other
 * shape.
 */
[[nodiscard]] std::optional<std::string> bearerToken(std::string_view authorization);

/**
 * Checks the request's joined Authorization value against the stored keys: granted only for a
 * key of a registered device holding `required`, and, when `deviceId` is given and not empty,
 * of that device. A failed read logs one "[DeviceKeyCheck] key check failed; answering 503: …" line
 * and answers Unavailable. Never throws but bad_alloc. Blocks on the reader.
 */
[[nodiscard]] KeyCheck check(const std::optional<std::string>& authorization,
                             const std::optional<std::string>& deviceId,
                             const KeyPermissions& required, DeviceKeyReader& reader);

} // namespace DeviceKeyCheck
} // namespace vorrata
