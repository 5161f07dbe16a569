/*
 * Converts lyrics payloads to and from JSON and reads the records of the lyrics service. Encoding
 * has two routes with the same output for well-formed text: a direct writer, tried first, and the
 * JSON library, used when the direct writer meets invalid UTF-8. Decoding parses the whole text
 * into a tree, then checks each needed key by type. One fault makes the whole result absent, so
 * callers never see a half-filled value.
 */
#include "lyrics_text/LyricsJson.h"

#include "base/BoundedJson.h"

#include <nlohmann/json.hpp>
#include <unicode/utf8.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace vorrata::LyricsJson {
namespace {

using Json = nlohmann::json;

// Missing and null read as absent; any other type than a string is a fault.
bool optionalText(const Json& object, const char* key, std::optional<std::string>& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        out.reset();
        return true;
    }
    if (!it->is_string()) {
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// Unlike in optionalText, null is a fault here, just as a missing key is.
bool requiredText(const Json& object, const char* key, std::string& out) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// Lyrics services' answers come from outside: their tree grows no further than their size warrants.
Json parse(std::string_view json) {
    return parseJsonBounded<Json>(json);
}

std::optional<LRCLIBRecord> recordOf(const Json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    LRCLIBRecord record;
    const auto id = object.find("id");
    if (id == object.end()) {
        return std::nullopt;
    }
    // The unsigned test must come first, because the library's is_number_integer is also true for
    // unsigned numbers. An id of 9223372036854775808 is therefore refused here instead of wrapping
    // to a negative one; negative ids take the second branch.
    if (id->is_number_unsigned()) {
        const auto value = id->get<uint64_t>();
        if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return std::nullopt;
        }
        record.id = static_cast<int64_t>(value);
    } else if (id->is_number_integer()) {
        record.id = id->get<int64_t>();
    } else {
        return std::nullopt;
    }
    const auto duration = object.find("duration");
    if (duration == object.end() || !duration->is_number()) {
        return std::nullopt;
    }
    // Whole numbers are accepted too and converted, so 200 and 200.0 give the same duration.
    record.duration = duration->get<double>();
    const auto instrumental = object.find("instrumental");
    if (instrumental == object.end() || !instrumental->is_boolean()) {
        return std::nullopt;
    }
    record.instrumental = instrumental->get<bool>();
    if (!requiredText(object, "trackName", record.trackName) ||
        !requiredText(object, "artistName", record.artistName) ||
        !optionalText(object, "albumName", record.albumName) ||
        !optionalText(object, "plainLyrics", record.plainLyrics) ||
        !optionalText(object, "syncedLyrics", record.syncedLyrics)) {
        return std::nullopt;
    }
    return record;
}

// Appends `text` as a JSON string, byte for byte as the library encoder below writes
// well-formed UTF-8: seven short escapes, \u00xx for the other control bytes, everything else
// as it stands. False at the first bad sequence, with `out` partly written.
bool appendWellFormed(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    out += '"';
    int32_t i = 0;
    while (i < length) {
        const uint8_t c = bytes[i];
        if (c >= 0x80) {
            const int32_t start = i;
            UChar32 codePoint;
            // U8_NEXT moves `i` past the sequence and sets a negative code point for an ill-formed
            // one. For the bytes C3 A9, `i` advances by 2 and both bytes are copied unchanged.
            U8_NEXT(bytes, i, length, codePoint);
            if (codePoint < 0) {
                return false;
            }
            out.append(text.data() + start, static_cast<size_t>(i - start));
            continue;
        }
        // Reached for ASCII only; the branch above has already moved `i` itself.
        ++i;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return true;
}

// The payload written directly, as the server does for every lyrics request; absent when a
// text is not well-formed UTF-8, whose bad sequences the library encoder replaces.
std::optional<std::string> encodeWellFormed(const LyricsPayload& payload) {
    std::string out;
    // Counts the texts before escaping, so this saves most reallocations, but escapes can still
    // make the string grow.
    out.reserve(48 + payload.version.size() + (payload.synced ? payload.synced->size() : 0) +
                (payload.plain ? payload.plain->size() : 0));
    out += R"({"status":")";
    // Needs no escaping: lyricsStatusText returns only plain lower-case words.
    out += lyricsStatusText(payload.status);
    out += '"';
    if (payload.synced) {
        out += R"(,"synced":)";
        // On failure `out` holds a half-written string, so it is dropped and encode starts again
        // with the library.
        if (!appendWellFormed(out, *payload.synced)) {
            return std::nullopt;
        }
    }
    if (payload.plain) {
        out += R"(,"plain":)";
        if (!appendWellFormed(out, *payload.plain)) {
            return std::nullopt;
        }
    }
    out += R"(,"version":)";
    if (!appendWellFormed(out, payload.version)) {
        return std::nullopt;
    }
    out += '}';
    return out;
}

} // namespace

std::string encode(const LyricsPayload& payload) {
    if (std::optional<std::string> direct = encodeWellFormed(payload)) {
        return std::move(*direct);
    }
    // ordered_json keeps the order of insertion; the default json type would sort the keys and put
    // "plain" first. The order of these assignments must match encodeWellFormed, or the two routes
    // would produce different text.
    nlohmann::ordered_json json;
    json["status"] = std::string(lyricsStatusText(payload.status));
    if (payload.synced) {
        json["synced"] = *payload.synced;
    }
    if (payload.plain) {
        json["plain"] = *payload.plain;
    }
    json["version"] = payload.version;
    // Indent -1 gives compact output, and `false` leaves non-ASCII text unescaped, both as in the
    // direct writer. The replace handler puts U+FFFD where the default one would throw on invalid
    // UTF-8.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<LyricsPayload> decodePayload(std::string_view text) {
    const Json json = parse(text);
    if (!json.is_object()) {
        return std::nullopt;
    }
    std::string status;
    LyricsPayload payload;
    if (!requiredText(json, "status", status) || !requiredText(json, "version", payload.version) ||
        !optionalText(json, "synced", payload.synced) ||
        !optionalText(json, "plain", payload.plain)) {
        return std::nullopt;
    }
    // An unknown status fails the whole payload instead of falling back to None. The version is
    // taken as sent; it is not recomputed from the texts.
    const auto known = lyricsStatusFromText(status);
    if (!known) {
        return std::nullopt;
    }
    payload.status = *known;
    return payload;
}

std::optional<LRCLIBRecord> decodeRecord(std::string_view text) {
    return recordOf(parse(text));
}

// An empty array gives an empty list, which is a different answer from an absent one.
std::optional<std::vector<LRCLIBRecord>> decodeRecords(std::string_view text) {
    const Json json = parse(text);
    if (!json.is_array()) {
        return std::nullopt;
    }
    std::vector<LRCLIBRecord> records;
    records.reserve(json.size());
    for (const Json& element : json) {
        auto record = recordOf(element);
        if (!record) {
            return std::nullopt;
        }
        records.push_back(std::move(*record));
    }
    return records;
}

} // namespace vorrata::LyricsJson
