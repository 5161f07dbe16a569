#pragma once

#include "library/LibraryEdit.h"

#include <nlohmann/json_fwd.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

namespace vorrata {

/** Input that is not the JSON form of an edit, a batch or a receipt. The text names what failed. */
class LibraryEditJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one flat JSON form of an edit, shared with the phones and the account relay, and the exact
// text the edit log stores. Writers build nlohmann::ordered_json so keys come out in the
// documented order; readers take nlohmann::json, whose object lookup stays logarithmic on hostile
// input with many keys. Numbers are read as 64-bit integers only: a fraction, an exponent or a
// value beyond the signed 64-bit range is refused rather than rounded.
//
// Every reader throws LibraryEditJsonError, and nothing else, for any malformed input.
// All functions are pure and may be called from any thread.

/** The edit's JSON object. "track", "art", "tracks" and "arts" are left out when empty. */
[[nodiscard]] nlohmann::ordered_json toJson(const LibraryEdit& edit);
/** A TrackInfo object; "art" only when present. */
[[nodiscard]] nlohmann::ordered_json toJson(const LibraryEdit::TrackInfo& info);
/** {"edits": [...]} */
[[nodiscard]] nlohmann::ordered_json toJson(const LibraryEditBatch& batch);
/** {"done": [...]} */
[[nodiscard]] nlohmann::ordered_json toJson(const LibraryEditReceipt& receipt);

/**
 * Compact UTF-8 JSON text of the value. Bytes of a text field that are not UTF-8 are written
 * as U+FFFD rather than failing. Never throws but for memory.
 */
[[nodiscard]] std::string toJsonText(const LibraryEdit& edit);
[[nodiscard]] std::string toJsonText(const LibraryEditBatch& batch);
[[nodiscard]] std::string toJsonText(const LibraryEditReceipt& receipt);

/**
 * Reads an edit. An unknown "type" (also one differing from a known name only in letter case)
 * gives an Unknown change carrying it, as does a sync-target change with an unknown
 * "targetType". Throws LibraryEditJsonError when a required key is missing, null or of another
 * JSON type, or when "track" is malformed, whatever the kind.
 */
[[nodiscard]] LibraryEdit libraryEditFromJson(const nlohmann::json& json);
/** Reads a TrackInfo object. Throws LibraryEditJsonError when malformed. */
[[nodiscard]] LibraryEdit::TrackInfo trackInfoFromJson(const nlohmann::json& json);
/** Reads a batch; one unreadable edit fails the whole batch. Throws LibraryEditJsonError. */
[[nodiscard]] LibraryEditBatch libraryEditBatchFromJson(const nlohmann::json& json);
/** Reads a receipt. Throws LibraryEditJsonError. */
[[nodiscard]] LibraryEditReceipt libraryEditReceiptFromJson(const nlohmann::json& json);

/**
 * Parses UTF-8 JSON text. A string holding text JSON cannot carry (bytes that are not UTF-8, a
 * surrogate escape without its partner, a raw control character) is read as repairedJsonText
 * makes it. Throws LibraryEditJsonError for text that is not JSON.
 */
[[nodiscard]] nlohmann::json parseEditJsonText(std::string_view text);

/** parseEditJsonText, then the reader of the same name. Throws LibraryEditJsonError. */
[[nodiscard]] LibraryEdit libraryEditFromJsonText(std::string_view text);
[[nodiscard]] LibraryEditBatch libraryEditBatchFromJsonText(std::string_view text);
[[nodiscard]] LibraryEditReceipt libraryEditReceiptFromJsonText(std::string_view text);

} // namespace vorrata
