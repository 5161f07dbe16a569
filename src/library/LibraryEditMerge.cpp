#include "library/LibraryEditMerge.h"

#include <algorithm>
#include <type_traits>

namespace vorrata::LibraryEditMerge {

namespace {

using Edit = LibraryEdit;

bool isAutoPlaylist(std::string_view playlistId) noexcept {
    return playlistId.starts_with("auto_");
}

// An ordinary playlist that was never deleted for good.
bool livePlaylist(std::string_view playlistId, const Context& context) noexcept {
    return !isAutoPlaylist(playlistId) && !context.playlistDeletedForever;
}

// The desktop may change any registered device's settings; a phone only its own, and only when
// it may choose.
bool deviceRule(const Edit& edit, std::string_view device, const Context& context) noexcept {
    if (edit.deviceId == kDesktopDeviceId) {
        return context.deviceKnown;
    }
    return edit.deviceId == device && context.deviceKnown && context.deviceMayChoose;
}

bool passesConditions(const Edit& edit, const Context& context) noexcept {
    return std::visit(
        [&](const auto& c) -> bool {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Edit::Favorite>) {
                return context.songExists;
            } else if constexpr (std::is_same_v<T, Edit::AddToPlaylist>) {
                return livePlaylist(c.playlistId, context) && context.songExists &&
                       context.playlistExists;
            } else if constexpr (std::is_same_v<T, Edit::CreatePlaylist>) {
                return livePlaylist(c.playlistId, context) && !context.playlistExists;
            } else if constexpr (std::is_same_v<T, Edit::RemoveFromPlaylist> ||
                                 std::is_same_v<T, Edit::ArchivePlaylist> ||
                                 std::is_same_v<T, Edit::RestorePlaylist> ||
                                 std::is_same_v<T, Edit::DeletePlaylistForever> ||
                                 std::is_same_v<T, Edit::RenamePlaylist> ||
                                 std::is_same_v<T, Edit::ReorderPlaylist>) {
                return livePlaylist(c.playlistId, context) && context.playlistExists;
            } else if constexpr (std::is_same_v<T, Edit::AddSyncTarget>) {
                return deviceRule(edit, edit.deviceId, context) && context.targetExists;
            } else if constexpr (std::is_same_v<T, Edit::SetSyncTarget>) {
                // Switching an item off needs no existing target: it may have been removed.
                return deviceRule(edit, c.device, context) && (!c.on || context.targetExists);
            } else if constexpr (std::is_same_v<T, Edit::SetWholeLibrary>) {
                return deviceRule(edit, c.device, context);
            } else if constexpr (std::is_same_v<T, Edit::SetConversion>) {
                const auto& rates = Edit::kConversionBitrates;
                return deviceRule(edit, c.device, context) &&
                       std::find(rates.begin(), rates.end(), c.bitrate) != rates.end();
            } else if constexpr (std::is_same_v<T, Edit::ReplaceAutoPlaylist>) {
                // Automatic lists are refilled by this computer alone, and Favorites follows
                // the favourite flags rather than whole-list replacement.
                return edit.deviceId == kDesktopDeviceId && isAutoPlaylist(c.playlistId) &&
                       c.playlistId != "auto_favorites" && context.playlistExists &&
                       !context.playlistDeletedForever;
            } else {
                static_assert(std::is_same_v<T, Edit::Unknown>);
                return false;
            }
        },
        edit.change.value);
}

} // namespace

bool isNewer(const LibraryEdit& edit, const Stamp& stamp) noexcept {
    if (edit.at != stamp.at) {
        return edit.at > stamp.at;
    }
    // std::string compares through char_traits<char>, which orders bytes as unsigned: the
    // byte order of UTF-8, which is also code point order.
    return edit.id > stamp.id;
}

Decision decide(const LibraryEdit& edit, const Context& context) noexcept {
    if (context.alreadyApplied) {
        return Decision::Duplicate;
    }
    if (!passesConditions(edit, context)) {
        return Decision::Dropped;
    }
    if (!context.latest || isNewer(edit, *context.latest)) {
        return Decision::Apply;
    }
    return Decision::Superseded;
}

Ruling decideWithRestamp(const LibraryEdit& edit, const Context& context) {
    Ruling ruling{edit, decide(edit, context)};
    if (ruling.decision != Decision::Superseded || edit.deviceId != kDesktopDeviceId ||
        !context.latest) {
        return ruling;
    }
    int64_t at = 0;
    if (__builtin_add_overflow(context.latest->at, 1, &at)) {
        return ruling;
    }
    ruling.edit.at = at;
    ruling.decision = decide(ruling.edit, context);
    return ruling;
}

Ruling ArrivalOrder::decide(const LibraryEdit& edit, const Context& context) const {
    Ruling ruling{edit, Decision::Dropped};
    int64_t allowed = 0;
    const bool ahead =
        !__builtin_add_overflow(mReceivedAt, kClockSkewMs, &allowed) && edit.at > allowed;
    if (ahead) {
        ruling.edit.at = mReceivedAt;
    }
    ruling.decision = LibraryEditMerge::decide(ruling.edit, context);
    if (ruling.decision != Decision::Superseded || !context.latest) {
        return ruling;
    }
    if (!ahead) {
        // Only an edit of its own device, earlier in this batch, is known to be older.
        auto found = mApplied.find(context.latest->id);
        if (found == mApplied.end() || mDevices[found->second] != edit.deviceId) {
            return ruling;
        }
    }
    int64_t at = 0;
    if (__builtin_add_overflow(context.latest->at, 1, &at)) {
        return ruling;
    }
    ruling.edit.at = at;
    ruling.decision = LibraryEditMerge::decide(ruling.edit, context);
    return ruling;
}

void ArrivalOrder::applied(const Ruling& ruling) {
    const std::string& device = ruling.edit.deviceId;
    // Most batches hold the edits of one device, a relay page those of a few.
    auto known = std::find(mDevices.begin(), mDevices.end(), device);
    if (known == mDevices.end()) {
        known = mDevices.insert(mDevices.end(), device);
    }
    mApplied.insert_or_assign(ruling.edit.id, static_cast<size_t>(known - mDevices.begin()));
}

} // namespace vorrata::LibraryEditMerge
