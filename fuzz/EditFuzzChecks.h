#pragma once

// Checks shared by the edit fuzzers: whatever an input decodes to must survive being written
// and read again unchanged, and the pure operations on it must not fail.

#include "library/LibraryEdit.h"
#include "library/LibraryEditJson.h"
#include "library/LibraryEditMerge.h"

#include <cstdlib>
#include <limits>
#include <string_view>

namespace vorrata::fuzz {

// An unknown change keeps only its name. When that name is a sync-target kind (read as
// unknown because its target kind was new), the written form names a known kind without its
// keys and no longer reads: that is the documented form, not a fault.
inline bool rereadsAsWritten(const LibraryEdit& edit) {
    const auto* unknown = edit.change.as<LibraryEdit::Unknown>();
    return unknown == nullptr ||
           (unknown->type != "addSyncTarget" && unknown->type != "setSyncTarget");
}

inline void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

inline void exercise(const LibraryEdit& edit) {
    (void)edit.key();
    require(edit.relayCopy().relayCopy() == edit.relayCopy());
    constexpr auto kMax = std::numeric_limits<int64_t>::max();
    for (int64_t at : {edit.at, kMax, std::numeric_limits<int64_t>::min()}) {
        LibraryEditMerge::Context context;
        context.latest = LibraryEditMerge::Stamp{at, edit.id};
        auto ruling = LibraryEditMerge::decideWithRestamp(edit, context);
        require(ruling.decision != LibraryEditMerge::Decision::Apply ||
                LibraryEditMerge::isNewer(ruling.edit, *context.latest));
    }
}

inline void checkEditRoundTrip(const LibraryEdit& edit) {
    exercise(edit);
    const auto written = toJsonText(edit);
    try {
        const auto again = libraryEditFromJsonText(written);
        require(again == edit);
        require(toJsonText(again) == written);
    } catch (const LibraryEditJsonError&) {
        require(!rereadsAsWritten(edit));
    }
}

} // namespace vorrata::fuzz
