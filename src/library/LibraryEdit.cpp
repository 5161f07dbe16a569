/*
 * Works out what an edit's change concerns: its wire name, the playlist and song it names, and its
 * conflict key. It also replays a run of edits over a playlist's song list. The accessors visit
 * the change variant and pick a branch at compile time, while the wire names hang on the variant
 * by position, so the order of its alternatives matters here. Nothing keeps state between calls,
 * and no method alters the edit it is called on.
 */
#include "library/LibraryEdit.h"

#include "library/Playlist.h"

#include <algorithm>
#include <type_traits>

namespace vorrata {

namespace {

using Edit = LibraryEdit;

// Wire names in the order of LibraryEdit::Change::Value; Unknown carries its own.
constexpr std::array<std::string_view, 14> kChangeNames{
    "favorite",        "addToPlaylist",      "removeFromPlaylist",    "createPlaylist",
    "archivePlaylist", "restorePlaylist",    "deletePlaylistForever", "renamePlaylist",
    "reorderPlaylist", "addSyncTarget",      "setSyncTarget",         "setWholeLibrary",
    "setConversion",   "replaceAutoPlaylist"};
// Checks the count alone: 14 names plus Unknown, which must stay the last alternative, make 15.
// Two names swapped in the table would still compile, so the order has to be kept by hand.
static_assert(kChangeNames.size() + 1 == std::variant_size_v<Edit::Change::Value>);

template <class T, class... Kinds> constexpr bool kIsOneOf = (std::is_same_v<T, Kinds> || ...);

// A kind left out of this list still compiles, but playlistId() then reports no playlist for it.
template <class T>
constexpr bool kNamesPlaylist =
    kIsOneOf<T, Edit::AddToPlaylist, Edit::RemoveFromPlaylist, Edit::CreatePlaylist,
             Edit::ArchivePlaylist, Edit::RestorePlaylist, Edit::DeletePlaylistForever,
             Edit::RenamePlaylist, Edit::ReorderPlaylist, Edit::ReplaceAutoPlaylist>;

template <class T>
constexpr bool kNamesSong =
    kIsOneOf<T, Edit::Favorite, Edit::AddToPlaylist, Edit::RemoveFromPlaylist>;

// For device "mac", kind Album and id "7" the result is "target:mac:ALBUM:7".
std::string targetKey(std::string_view device, Edit::TargetKind kind, std::string_view targetId) {
    std::string key = "target:";
    key.append(device).append(":").append(targetKindText(kind)).append(":").append(targetId);
    return key;
}

} // namespace

std::optional<std::string> LibraryEdit::Change::playlistId() const {
    return std::visit(
        [](const auto& change) -> std::optional<std::string> {
            // The choice must be made at compile time, because the lambda is also instantiated for
            // kinds that have no playlistId member.
            if constexpr (kNamesPlaylist<std::decay_t<decltype(change)>>) {
                return change.playlistId;
            } else {
                return std::nullopt;
            }
        },
        value);
}

std::optional<std::string> LibraryEdit::Change::songId() const {
    return std::visit(
        [](const auto& change) -> std::optional<std::string> {
            if constexpr (kNamesSong<std::decay_t<decltype(change)>>) {
                return change.songId;
            } else {
                return std::nullopt;
            }
        },
        value);
}

std::string_view LibraryEdit::Change::name() const noexcept {
    // Unknown has index 14, one past the table's last entry, so it must be handled before the
    // lookup. Its view points into this change's own string and holds only while that string lives
    // unchanged.
    if (const auto* unknown = as<Unknown>()) {
        return unknown->type;
    }
    return kChangeNames[value.index()];
}

std::optional<size_t> LibraryEdit::Change::indexOfName(std::string_view name) noexcept {
    const auto* found = std::find(kChangeNames.begin(), kChangeNames.end(), name);
    if (found == kChangeNames.end()) {
        return std::nullopt;
    }
    // The distance from the start is the variant index: "createPlaylist" gives 3, the place of
    // CreatePlaylist in Value.
    return static_cast<size_t>(found - kChangeNames.begin());
}

LibraryEdit LibraryEdit::relayCopy() const {
    LibraryEdit copy = *this;
    if (copy.track) {
        copy.track->art.reset();
    }
    // Uses std::get_if directly because as() gives only const access, and the list is edited in
    // place here.
    if (auto* list = std::get_if<ReplaceAutoPlaylist>(&copy.change.value)) {
        for (auto& [songId, info] : list->tracks) {
            info.art.reset();
        }
        list->arts.clear();
    }
    return copy;
}

std::string LibraryEdit::key() const {
    return std::visit(
        [this](const auto& change) -> std::string {
            using T = std::decay_t<decltype(change)>;
            if constexpr (std::is_same_v<T, Favorite>) {
                return "fav:" + change.songId;
            } else if constexpr (kIsOneOf<T, AddToPlaylist, RemoveFromPlaylist>) {
                // Adding and removing share one key per playlist and song, so the newer of the two
                // decides the membership.
                return "member:" + change.playlistId + ":" + change.songId;
            } else if constexpr (kIsOneOf<T, CreatePlaylist, ArchivePlaylist, RestorePlaylist,
                                          DeletePlaylistForever>) {
                // These four kinds compete for one state: a newer restore, for example, outdoes an
                // older archive of the same playlist.
                return "state:" + change.playlistId;
            } else if constexpr (std::is_same_v<T, RenamePlaylist>) {
                return "name:" + change.playlistId;
            } else if constexpr (std::is_same_v<T, ReorderPlaylist>) {
                return "order:" + change.playlistId;
            } else if constexpr (std::is_same_v<T, AddSyncTarget>) {
                // The author adds to its own selection, so it competes with the desktop's
                // setSyncTarget for that device and item.
                return targetKey(deviceId, change.kind, change.targetId);
            } else if constexpr (std::is_same_v<T, SetSyncTarget>) {
                // Takes the device named in the change, not the edit's author, since one device
                // may set another's selection.
                return targetKey(change.device, change.kind, change.targetId);
            } else if constexpr (std::is_same_v<T, SetWholeLibrary>) {
                // FULL_LIBRARY stands where targetKindText would put a kind and differs from its
                // four texts.
                return "target:" + change.device + ":FULL_LIBRARY";
            } else if constexpr (std::is_same_v<T, SetConversion>) {
                return "convert:" + change.device;
            } else if constexpr (std::is_same_v<T, ReplaceAutoPlaylist>) {
                return "auto:" + change.playlistId;
            } else {
                // A kind added to the variant without a branch above stops the build here instead
                // of passing as unknown.
                static_assert(std::is_same_v<T, Unknown>);
                return "unknown:" + id;
            }
        },
        change.value);
}

std::string_view targetKindText(LibraryEdit::TargetKind kind) noexcept {
    switch (kind) {
    case LibraryEdit::TargetKind::Song:
        return "SONG";
    case LibraryEdit::TargetKind::Playlist:
        return "PLAYLIST";
    case LibraryEdit::TargetKind::Artist:
        return "ARTIST";
    case LibraryEdit::TargetKind::Album:
        return "ALBUM";
    }
    // Reached only by a value outside the four enumerators, such as one made by a cast.
    return "SONG";
}

std::vector<std::string> playlistMembersAfter(std::vector<std::string> members,
                                              std::string_view playlistId,
                                              const std::vector<LibraryEdit>& edits) {
    // The Favorites playlist follows the favourite flags, newest first.
    const bool favorites = playlistId == "auto_favorites";
    // Edits are taken as they come and not sorted by their time, so the caller must pass them in
    // order: adding a song and then removing it leaves it out, the reverse leaves it in.
    for (const LibraryEdit& edit : edits) {
        const LibraryEdit::Change& change = edit.change;
        if (const auto* favorite = change.as<Edit::Favorite>()) {
            if (favorites) {
                // Erasing first keeps the song from appearing twice and moves one already listed
                // to the front: with a, b, c, favouriting c gives c, a, b, and unfavouriting it
                // gives a, b.
                std::erase(members, favorite->songId);
                if (favorite->on) {
                    members.insert(members.begin(), favorite->songId);
                }
            }
        } else if (const auto* add = change.as<Edit::AddToPlaylist>()) {
            // A song already in the list keeps its place; adding it again does not move it to the
            // end.
            if (add->playlistId == playlistId &&
                std::find(members.begin(), members.end(), add->songId) == members.end()) {
                members.push_back(add->songId);
            }
        } else if (const auto* removal = change.as<Edit::RemoveFromPlaylist>()) {
            if (removal->playlistId == playlistId) {
                std::erase(members, removal->songId);
            }
        } else if (const auto* reorder = change.as<Edit::ReorderPlaylist>()) {
            if (reorder->playlistId == playlistId) {
                members = PlaylistOrder::knownIdsInOrder(reorder->trackIds, members);
            }
        }
    }
    return members;
}

std::optional<LibraryEdit::TargetKind> targetKindFromText(std::string_view text) noexcept {
    // Comparing against targetKindText keeps the spellings in one place, but a new kind must also
    // be added to this list to be recognised.
    for (auto kind : {LibraryEdit::TargetKind::Song, LibraryEdit::TargetKind::Playlist,
                      LibraryEdit::TargetKind::Artist, LibraryEdit::TargetKind::Album}) {
        if (targetKindText(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace vorrata
