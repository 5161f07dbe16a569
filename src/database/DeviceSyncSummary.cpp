/*
 * Turns a phone's sync rows and conversion settings into short display texts, counting the rows
 * afresh for each kind and storing nothing.
 */
#include "database/DeviceSyncSummary.h"

#include <algorithm>

namespace vorrata::DeviceSyncSummary {
namespace {

struct KindNouns {
    SyncTargetType type;
    const char* singular;
    const char* plural;
};

// The order here is the order in the text, and a sync type without an entry is not counted.
constexpr KindNouns kKinds[] = {
    {SyncTargetType::Playlist, "playlist", "playlists"},
    {SyncTargetType::Artist, "artist", "artists"},
    {SyncTargetType::Album, "album", "albums"},
    {SyncTargetType::Song, "song", "songs"},
};

} // namespace

std::string text(const std::vector<SyncConfigRow>& rows) {
    auto ofType = [&](SyncTargetType type) {
        return std::count_if(rows.begin(), rows.end(),
                             [&](const SyncConfigRow& row) { return row.syncType == type; });
    };
    // A single whole-library row outranks the rest: with it and 3 song rows the text is still
    // "Whole library".
    if (ofType(SyncTargetType::FullLibrary) > 0) {
        return "Whole library";
    }
    std::string summary;
    for (const auto& kind : kKinds) {
        const auto n = ofType(kind.type);
        if (n == 0) {
            continue;
        }
        if (!summary.empty()) {
            summary += ", ";
        }
        summary += std::to_string(n) + " " + (n == 1 ? kind.singular : kind.plural);
    }
    // Still empty when `rows` is empty or holds no kind listed in kKinds.
    return summary.empty() ? "Nothing selected" : summary;
}

std::string conversionText(const DeviceRecord& device) {
    if (!device.convertLossless) {
        return "Original";
    }
    return std::to_string(device.convertBitrate) + " AAC";
}

} // namespace vorrata::DeviceSyncSummary
