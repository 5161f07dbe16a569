/*
 * Converts permission sets to and from their stored comma-separated text; both directions take the
 * words from keyPermissionText, so what is written reads back as the same set.
 */
#include "database/KeyPermission.h"

#include <optional>

namespace vorrata {
namespace {

// Parsing tries just these values, so a permission left out here would be written but skipped on
// reading.
constexpr KeyPermission kAll[] = {KeyPermission::Sync, KeyPermission::Edits, KeyPermission::Choose};

std::optional<KeyPermission> parseOne(std::string_view text) noexcept {
    for (auto permission : kAll) {
        if (keyPermissionText(permission) == text) {
            return permission;
        }
    }
    return std::nullopt;
}

} // namespace

std::string_view keyPermissionText(KeyPermission permission) noexcept {
    switch (permission) {
    case KeyPermission::Sync:
        return "sync";
    case KeyPermission::Edits:
        return "edits";
    case KeyPermission::Choose:
        return "choose";
    }
    return {};
}

KeyPermissions parsePermissions(std::string_view text) {
    KeyPermissions permissions;
    while (true) {
        // Without a comma this is npos, and substr then takes the whole remainder: "sync,,Edits"
        // yields "sync", "" and "Edits", of which only the first is kept.
        const size_t comma = text.find(',');
        if (auto permission = parseOne(text.substr(0, comma))) {
            permissions.insert(*permission);
        }
        if (comma == std::string_view::npos) {
            return permissions;
        }
        text.remove_prefix(comma + 1);
    }
}

std::string permissionsText(const KeyPermissions& permissions) {
    std::string text;
    for (auto permission : permissions) {
        if (!text.empty()) {
            text += ',';
        }
        text += keyPermissionText(permission);
    }
    return text;
}

} // namespace vorrata
