#pragma once

#include "library/LibraryEdit.h"
#include "library/LibraryEditMerge.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

class Transaction;
class WriteTransaction;
namespace FavoriteSteps {
class FavoriteRun;
}

/**
 * The edit log's steps: every change to the shared library (favourites, playlists, the phones'
 * sync choices) arrives as a LibraryEdit from this computer, a phone or the account relay, is
 * judged against the log, carried out and recorded in library_edits. Each runs inside the
 * caller's transaction and throws SqliteError unchanged.
 */
namespace EditLogSteps {

/** The device id of every edit made on this computer: "mac". Never throws. */
[[nodiscard]] constexpr std::string_view localDeviceId() noexcept {
    return LibraryEditMerge::kDesktopDeviceId;
}

/**
 * Decides `edit` against the log and acts on the decision: Apply carries it out and records it
 * (an edit of this computer that lost only on its clock is re-stamped first), Duplicate with a
 * relaySeq gives the pending log row its number.
 */
LibraryEditMerge::Decision decideAndApply(const LibraryEdit& edit, WriteTransaction& tx,
                                          int64_t appliedAt, std::optional<int64_t> relaySeq);

/**
 * decideAndApply for one edit of a batch: favourite changes join `favorites`, whose upkeep the
 * caller finishes after the batch. With `arrival` the edit is one of a batch a device sent (or
 * the relay handed on), judged by its rules and noted in it once applied.
 */
LibraryEditMerge::Decision decideAndApply(const LibraryEdit& edit, WriteTransaction& tx,
                                          int64_t appliedAt, std::optional<int64_t> relaySeq,
                                          FavoriteSteps::FavoriteRun& favorites,
                                          LibraryEditMerge::ArrivalOrder* arrival = nullptr);

/** What the log and the library know about `edit`, for the merge rules. */
[[nodiscard]] LibraryEditMerge::Context mergeContext(const LibraryEdit& edit, Transaction& tx);

/** Carries out the edit's change on the library tables. */
void applyChange(const LibraryEdit& edit, WriteTransaction& tx);

/**
 * applyChange within a batch: a favourite change joins `favorites`; a change naming the
 * Favorites playlist first finishes it, so it meets the playlist as the changes before it left
 * it.
 */
void applyChange(const LibraryEdit& edit, WriteTransaction& tx,
                 FavoriteSteps::FavoriteRun& favorites);

/**
 * Inserts the edit into library_edits with its conflict key and JSON body; relaySeq NULL when
 * absent. Throws a constraint error for an id already logged.
 */
void recordEdit(const LibraryEdit& edit, WriteTransaction& tx, int64_t appliedAt,
                std::optional<int64_t> relaySeq);

/**
 * A device that syncs chosen items (at least one row, none of them the whole library) also
 * syncs the playlists it creates.
 */
void addCreatedPlaylistToSelection(WriteTransaction& tx, const std::string& deviceId,
                                   const std::string& playlistId);

/** True when library_edits holds an edit with conflict key `key`. */
[[nodiscard]] bool hasEditForKey(Transaction& tx, const std::string& key);

} // namespace EditLogSteps
} // namespace vorrata
