#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * Typed, strict reads of the keys of one JSON object from outside. A key that is missing,
 * null or of another JSON type throws LibraryEditJsonError naming the object and the key; no
 * exception of the JSON library gets out. Holds a reference to the object. Any thread.
 */
class JsonObjectReader {
public:
    /** Throws LibraryEditJsonError when `value` is not an object; `what` names it in errors. */
    JsonObjectReader(const nlohmann::json& value, std::string_view what);

    /** The value under `key`, or nullptr when the key is missing or null. */
    [[nodiscard]] const nlohmann::json* optional(const char* key) const;
    /** A required string. Throws LibraryEditJsonError. */
    [[nodiscard]] const std::string& string(const char* key) const;
    /** A required integer in the signed 64-bit range. Throws LibraryEditJsonError. */
    [[nodiscard]] int64_t integer(const char* key) const;
    /** A required true or false. Throws LibraryEditJsonError. */
    [[nodiscard]] bool boolean(const char* key) const;
    /** A required array of strings. Throws LibraryEditJsonError. */
    [[nodiscard]] std::vector<std::string> strings(const char* key) const;
    /** A required value of any JSON type but null. Throws LibraryEditJsonError. */
    [[nodiscard]] const nlohmann::json& value(const char* key) const;

    /** Throws LibraryEditJsonError: `key` of this object must be `expected`. */
    [[noreturn]] void fail(std::string_view key, std::string_view expected) const;

private:
    const nlohmann::json& mObject;
    std::string mWhat;
};

/**
 * The value as a signed 64-bit integer when it is a JSON integer in that range; absent for
 * fractions, exponents, other types and integers beyond the range. Never throws.
 */
[[nodiscard]] std::optional<int64_t> exactInteger(const nlohmann::json& value) noexcept;

} // namespace vorrata
