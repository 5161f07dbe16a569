/*
 * Works on copies, so the caller's tags stay as they were until it assigns a result. An empty
 * optional means that the rule does not apply, which differs from a result holding an empty list.
 */
#include "ui/kit/TagEntry.h"

#include "database/PlaylistTags.h"

namespace vorrata::TagEntry {

std::optional<State> entryChanged(const std::vector<std::string>& tags, const std::string& entry) {
    if (entry.find(',') == std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::string> list = tags;
    // For "a,b,c" the loop appends "a" and "b" and ends with start at 4, leaving "c".
    size_t start = 0;
    for (size_t comma = entry.find(','); comma != std::string::npos;
         comma = entry.find(',', start)) {
        list.push_back(entry.substr(start, comma - start));
        start = comma + 1;
    }
    // After a trailing comma start equals the length, for which substr returns an empty string.
    return State{PlaylistTags::normalize(list), entry.substr(start)};
}

State submit(const std::vector<std::string>& tags, const std::string& entry) {
    std::vector<std::string> list = tags;
    list.push_back(entry);
    return State{PlaylistTags::normalize(list), {}};
}

std::optional<std::vector<std::string>> deleteKey(const std::vector<std::string>& tags,
                                                  const std::string& entry) {
    if (!entry.empty() || tags.empty()) {
        return std::nullopt;
    }
    return std::vector<std::string>(tags.begin(), tags.end() - 1);
}

std::vector<std::string> removeAt(const std::vector<std::string>& tags, std::ptrdiff_t position) {
    std::vector<std::string> list = tags;
    // The sign is tested first because the cast would turn a negative position into a huge one.
    if (position >= 0 && static_cast<size_t>(position) < list.size()) {
        list.erase(list.begin() + position);
    }
    return list;
}

} // namespace vorrata::TagEntry
