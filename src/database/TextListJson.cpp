#include "database/TextListJson.h"

#include <nlohmann/json.hpp>

namespace vorrata::TextListJson {

std::optional<std::string> encode(const std::vector<std::string>& texts) {
    std::string compact;
    try {
        compact = nlohmann::json(texts).dump();
    } catch (const nlohmann::json::exception&) {
        // Only text that is not UTF-8 fails here: the answer says "not storable" and the
        // caller refuses the input with its own error.
        return std::nullopt;
    }
    // A "/" can only occur inside one of the strings, so each one is escaped.
    std::string stored;
    stored.reserve(compact.size() + compact.size() / 8);
    for (char c : compact) {
        if (c == '/') {
            stored += '\\';
        }
        stored += c;
    }
    return stored;
}

std::vector<std::string> decode(std::string_view text) {
    auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_array()) {
        return {};
    }
    std::vector<std::string> texts;
    texts.reserve(json.size());
    for (const auto& element : json) {
        if (!element.is_string()) {
            return {};
        }
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

} // namespace vorrata::TextListJson
