/*
 * Matches lists of ids against each other to tell which rows go, stay or come, which tracks to
 * show meanwhile, and which song becomes current. rowChanges numbers the repeats of each id on
 * both sides and looks every old row up among the new ones; heldOrder pairs repeats in the same
 * first-to-first way. The keys and maps inside only borrow the callers' strings, while the results
 * hold row numbers or a string of their own.
 */
#include "ui/browse/RowChanges.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace vorrata {
namespace {

// An id and which of its rows this is (0 for the first).
struct RowKey {
    std::string_view id;
    size_t occurrence = 0;
    friend bool operator==(const RowKey&, const RowKey&) = default;
};

struct RowKeyHash {
    size_t operator()(const RowKey& key) const noexcept {
        // The multiplication spreads a small count over many bits, so repeats of one id get
        // different hashes; the first occurrence keeps the id's plain hash.
        return std::hash<std::string_view>()(key.id) ^ (key.occurrence * 0x9e3779b97f4a7c15ULL);
    }
};

std::vector<RowKey> keysOf(std::span<const std::string_view> ids) {
    std::unordered_map<std::string_view, size_t> seen;
    seen.reserve(ids.size());
    std::vector<RowKey> keys;
    keys.reserve(ids.size());
    for (const std::string_view id : ids) {
        // The count is raised after it is read: a, b, a gives (a, 0), (b, 0), (a, 1). No two keys
        // of one list are equal.
        keys.push_back({id, seen[id]++});
    }
    return keys;
}

// Adds `row` to the runs, joining it to the last run where it follows on.
void addToRuns(std::vector<std::pair<size_t, size_t>>& runs, size_t row) {
    // Rows must arrive in rising order for this to find the runs: 2, 3, 5 becomes {2, 3}, {5, 5}.
    if (!runs.empty() && runs.back().second + 1 == row) {
        runs.back().second = row;
    } else {
        runs.emplace_back(row, row);
    }
}

} // namespace

RowChanges rowChanges(std::span<const std::string_view> before,
                      std::span<const std::string_view> after) {
    const std::vector<RowKey> oldKeys = keysOf(before);
    const std::vector<RowKey> newKeys = keysOf(after);
    std::unordered_map<RowKey, size_t, RowKeyHash> newRow;
    newRow.reserve(newKeys.size());
    for (size_t row = 0; row < newKeys.size(); ++row) {
        newRow.emplace(newKeys[row], row);
    }
    RowChanges changes;
    std::vector<bool> stays(newKeys.size(), false);
    size_t staying = 0;
    size_t lastPlace = 0;
    for (size_t row = 0; row < oldKeys.size(); ++row) {
        const auto found = newRow.find(oldKeys[row]);
        if (found == newRow.end()) {
            addToRuns(changes.removed, row);
            continue;
        }
        // Old rows are visited top down, so the places of those that stay must rise. From a, b, c
        // to c, a, b the places are 1, 2, 0, and the 0 after the 2 sets the flag.
        if (staying > 0 && found->second < lastPlace) {
            changes.reordered = true;
        }
        lastPlace = found->second;
        stays[found->second] = true;
        ++staying;
    }
    // Removing from the bottom keeps the numbers of the runs above valid.
    std::reverse(changes.removed.begin(), changes.removed.end());
    if (changes.reordered) {
        // Three rows staying in a new list of five give the single run {3, 4}; with equal counts
        // there is no run.
        if (newKeys.size() > staying) {
            changes.inserted.emplace_back(staying, newKeys.size() - 1);
        }
        return changes;
    }
    for (size_t row = 0; row < newKeys.size(); ++row) {
        if (!stays[row]) {
            addToRuns(changes.inserted, row);
        }
    }
    return changes;
}

std::vector<size_t> heldOrder(std::span<const std::string> shownIds,
                              const std::vector<Track>& tracks, bool searching) {
    std::unordered_map<std::string_view, std::vector<size_t>> positions;
    positions.reserve(tracks.size());
    for (size_t i = tracks.size(); i-- > 0;) {
        positions[tracks[i].id].push_back(i); // the first position last, taken first
    }
    std::vector<size_t> order;
    order.reserve(searching ? shownIds.size() : tracks.size());
    std::vector<bool> placed(tracks.size(), false);
    for (const std::string& id : shownIds) {
        const auto found = positions.find(id);
        // Each shown id uses up one position, so a song shown twice but now listed once is placed
        // once.
        if (found == positions.end() || found->second.empty()) {
            continue;
        }
        order.push_back(found->second.back());
        placed[found->second.back()] = true;
        found->second.pop_back();
    }
    if (!searching) {
        for (size_t i = 0; i < tracks.size(); ++i) {
            if (!placed[i]) {
                order.push_back(i);
            }
        }
    }
    return order;
}

std::string currentAfterChange(std::string_view currentId, std::optional<int> previousRow,
                               std::span<const std::string_view> ids) {
    if (currentId.empty() || ids.empty()) {
        return {};
    }
    if (std::find(ids.begin(), ids.end(), currentId) != ids.end()) {
        return std::string(currentId);
    }
    if (!previousRow || *previousRow < 0) {
        return {};
    }
    // A previous row past the end falls back to the last one: row 5 with three ids left gives row
    // 2. The list is not empty here, so the subtraction cannot wrap.
    const size_t row = std::min(static_cast<size_t>(*previousRow), ids.size() - 1);
    return std::string(ids[row]);
}

} // namespace vorrata
