/*
 * Builds a sync selection from stored rows and carries it to JSON and back. fromRows sorts the
 * targets, so the same rows in another order give an equal selection and the same text. toJson and
 * fromJson keep the order they are given and sort nothing.
 */
#include "database/SyncSelection.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <tuple>

namespace vorrata {

SyncSelection SyncSelection::fromRows(const std::vector<SyncConfigRow>& rows) {
    SyncSelection selection;
    for (const auto& row : rows) {
        if (row.syncType == SyncTargetType::FullLibrary) {
            // The row's targetId is dropped here; targets from other rows are still kept beside
            // the flag.
            selection.wholeLibrary = true;
        } else {
            selection.targets.push_back(
                Target{std::string(syncTargetTypeText(row.syncType)), row.targetId});
        }
    }
    // Rows PLAYLIST b, ALBUM z, PLAYLIST a come out as ALBUM z, PLAYLIST a, PLAYLIST b.
    std::sort(selection.targets.begin(), selection.targets.end(),
              [](const Target& a, const Target& b) {
                  return std::tie(a.kind, a.id) < std::tie(b.kind, b.id);
              });
    return selection;
}

std::string SyncSelection::toJson() const {
    nlohmann::ordered_json json;
    json["wholeLibrary"] = wholeLibrary;
    // Set even without targets, because fromJson rejects text that lacks the array.
    json["targets"] = nlohmann::ordered_json::array();
    for (const auto& target : targets) {
        nlohmann::ordered_json item;
        item["kind"] = target.kind;
        item["id"] = target.id;
        json["targets"].push_back(std::move(item));
    }
    return json.dump();
}

std::optional<SyncSelection> SyncSelection::fromJson(std::string_view text) {
    // Unparsable text yields a discarded value, which is no object, so the next check catches it
    // too.
    const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto whole = json.find("wholeLibrary");
    const auto targets = json.find("targets");
    if (whole == json.end() || !whole->is_boolean() || targets == json.end() ||
        !targets->is_array()) {
        return std::nullopt;
    }
    SyncSelection selection;
    selection.wholeLibrary = whole->get<bool>();
    for (const auto& item : *targets) {
        if (!item.is_object()) {
            // One malformed target rejects the whole selection instead of silently shortening it.
            return std::nullopt;
        }
        const auto kind = item.find("kind");
        const auto id = item.find("id");
        if (kind == item.end() || !kind->is_string() || id == item.end() || !id->is_string()) {
            return std::nullopt;
        }
        selection.targets.push_back(Target{kind->get<std::string>(), id->get<std::string>()});
    }
    return selection;
}

} // namespace vorrata
