#include "library/RelayEditCursor.h"

#include <algorithm>

namespace vorrata::RelayEditCursor {

Result advance(int64_t cursor, const std::vector<RelayEdit>& page) {
    Result result;
    if (page.empty()) {
        return result;
    }
    std::vector<const RelayEdit*> sorted;
    sorted.reserve(page.size());
    for (const auto& entry : page) {
        sorted.push_back(&entry);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const RelayEdit* a, const RelayEdit* b) { return a->seq < b->seq; });

    // Sequence numbers come from outside: at the top of the range there is no next number, and
    // the caller is told that more may be missing rather than wrapping around.
    int64_t next = 0;
    if (__builtin_add_overflow(cursor, 1, &next)) {
        result.gap = true;
        return result;
    }
    for (const RelayEdit* entry : sorted) {
        if (entry->seq < next) {
            continue;
        }
        if (entry->seq > next) {
            result.gap = true;
            return result;
        }
        result.apply.push_back(*entry);
        if (__builtin_add_overflow(next, 1, &next)) {
            result.gap = true;
            return result;
        }
    }
    return result;
}

} // namespace vorrata::RelayEditCursor
