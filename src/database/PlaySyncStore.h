#pragma once

#include "database/PlayOutboxRecord.h"
#include "database/RecencyStamp.h"
#include "database/WishlistItem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/**
 * The library as the account sync sees it: the outbox of plays to send, the sync cursors and
 * flags, plays and recency from other devices, and the wishlist mirror. The library's SyncStore
 * implements it; every call blocks and throws on database errors, so the sync coordinator makes
 * them off the main thread and copes with a failure.
 */
class PlaySyncStore {
public:
    virtual ~PlaySyncStore() = default;

    /** Stores a play to send, replacing one with the same event id. */
    virtual void enqueuePlay(const PlayOutboxRecord& record) = 0;
    /** Plays in the order they happened, `limit` from `offset`. */
    [[nodiscard]] virtual std::vector<PlayOutboxRecord> playOutboxPage(int64_t limit,
                                                                       int64_t offset) = 0;
    virtual void removePlayOutbox(const std::string& eventId) = 0;
    /** The sync_state value of `key`; absent when no row has it. */
    [[nodiscard]] virtual std::optional<std::string> syncStateValue(const std::string& key) = 0;
    virtual void setSyncState(const std::string& key, const std::string& value) = 0;
    /** Raises lastPlayed of the stamped songs, albums, artists and playlists, never lowering it. */
    virtual void applyRecency(const std::vector<RecencyStamp>& stamps) = 0;
    /** A play reported by another device, stamped like a local one. */
    virtual void recordRemotePlay(const std::string& songId, const std::string& contextType,
                                  const std::optional<std::string>& contextId,
                                  const std::optional<std::string>& albumId,
                                  const std::optional<std::string>& artistId, int64_t playedAt) = 0;
    /** Stores the items, each replacing a stored one with its id. */
    virtual void saveWishlistItem(const std::vector<WishlistItem>& items) = 0;
    /** Deletes one wished song; an id not stored is no error. */
    virtual void deleteWishlistItem(const std::string& id) = 0;
    /** Deletes every wished song: the mirror of an account that signed out. */
    virtual void clearWishlist() = 0;

protected:
    PlaySyncStore() = default;
    PlaySyncStore(const PlaySyncStore&) = default;
    PlaySyncStore& operator=(const PlaySyncStore&) = default;
};

} // namespace vorrata
