/*
 * Reads typed members from a JSON object and reports what does not fit as a LibraryEditJsonError.
 * The required getters go through value(), which builds on optional(), so a null member counts as
 * missing throughout. They then check the type without converting, and fail() words the error with
 * the reader's own description and the key.
 */
#include "library/JsonObjectReader.h"

#include "library/LibraryEditJson.h"

#include <limits>

namespace vorrata {

JsonObjectReader::JsonObjectReader(const nlohmann::json& value, std::string_view what)
    : mObject(value), mWhat(what) {
    if (!value.is_object()) {
        throw LibraryEditJsonError(mWhat + " must be a JSON object");
    }
}

// Only presence is judged here; the caller has to check the type of what it gets.
const nlohmann::json* JsonObjectReader::optional(const char* key) const {
    auto found = mObject.find(key);
    if (found == mObject.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

const nlohmann::json& JsonObjectReader::value(const char* key) const {
    const auto* found = optional(key);
    if (found == nullptr) {
        // fail() always throws, so the null pointer is never dereferenced below.
        fail(key, "present and not null");
    }
    return *found;
}

const std::string& JsonObjectReader::string(const char* key) const {
    const auto& found = value(key);
    if (!found.is_string()) {
        fail(key, "a string");
    }
    // Refers to the string inside the JSON value, not to a copy, so it must not outlive that
    // value.
    return found.get_ref<const std::string&>();
}

int64_t JsonObjectReader::integer(const char* key) const {
    auto number = exactInteger(value(key));
    if (!number) {
        fail(key, "a 64-bit integer");
    }
    return *number;
}

bool JsonObjectReader::boolean(const char* key) const {
    const auto& found = value(key);
    if (!found.is_boolean()) {
        fail(key, "true or false");
    }
    return found.get<bool>();
}

// All or nothing: one element that is not a string fails the whole member. An empty array gives an
// empty list.
std::vector<std::string> JsonObjectReader::strings(const char* key) const {
    const auto& found = value(key);
    if (!found.is_array()) {
        fail(key, "an array of strings");
    }
    std::vector<std::string> result;
    result.reserve(found.size());
    for (const auto& element : found) {
        if (!element.is_string()) {
            fail(key, "an array of strings");
        }
        result.push_back(element.get_ref<const std::string&>());
    }
    return result;
}

// For a reader described as "edit" and the key "id", the text reads: edit: "id" must be a string.
void JsonObjectReader::fail(std::string_view key, std::string_view expected) const {
    std::string message = mWhat;
    message.append(": \"").append(key).append("\" must be ").append(expected);
    throw LibraryEditJsonError(message);
}

// Never rounds or wraps: 2^63 - 1 is accepted, 2^63 is not, and 3.0 is refused because it is
// stored as floating point.
std::optional<int64_t> exactInteger(const nlohmann::json& value) noexcept {
    if (value.is_number_unsigned()) {
        // The parser keeps every non-negative integer unsigned, up to 2^64 - 1.
        auto number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<int64_t>(number);
    }
    // Must come after the unsigned test, since is_number_integer is true for unsigned values too
    // and would let 2^63 through as a negative number.
    if (value.is_number_integer()) {
        return value.get<int64_t>();
    }
    return std::nullopt;
}

} // namespace vorrata
