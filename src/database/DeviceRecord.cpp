/*
 * Translates sync target types and approvals to their database texts and back. Each enum has one
 * table, which textOf searches by value and parse by text, so the two directions cannot drift
 * apart.
 */
#include "database/DeviceRecord.h"

#include <array>
#include <utility>

namespace vorrata {
namespace {

// Existing rows hold these texts. If one is changed here, DeviceReadStore no longer recognises the
// rows that carry the old text and skips them.
constexpr std::array<std::pair<SyncTargetType, std::string_view>, 5> kSyncTargetTexts{{
    {SyncTargetType::FullLibrary, "FULL_LIBRARY"},
    {SyncTargetType::Playlist, "PLAYLIST"},
    {SyncTargetType::Album, "ALBUM"},
    {SyncTargetType::Artist, "ARTIST"},
    {SyncTargetType::Song, "SONG"},
}};

// Changing one of these turns phones stored with the old text into pending ones when they are
// read.
constexpr std::array<std::pair<DeviceApproval, std::string_view>, 3> kApprovalTexts{{
    {DeviceApproval::Pending, "pending"},
    {DeviceApproval::Approved, "approved"},
    {DeviceApproval::Denied, "denied"},
}};

template <class Enum, size_t N>
std::string_view textOf(const std::array<std::pair<Enum, std::string_view>, N>& table,
                        Enum value) noexcept {
    for (const auto& [candidate, text] : table) {
        if (candidate == value) {
            return text;
        }
    }
    // Reached only for a value the table lacks, so a new enum case needs an entry there too.
    return {};
}

template <class Enum, size_t N>
std::optional<Enum> parse(const std::array<std::pair<Enum, std::string_view>, N>& table,
                          std::string_view text) noexcept {
    for (const auto& [value, candidate] : table) {
        if (candidate == text) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

std::string_view syncTargetTypeText(SyncTargetType type) noexcept {
    return textOf(kSyncTargetTexts, type);
}

std::optional<SyncTargetType> parseSyncTargetType(std::string_view text) noexcept {
    return parse(kSyncTargetTexts, text);
}

std::string_view deviceApprovalText(DeviceApproval approval) noexcept {
    return textOf(kApprovalTexts, approval);
}

std::optional<DeviceApproval> parseDeviceApproval(std::string_view text) noexcept {
    return parse(kApprovalTexts, text);
}

} // namespace vorrata
