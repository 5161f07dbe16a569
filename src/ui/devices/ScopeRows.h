#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vorrata {

/** One library item of the sync scope picker, with its texts folded once for matching. */
struct ScopePick {
    std::string id;
    std::string name;
    std::string detail;
    std::string foldedName;
    std::string foldedDetail;
};

/** Folds an item's name and detail; pure, any thread (done once per library load). */
[[nodiscard]] ScopePick makeScopePick(std::string id, std::string name, std::string detail);

/** A row of the picker's list: an item, or the line between ticked and unticked items. */
struct ScopeRow {
    /** Null for the divider. */
    const ScopePick* pick = nullptr;
};

/**
 * The rows shown for `search` (trimmed, folded; matched against the name, then the detail):
 * the ticked matches, a divider when both groups have rows, then the others, each group in
 * list order. Pure.
 */
[[nodiscard]] std::vector<ScopeRow> scopeRows(const std::vector<ScopePick>& picks,
                                              std::string_view search,
                                              const std::unordered_set<std::string>& ticked);

/** "1 track", "0 tracks", "2 albums": a count and its noun, plural unless exactly one. */
[[nodiscard]] std::string countDetail(long long count, std::string_view noun);

} // namespace vorrata
