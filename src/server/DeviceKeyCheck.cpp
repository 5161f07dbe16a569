/*
 * Decides whether a request's Authorization header carries a key that grants the required
 * permissions. bearerToken cuts the key out of the header, and check looks it up through the
 * reader, then compares permissions and, when one is named, the device id. A reader that throws
 * gives Unavailable, kept apart from a refusal because it says nothing about the key.
 */
#include "server/DeviceKeyCheck.h"

#include "base/Log.h"
#include "database/DeviceKeyReader.h"

#include <algorithm>

namespace vorrata {
namespace {

// Length of the tab or Unicode space separator (Zs) that starts `s`, 0 for anything else.
size_t blankPrefix(std::string_view s) {
    // Plain char may be signed, and then a byte such as 0xC2 would be negative and never equal the
    // constants below.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.empty())
        return 0;
    if (byte(0) == ' ' || byte(0) == '\t')
        return 1;
    if (s.size() >= 2 && byte(0) == 0xC2 && byte(1) == 0xA0)
        return 2; // U+00A0
    if (s.size() >= 3) {
        unsigned a = byte(0), b = byte(1), c = byte(2);
        if (a == 0xE1 && b == 0x9A && c == 0x80)
            return 3; // U+1680
        if (a == 0xE2 && b == 0x80 && (c <= 0x8A || c == 0xAF))
            return 3; // U+2000-200A, U+202F
        if (a == 0xE2 && b == 0x81 && c == 0x9F)
            return 3; // U+205F
        if (a == 0xE3 && b == 0x80 && c == 0x80)
            return 3; // U+3000
    }
    return 0;
}

// Accepts a length only when one blank fills it exactly. For a trailing U+3000 (E3 80 80), lengths
// 1 and 2 start on a continuation byte and fail, and 3 matches.
size_t blankSuffix(std::string_view s) {
    for (size_t length : {size_t{1}, size_t{2}, size_t{3}}) {
        if (s.size() >= length && blankPrefix(s.substr(s.size() - length)) == length) {
            return length;
        }
    }
    return 0;
}

} // namespace

std::optional<std::string> DeviceKeyCheck::bearerToken(std::string_view authorization) {
    size_t start = authorization.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = authorization.substr(start);
    size_t space = rest.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view scheme = rest.substr(0, space);
    std::string_view key = rest.substr(space + 1);
    if (key.empty()) {
        return std::nullopt;
    }
    std::string lowered(scheme);
    // Changes ASCII letters only, whatever the locale: 'B' is 66 and becomes 98, 'b'.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    if (lowered != "bearer") {
        return std::nullopt;
    }
    // Only the ends are trimmed; blanks inside the key stay. A key made of blanks alone ends up
    // empty and is turned down below.
    while (size_t n = blankPrefix(key))
        key.remove_prefix(n);
    while (size_t n = blankSuffix(key))
        key.remove_suffix(n);
    if (key.empty()) {
        return std::nullopt;
    }
    return std::string(key);
}

KeyCheck DeviceKeyCheck::check(const std::optional<std::string>& authorization,
                               const std::optional<std::string>& deviceId,
                               const KeyPermissions& required, DeviceKeyReader& reader) {
    KeyCheck refused;
    if (!authorization) {
        return refused;
    }
    std::optional<std::string> key = bearerToken(*authorization);
    if (!key) {
        return refused;
    }
    std::optional<DeviceKeyInfo> info;
    try {
        info = reader.keyInfo(*key);
    } catch (const std::exception& error) {
        log("DeviceKeyCheck", std::string("key check failed; answering 503: ") + error.what());
        return KeyCheck{KeyCheck::Outcome::Unavailable, {}, {}};
    }
    // std::includes needs both ranges sorted alike. With nothing required, a known key passes this
    // test.
    if (!info || !std::includes(info->permissions.begin(), info->permissions.end(),
                                required.begin(), required.end())) {
        return refused;
    }
    // A missing or empty device id skips the comparison; the id returned is the one stored with
    // the key.
    if (deviceId && !deviceId->empty() && *deviceId != info->deviceId) {
        return refused;
    }
    return KeyCheck{KeyCheck::Outcome::Granted, std::move(info->deviceId),
                    std::move(info->permissions)};
}

} // namespace vorrata
