// The edit log. One write transaction per edit holds the whole road: the merge context read
// from the log and the library, the decision, the change and the log row, so an edit's effect
// and its record commit together or not at all. The log row is what makes the merge
// repeatable: a second arrival of an edit is a duplicate, and the newest row of a conflict key
// is what a later edit must beat.

#include "database/EditLogSteps.h"

#include "base/Log.h"
#include "database/FavoriteSteps.h"
#include "database/KeyPermission.h"
#include "database/PlaylistSteps.h"
#include "database/SqlSteps.h"
#include "lib/sqlite/Transaction.h"
#include "library/LibraryEditJson.h"
#include "library/Playlist.h"

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace vorrata::EditLogSteps {
namespace {

using Decision = LibraryEditMerge::Decision;
using SqlSteps::countAboveZero;
using SqlSteps::run;

constexpr const char* kInsertSyncTarget =
    "INSERT OR IGNORE INTO device_sync_config (deviceId, syncType, targetId) VALUES (?, ?, ?)";
constexpr const char* kDeleteSyncTarget =
    "DELETE FROM device_sync_config WHERE deviceId = ? AND syncType = ? AND targetId = ?";

// A fixed table per kind: the kind comes from outside, the table name never does.
const char* targetCountQuery(LibraryEdit::TargetKind kind) {
    switch (kind) {
    case LibraryEdit::TargetKind::Playlist:
        return "SELECT COUNT(*) FROM playlists WHERE id = ?";
    case LibraryEdit::TargetKind::Artist:
        return "SELECT COUNT(*) FROM artists WHERE id = ?";
    case LibraryEdit::TargetKind::Album:
        return "SELECT COUNT(*) FROM albums WHERE id = ?";
    case LibraryEdit::TargetKind::Song:
        break;
    }
    return "SELECT COUNT(*) FROM songs WHERE id = ?";
}

// The device whose sync settings a change concerns: a device adds targets to its own
// selection; the other three kinds name the device.
std::optional<std::string> syncDevice(const LibraryEdit& edit) {
    const auto& change = edit.change;
    if (change.as<LibraryEdit::AddSyncTarget>()) {
        return edit.deviceId;
    }
    if (const auto* c = change.as<LibraryEdit::SetSyncTarget>()) {
        return c->device;
    }
    if (const auto* c = change.as<LibraryEdit::SetWholeLibrary>()) {
        return c->device;
    }
    if (const auto* c = change.as<LibraryEdit::SetConversion>()) {
        return c->device;
    }
    return std::nullopt;
}

bool logHoldsDeleteForever(Transaction& tx, const std::string& playlistId) {
    auto statement = tx.prepare("SELECT body FROM library_edits WHERE key = ?");
    statement.bindAll("state:" + playlistId);
    const LibraryEdit::Change wanted{LibraryEdit::DeletePlaylistForever{playlistId}};
    while (statement.step()) {
        auto body = statement.row().optional<std::string>("body");
        if (!body) {
            continue;
        }
        try {
            if (libraryEditFromJsonText(*body).change == wanted) {
                return true;
            }
        } catch (const LibraryEditJsonError&) {
            // A body this build cannot read says nothing about the playlist.
            logCaught("EditLogSteps", "passing over an unreadable edit of " + playlistId);
        }
    }
    return false;
}

} // namespace

Decision decideAndApply(const LibraryEdit& edit, WriteTransaction& tx, int64_t appliedAt,
                        std::optional<int64_t> relaySeq) {
    FavoriteSteps::FavoriteRun favorites;
    const auto decision = decideAndApply(edit, tx, appliedAt, relaySeq, favorites);
    favorites.finish(tx);
    return decision;
}

Decision decideAndApply(const LibraryEdit& edit, WriteTransaction& tx, int64_t appliedAt,
                        std::optional<int64_t> relaySeq, FavoriteSteps::FavoriteRun& favorites,
                        LibraryEditMerge::ArrivalOrder* arrival) {
    const auto context = mergeContext(edit, tx);
    // Beyond what a batch's own order says, only edits that have not been through the relay
    // may be re-stamped: a relayed edit's time is what every other device judged it by.
    const auto ruling =
        arrival    ? arrival->decide(edit, context)
        : relaySeq ? LibraryEditMerge::Ruling{edit, LibraryEditMerge::decide(edit, context)}
                   : LibraryEditMerge::decideWithRestamp(edit, context);
    switch (ruling.decision) {
    case Decision::Apply:
        applyChange(ruling.edit, tx, favorites);
        recordEdit(ruling.edit, tx, appliedAt, relaySeq);
        if (arrival) {
            arrival->applied(ruling);
        }
        break;
    case Decision::Duplicate:
        if (relaySeq) {
            // An edit logged here comes back from the relay: its row learns its number.
            run(tx, "UPDATE library_edits SET relaySeq = ? WHERE id = ? AND relaySeq IS NULL",
                *relaySeq, edit.id);
        }
        break;
    case Decision::Superseded:
    case Decision::Dropped:
        break;
    }
    return ruling.decision;
}

LibraryEditMerge::Context mergeContext(const LibraryEdit& edit, Transaction& tx) {
    LibraryEditMerge::Context context;
    context.alreadyApplied =
        countAboveZero(tx, "SELECT COUNT(*) FROM library_edits WHERE id = ?", edit.id);
    {
        auto statement = tx.prepare(
            "SELECT at, id FROM library_edits WHERE key = ? ORDER BY at DESC, id DESC LIMIT 1");
        statement.bindAll(edit.key());
        if (statement.step()) {
            auto row = statement.row();
            context.latest =
                LibraryEditMerge::Stamp{row.get<int64_t>("at"), row.get<std::string>("id")};
        }
    }
    if (auto playlistId = edit.change.playlistId()) {
        context.playlistExists =
            countAboveZero(tx, "SELECT COUNT(*) FROM playlists WHERE id = ?", *playlistId);
        context.playlistDeletedForever = logHoldsDeleteForever(tx, *playlistId);
    }
    if (auto songId = edit.change.songId()) {
        context.songExists = countAboveZero(tx, "SELECT COUNT(*) FROM songs WHERE id = ?", *songId);
    }
    if (const auto* c = edit.change.as<LibraryEdit::AddSyncTarget>()) {
        context.targetExists = countAboveZero(tx, targetCountQuery(c->kind), c->targetId);
    } else if (const auto* c = edit.change.as<LibraryEdit::SetSyncTarget>()) {
        context.targetExists = countAboveZero(tx, targetCountQuery(c->kind), c->targetId);
    }
    if (auto device = syncDevice(edit)) {
        context.deviceKnown =
            countAboveZero(tx, "SELECT COUNT(*) FROM devices WHERE id = ?", *device);
        // No key row, or no permissions stored, leaves the device free to choose.
        auto permissions = SqlSteps::first<std::string>(
            tx, "SELECT permissions FROM device_keys WHERE device_id = ?", *device);
        if (permissions) {
            context.deviceMayChoose =
                parsePermissions(*permissions).contains(KeyPermission::Choose);
        }
    }
    return context;
}

void applyChange(const LibraryEdit& edit, WriteTransaction& tx) {
    FavoriteSteps::FavoriteRun favorites;
    applyChange(edit, tx, favorites);
    favorites.finish(tx);
}

void applyChange(const LibraryEdit& edit, WriteTransaction& tx,
                 FavoriteSteps::FavoriteRun& favorites) {
    // The merge rules keep every other change away from the Favorites playlist; one that
    // names it all the same meets the playlist as the changes before it left it.
    if (edit.change.playlistId() == FavoriteSteps::favoritesPlaylistId()) {
        favorites.finish(tx);
    }
    std::visit(
        [&](const auto& c) {
            using Kind = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<Kind, LibraryEdit::Favorite>) {
                favorites.apply(tx, c.songId, c.on, edit.at);
            } else if constexpr (std::is_same_v<Kind, LibraryEdit::AddToPlaylist>) {
                PlaylistSteps::appendPlaylistSong(tx, c.songId, c.playlistId);
            } else if constexpr (std::is_same_v<Kind, LibraryEdit::RemoveFromPlaylist>) {
                run(tx, "DELETE FROM playlist_songs WHERE playlistId = ? AND songId = ?",
                    c.playlistId, c.songId);
            } else if constexpr (std::is_same_v<Kind, LibraryEdit::CreatePlaylist>) {
                run(tx, "INSERT INTO playlists (id, name, isAuto) VALUES (?, ?, 0)", c.playlistId,
                    c.name);
                addCreatedPlaylistToSelection(tx, edit.deviceId, c.playlistId);
            } else if constexpr (std::is_same_v<Kind, LibraryEdit::ArchivePlaylist>) {
                run(tx, "UPDATE playlists SET archivedAt = ? WHERE id = ?", edit.at, c.playlistId);
            } else if constexpr (std::is_same_v<Kind, LibraryEdit::RestorePlaylist>) {
                run(tx, "UPDATE playlists SET archivedAt = NULL WHERE id = ?", c.playlistId);
            } else if constexpr (std::is_same_v<Kind, LibraryEdit::DeletePlaylistForever>) {
                PlaylistSteps::deletePlaylistRows(tx, c.playlistId);
            } else if constexpr (std::is_same_v<Kind, LibraryEdit::RenamePlaylist>) {
                run(tx, "UPDATE playlists SET name = ? WHERE id = ?", c.name, c.playlistId);
            } else if constexpr (std::is_same_v<Kind, LibraryEdit::ReorderPlaylist>) {
                std::vector<std::string> current;
                auto members = tx.prepare(
                    "SELECT songId FROM playlist_songs WHERE playlistId = ? ORDER BY position");
                members.bindAll(c.playlistId);
                while (members.step()) {
                    current.push_back(members.row().get<std::string>("songId"));
                }
                auto update = tx.prepare("UPDATE playlist_songs SET position = ? "
                                         "WHERE playlistId = ? AND songId = ?");
                int64_t position = 0;
                for (const auto& songId : PlaylistOrder::knownIdsInOrder(c.trackIds, current)) {
                    update.reset();
                    update.bindAll(position++, c.playlistId, songId);
                    update.run();
                }
            } else if constexpr (std::is_same_v<Kind, LibraryEdit::AddSyncTarget>) {
                run(tx, kInsertSyncTarget, edit.deviceId, targetKindText(c.kind), c.targetId);
            } else if constexpr (std::is_same_v<Kind, LibraryEdit::SetSyncTarget>) {
                run(tx, c.on ? kInsertSyncTarget : kDeleteSyncTarget, c.device,
                    targetKindText(c.kind), c.targetId);
            } else if constexpr (std::is_same_v<Kind, LibraryEdit::SetWholeLibrary>) {
                run(tx, c.on ? kInsertSyncTarget : kDeleteSyncTarget, c.device, "FULL_LIBRARY", "");
            } else if constexpr (std::is_same_v<Kind, LibraryEdit::SetConversion>) {
                run(tx, "UPDATE devices SET convertLossless = ?, convertBitrate = ? WHERE id = ?",
                    c.convertLossless ? 1 : 0, c.bitrate, c.device);
            } else {
                // replaceAutoPlaylist is only recorded, for the relay; unknown kinds never
                // reach here.
                static_assert(std::is_same_v<Kind, LibraryEdit::ReplaceAutoPlaylist> ||
                              std::is_same_v<Kind, LibraryEdit::Unknown>);
            }
        },
        edit.change.value);
}

void recordEdit(const LibraryEdit& edit, WriteTransaction& tx, int64_t appliedAt,
                std::optional<int64_t> relaySeq) {
    run(tx,
        "INSERT INTO library_edits (id, deviceId, at, key, body, appliedAt, relaySeq) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        edit.id, edit.deviceId, edit.at, edit.key(), toJsonText(edit), appliedAt, relaySeq);
}

void addCreatedPlaylistToSelection(WriteTransaction& tx, const std::string& deviceId,
                                   const std::string& playlistId) {
    auto statement = tx.prepare("SELECT syncType FROM device_sync_config WHERE deviceId = ?");
    statement.bindAll(deviceId);
    bool anyRow = false;
    while (statement.step()) {
        anyRow = true;
        if (statement.row().get<std::string>("syncType") == "FULL_LIBRARY") {
            return;
        }
    }
    if (anyRow) {
        run(tx, kInsertSyncTarget, deviceId, "PLAYLIST", playlistId);
    }
}

bool hasEditForKey(Transaction& tx, const std::string& key) {
    return SqlSteps::countAboveZero(tx, "SELECT COUNT(*) FROM library_edits WHERE key = ?", key);
}

} // namespace vorrata::EditLogSteps
