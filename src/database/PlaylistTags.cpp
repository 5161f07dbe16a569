#include "database/PlaylistTags.h"

#include "base/UnicodeText.h"

#include <nlohmann/json.hpp>

#include <unordered_set>

namespace vorrata::PlaylistTags {

std::vector<std::string> normalize(const std::vector<std::string>& tags) {
    std::vector<std::string> kept;
    // Case-insensitive duplicates are found on lower-cased text compared by canonical
    // equivalence, so "Café" typed composed and decomposed counts once.
    std::unordered_set<std::string, CanonicalTextHash, CanonicalTextEqual> seen;
    for (const auto& tag : tags) {
        std::string_view text = trimWhiteSpace(tag);
        if (!text.empty() && text.front() == '#') {
            text = trimWhiteSpace(text.substr(1));
        }
        if (text.empty() || !seen.insert(toLowerCase(text)).second) {
            continue;
        }
        kept.emplace_back(text);
    }
    return kept;
}

std::optional<std::string> encode(const std::vector<std::string>& tags) {
    auto normalized = normalize(tags);
    if (normalized.empty()) {
        return std::nullopt;
    }
    std::string compact;
    try {
        compact = nlohmann::json(normalized).dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    // Phones read this text as written by an encoder that escapes "/"; a "/" can only occur
    // inside one of the strings here.
    std::string stored;
    stored.reserve(compact.size());
    for (char c : compact) {
        if (c == '/') {
            stored += '\\';
        }
        stored += c;
    }
    return stored;
}

std::vector<std::string> decode(const std::optional<std::string>& text) {
    if (!text) {
        return {};
    }
    auto json = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_array()) {
        return {};
    }
    std::vector<std::string> tags;
    tags.reserve(json.size());
    for (const auto& element : json) {
        if (!element.is_string()) {
            return {};
        }
        tags.push_back(element.get<std::string>());
    }
    return tags;
}

} // namespace vorrata::PlaylistTags
