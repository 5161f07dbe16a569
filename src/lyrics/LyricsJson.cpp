/*
 * Turns lyrics payloads into JSON text and reads payloads and service records back, with a strict
 * check of each field's type. Malformed text is no separate case: it parses to a value that is
 * neither object nor array, so the shape check every decoder starts with turns it into an absent
 * result. A decoder returns either a complete value or nothing, never a half-filled one.
 */
#include "lyrics/LyricsJson.h"

#include <nlohmann/json.hpp>

#include <limits>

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

// Here null counts as a fault too, but an empty string passes. On false, `out` keeps its old
// value.
bool requiredText(const Json& object, const char* key, std::string& out) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// With exceptions off, bad input yields a discarded value instead of a throw, so callers must test
// the type before they use the result.
Json parse(std::string_view json) {
    return Json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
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
    // The unsigned test has to come first, because is_number_integer() is true for unsigned values
    // as well. An id of 9223372036854775808 is refused here, where a plain cast would make it
    // negative; -5 takes the next branch, and 3.0 is refused as no integer.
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
    // Whole and fractional numbers both pass: 215 and 215.4 are each read as a double.
    if (duration == object.end() || !duration->is_number()) {
        return std::nullopt;
    }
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

} // namespace

std::string encode(const LyricsPayload& payload) {
    // The ordered type writes the keys in the order they are set here, where the plain one would
    // sort them.
    nlohmann::ordered_json json;
    json["status"] = std::string(lyricsStatusText(payload.status));
    // An absent text leaves its key out, and optionalText reads that back as absent; an empty text
    // is still written.
    if (payload.synced) {
        json["synced"] = *payload.synced;
    }
    if (payload.plain) {
        json["plain"] = *payload.plain;
    }
    json["version"] = payload.version;
    // Compact output with non-ASCII characters left as they are. Invalid UTF-8 becomes the
    // replacement character, since the default handler would throw.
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
    // A status word that is not known refuses the whole payload, even when its texts are readable.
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

std::optional<std::vector<LRCLIBRecord>> decodeRecords(std::string_view text) {
    const Json json = parse(text);
    if (!json.is_array()) {
        return std::nullopt;
    }
    std::vector<LRCLIBRecord> records;
    records.reserve(json.size());
    // One bad element refuses the whole list, while an empty array gives an empty list, not an
    // absent one.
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
