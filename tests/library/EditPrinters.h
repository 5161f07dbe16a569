/*
 * Prints edits, relay entries and merge decisions in failed test checks, the first two as the JSON
 * text they are written as and the decisions by name.
 */
#pragma once

// Readable failure output for edit values: gtest finds these through argument-dependent lookup.

#include "library/LibraryEdit.h"
#include "library/LibraryEditJson.h"
#include "library/LibraryEditMerge.h"
#include "library/RelayEdit.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace vorrata {

inline void PrintTo(const LibraryEdit& edit, std::ostream* out) {
    *out << toJsonText(edit);
}

// A change has no JSON form of its own here, so it is wrapped in an edit with empty ids and time
// 0.
inline void PrintTo(const LibraryEdit::Change& change, std::ostream* out) {
    PrintTo(LibraryEdit{"", "", 0, change, std::nullopt}, out);
}

inline void PrintTo(const RelayEdit& entry, std::ostream* out) {
    *out << toJson(entry).dump();
}

namespace LibraryEditMerge {
inline void PrintTo(Decision decision, std::ostream* out) {
    // Indexed by the enum's value, so the names must keep the order and number of its enumerators.
    constexpr const char* kNames[] = {"Apply", "Duplicate", "Superseded", "Dropped"};
    *out << kNames[static_cast<int>(decision)];
}
} // namespace LibraryEditMerge

} // namespace vorrata
