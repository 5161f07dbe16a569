#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * Sorts sidebar items (playlists, devices) by the order the user arranged, stored as a list
 * of ids that may name ids gone since and lack ids that are new, and moves one id after a
 * drag. Pure; any thread.
 */
namespace SidebarOrder {

/** Whether an id the stored order does not know goes to the top rather than the bottom. */
using PinTest = std::function<bool(const std::string&)>;

/**
 * The ids sorted for display: pinned new ids first in input order, then the stored order's
 * ids in its order, then the other new ids in input order. An id stored twice counts at its
 * last position; equal ids keep their input order. The result has exactly the input's ids.
 */
[[nodiscard]] std::vector<std::string> ordered(const std::vector<std::string>& ids,
                                               const std::vector<std::string>& saved,
                                               const PinTest& pin);

/**
 * The order after dropping `id` before the item at `target` (the list's count: the end;
 * clamped into the list); nullopt when the id is not in the order.
 */
[[nodiscard]] std::optional<std::vector<std::string>>
move(const std::string& id, std::vector<std::string> order, long long target);

} // namespace SidebarOrder

/** The sidebar's playlists: the built-in "auto_" playlists are pinned. */
namespace PlaylistSidebarOrder {

/** True for ids beginning with "auto_". */
[[nodiscard]] bool pinsAutoPlaylists(std::string_view id) noexcept;

/** SidebarOrder::ordered with pinsAutoPlaylists as the pin test. */
[[nodiscard]] std::vector<std::string> ordered(const std::vector<std::string>& ids,
                                               const std::vector<std::string>& saved);

} // namespace PlaylistSidebarOrder
} // namespace vorrata
