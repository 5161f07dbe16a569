/*
 * Tags pass through normalize on their way to storage, while reading returns the stored list
 * unchanged; the JSON itself is left to TextListJson.
 */
#include "database/PlaylistTags.h"

#include "base/UnicodeText.h"
#include "database/TextListJson.h"

#include <unordered_set>

namespace vorrata::PlaylistTags {

std::vector<std::string> normalize(const std::vector<std::string>& tags) {
    std::vector<std::string> kept;
    // Case-insensitive duplicates are found on lower-cased text compared by canonical
    // equivalence, so "Café" typed composed and decomposed counts once.
    std::unordered_set<std::string, CanonicalTextHash, CanonicalTextEqual> seen;
    for (const auto& tag : tags) {
        std::string_view text = trimWhiteSpace(tag);
        // Only one "#" goes: " # Rock " becomes "Rock", but "##Rock" becomes "#Rock".
        if (!text.empty() && text.front() == '#') {
            text = trimWhiteSpace(text.substr(1));
        }
        // The insert both tests and records the lower-cased form, so "Rock" followed by "#rock"
        // keeps only "Rock".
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
    return TextListJson::encode(normalized);
}

std::vector<std::string> decode(const std::optional<std::string>& text) {
    return text ? TextListJson::decode(*text) : std::vector<std::string>{};
}

} // namespace vorrata::PlaylistTags
