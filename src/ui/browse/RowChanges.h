#pragma once

#include "library/Track.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorrata {

/**
 * How a list's rows become another list's rows in place, so a view keeps what it shows (its
 * scroll, the rows in sight) instead of starting over at the top. Rows are matched by id, the
 * k-th row of an id with the k-th row of that id (a playlist may hold a song twice). Pure; any
 * thread.
 */
struct RowChanges {
    /** Runs of the old rows that go, each {first, last}, from the bottom up. */
    std::vector<std::pair<size_t, size_t>> removed;
    /**
     * Runs of the new rows that come, each {first, last}, from the top down, given after the
     * removals: each lands at its place in the new list. Where the rows that stay change their
     * order (`reordered`), one run at the end brings the count to the new list's instead.
     */
    std::vector<std::pair<size_t, size_t>> inserted;
    /** The rows that stay come in another order: the rows are laid out anew after the runs. */
    bool reordered = false;

    friend bool operator==(const RowChanges&, const RowChanges&) = default;
};

[[nodiscard]] RowChanges rowChanges(std::span<const std::string_view> before,
                                    std::span<const std::string_view> after);

/**
 * The rows a list shows while the sort keys or the search index of its new `tracks` are still
 * being built: the songs it showed (`shownIds`, in their order) that are still among the
 * tracks, then, unless it shows a search's matches, the tracks it did not show, in their
 * order. Positions into `tracks`.
 */
[[nodiscard]] std::vector<size_t> heldOrder(std::span<const std::string> shownIds,
                                            const std::vector<Track>& tracks, bool searching);

/**
 * The current row's song once the list's rows changed: `currentId` where it is still listed
 * (`ids` is the new list), else the song on the row the current one had (`previousRow`, the
 * next song moved up into it), else the last row's; empty for an empty list, or when there was
 * no current row.
 */
[[nodiscard]] std::string currentAfterChange(std::string_view currentId,
                                             std::optional<int> previousRow,
                                             std::span<const std::string_view> ids);

} // namespace vorrata
