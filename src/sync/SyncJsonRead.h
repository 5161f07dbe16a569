#pragma once

// Shared by the sync record and message readers; not part of the domain's interface.

#include "library/JsonObjectReader.h"
#include "library/LibraryEditJson.h"
#include "sync/SyncDecodeError.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vorrata::syncjson {

/** An optional string: absent when missing or null, else it must be a string. */
inline std::optional<std::string> optionalString(const JsonObjectReader& reader, const char* key) {
    const auto* found = reader.optional(key);
    if (found == nullptr) {
        return std::nullopt;
    }
    if (!found->is_string()) {
        reader.fail(key, "a string");
    }
    return found->get<std::string>();
}

/** A defaulted integer: `fallback` when missing or null, else an exact 64-bit integer. */
inline int64_t defaultedInteger(const JsonObjectReader& reader, const char* key,
                                int64_t fallback = 0) {
    return reader.optional(key) == nullptr ? fallback : reader.integer(key);
}

inline bool defaultedBoolean(const JsonObjectReader& reader, const char* key, bool fallback) {
    return reader.optional(key) == nullptr ? fallback : reader.boolean(key);
}

inline std::string defaultedString(const JsonObjectReader& reader, const char* key,
                                   std::string fallback) {
    return reader.optional(key) == nullptr ? std::move(fallback) : reader.string(key);
}

/** Runs `read`, turning the edit readers' error into the sync one with the same text. */
template <class Read> auto translated(Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const LibraryEditJsonError& error) {
        throw SyncDecodeError(error.what());
    }
}

/** Writes `value` under `key` only when present. */
template <class Json, class T>
void putOptional(Json& json, const char* key, const std::optional<T>& value) {
    if (value) {
        json[key] = *value;
    }
}

} // namespace vorrata::syncjson
