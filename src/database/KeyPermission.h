#pragma once

#include <set>
#include <string>
#include <string_view>

namespace vorrata {

/** What a device key allows, in the order permission texts list them. */
enum class KeyPermission {
    /** Any keyed route of the LAN server at all; every keyed route requires it. */
    Sync,
    /** Sending library edits (playlists and favourites). */
    Edits,
    /** Choosing what syncs to the device. */
    Choose,
};

/** A set of permissions; iterates in declaration order. */
using KeyPermissions = std::set<KeyPermission>;

/** Every permission: what a freshly paired device gets. */
inline const KeyPermissions kAllKeyPermissions{KeyPermission::Sync, KeyPermission::Edits,
                                               KeyPermission::Choose};

/** The raw text: "sync", "edits" or "choose". Never throws. */
[[nodiscard]] std::string_view keyPermissionText(KeyPermission permission) noexcept;

/**
 * The permissions named in a stored text: entries between commas that match a raw text
 * exactly. Empty entries and any other word (other case, blanks around it) are skipped.
 * Never throws but bad_alloc.
 */
[[nodiscard]] KeyPermissions parsePermissions(std::string_view text);

/**
 * The stored text of a set: raw texts in declaration order joined by "," ("sync,edits,choose");
 * "" for the empty set. Never throws but bad_alloc.
 */
[[nodiscard]] std::string permissionsText(const KeyPermissions& permissions);

} // namespace vorrata
