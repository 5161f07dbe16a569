/*
 * Builds a display order by giving each id a group and a rank and sorting on the pair; the
 * playlist variant only supplies the pin test. A drag is a separate step that edits its own copy
 * of an order. Nothing is kept between calls, so the caller has to store the result of a move.
 */
#include "ui/kit/SidebarOrder.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace vorrata {
namespace SidebarOrder {

std::vector<std::string> ordered(const std::vector<std::string>& ids,
                                 const std::vector<std::string>& saved, const PinTest& pin) {
    // The keys are views into the strings of `saved`, so no text is copied. A repeated id
    // overwrites its earlier index.
    std::unordered_map<std::string_view, size_t> savedIndex;
    for (size_t i = 0; i < saved.size(); ++i) {
        savedIndex[saved[i]] = i;
    }
    std::unordered_map<std::string_view, size_t> inputIndex;
    for (size_t i = 0; i < ids.size(); ++i) {
        inputIndex[ids[i]] = i;
    }
    struct Keyed {
        int group;
        size_t rank;
        const std::string* id;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(ids.size());
    for (const std::string& id : ids) {
        if (const auto found = savedIndex.find(id); found != savedIndex.end()) {
            keyed.push_back({1, found->second, &id});
        } else {
            // The pin test is asked only about ids missing from `saved`, and an empty function
            // pins nothing.
            keyed.push_back({pin && pin(id) ? 0 : 2, inputIndex[id], &id});
        }
    }
    // With ids a, auto_x, b, c, saved c, a and "auto_" pinned, the keys are a (1,1), auto_x (0,1),
    // b (2,2), c (1,0), which sorts to auto_x, c, a, b.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return std::tie(a.group, a.rank) < std::tie(b.group, b.rank);
    });
    std::vector<std::string> result;
    result.reserve(keyed.size());
    for (const Keyed& k : keyed) {
        result.push_back(*k.id);
    }
    return result;
}

std::optional<std::vector<std::string>> move(const std::string& id, std::vector<std::string> order,
                                             long long target) {
    const auto found = std::find(order.begin(), order.end(), id);
    if (found == order.end()) {
        return std::nullopt;
    }
    const auto from = static_cast<long long>(found - order.begin());
    order.erase(found);
    // The erase moved later items one place left. Moving a to 2 in a, b, c leaves b, c and target
    // 1, giving b, a, c: still before c.
    if (from < target) {
        --target;
    }
    target = std::clamp(target, 0LL, static_cast<long long>(order.size()));
    order.insert(order.begin() + target, id);
    return order;
}

} // namespace SidebarOrder

namespace PlaylistSidebarOrder {

bool pinsAutoPlaylists(std::string_view id) noexcept {
    return id.starts_with("auto_");
}

std::vector<std::string> ordered(const std::vector<std::string>& ids,
                                 const std::vector<std::string>& saved) {
    return SidebarOrder::ordered(ids, saved,
                                 [](const std::string& id) { return pinsAutoPlaylists(id); });
}

} // namespace PlaylistSidebarOrder
} // namespace vorrata
