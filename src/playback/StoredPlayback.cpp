/*
 * Writes the saved queue as a JSON object and reads it back. Decoding is all or nothing: the
 * fields are looked up and their types checked before a value is filled, and a failure at any step
 * gives none. Only types and the integer range of the index are checked, so an index outside
 * songIds or an unknown repeatMode text still decodes.
 */
#include "playback/StoredPlayback.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

namespace vorrata {

std::string StoredPlayback::toJson() const {
    // The JSON library writes NaN and infinity as null, which fromJson would reject as not a
    // number.
    if (!std::isfinite(positionSec)) {
        throw std::invalid_argument("positionSec is not a finite number");
    }
    nlohmann::ordered_json json;
    json["songIds"] = songIds;
    json["index"] = index;
    json["positionSec"] = positionSec;
    json["shuffle"] = shuffle;
    json["repeatMode"] = repeatMode;
    json["contextType"] = contextType;
    if (contextId) {
        json["contextId"] = *contextId;
    }
    return json.dump();
}

std::optional<StoredPlayback> StoredPlayback::fromJson(std::string_view text) noexcept {
    try {
        const auto json = nlohmann::json::parse(text);
        if (!json.is_object()) {
            return std::nullopt;
        }
        // Gives null for a missing key; the pointers lead into json and are valid only while it
        // lives.
        auto field = [&](const char* key) -> const nlohmann::json* {
            auto it = json.find(key);
            return it == json.end() ? nullptr : &*it;
        };
        const auto* ids = field("songIds");
        const auto* index = field("index");
        const auto* position = field("positionSec");
        const auto* shuffle = field("shuffle");
        const auto* repeat = field("repeatMode");
        const auto* contextType = field("contextType");
        const auto* contextId = field("contextId");
        if (!ids || !ids->is_array() || !index || !index->is_number_integer() || !position ||
            !position->is_number() || !shuffle || !shuffle->is_boolean() || !repeat ||
            !repeat->is_string() || !contextType || !contextType->is_string() ||
            (contextId && !contextId->is_null() && !contextId->is_string())) {
            return std::nullopt;
        }
        StoredPlayback value;
        for (const auto& id : *ids) {
            if (!id.is_string()) {
                return std::nullopt;
            }
            value.songIds.push_back(id.get<std::string>());
        }
        // The parser keeps non-negative integers as unsigned, so 9223372036854775808 passes the
        // integer check but would turn negative in an int64_t.
        if (index->is_number_unsigned() && index->get<uint64_t>() > uint64_t(INT64_MAX)) {
            return std::nullopt;
        }
        value.index = index->get<int64_t>();
        value.positionSec = position->get<double>();
        value.shuffle = shuffle->get<bool>();
        value.repeatMode = repeat->get<std::string>();
        value.contextType = contextType->get<std::string>();
        // A null contextId ends up the same as a missing one.
        if (contextId && contextId->is_string()) {
            value.contextId = contextId->get<std::string>();
        }
        return value;
    } catch (const std::exception&) {
        // A value of the wrong type reads as no stored playback, as documented.
        return std::nullopt;
    }
}

} // namespace vorrata
