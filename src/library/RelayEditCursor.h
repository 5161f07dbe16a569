#pragma once

#include "library/RelayEdit.h"

#include <cstdint>
#include <vector>

namespace vorrata {

/**
 * Takes relay entries strictly in sequence: after cursor c come c + 1, c + 2, ... and nothing
 * past a missing number. Pure; any thread.
 */
namespace RelayEditCursor {

struct Result {
    /** The entries to take, in sequence order. */
    std::vector<RelayEdit> apply;
    /** An entry is missing after them (or no further sequence number can be formed). */
    bool gap = false;

    bool operator==(const Result&) const = default;
};

/**
 * The run of `page` that follows `cursor` (the seq of the last entry already taken) without a
 * hole. Entries at or below the cursor are skipped; of two entries with one seq the first in
 * page order wins. A cursor or a taken seq at the largest 64-bit value ends the run with `gap`
 * true, since no later number exists. Never throws but for memory.
 */
[[nodiscard]] Result advance(int64_t cursor, const std::vector<RelayEdit>& page);

} // namespace RelayEditCursor

} // namespace vorrata
