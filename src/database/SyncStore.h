#pragma once

#include "database/PlaySyncStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class LibraryDatabase;
class PlaybackContext;

/**
 * Play stamps and what the account sync keeps in the library: plays waiting to be sent, its
 * cursors and flags in sync_state, last-played times other devices report, and the wishlist
 * mirror. Each operation is one read or one write and throws SqliteError unchanged.
 */
class SyncStore : public PlaySyncStore {
public:
    /** Works on `database`, which must outlive the store. */
    explicit SyncStore(LibraryDatabase& database) : mDb(database) {}

    /**
     * Stamps the song, then by the context its album and artist (album), its artist (artist)
     * or the playlist (playlist); loose songs stamp only the song. Stamps never go backwards.
     */
    void recordPlay(const std::string& songId, const PlaybackContext& context,
                    const std::optional<std::string>& albumId,
                    const std::optional<std::string>& artistId, int64_t playedAt);

    /** Stores a play to send, replacing one with the same event id. */
    void enqueuePlay(const PlayOutboxRecord& record) override;

    /** Plays in the order they happened, `limit` from `offset`. */
    [[nodiscard]] std::vector<PlayOutboxRecord> playOutboxPage(int64_t limit,
                                                               int64_t offset) override;

    void removePlayOutbox(const std::string& eventId) override;

    /** The sync_state value of `key`; absent when no row has it. */
    [[nodiscard]] std::optional<std::string> syncStateValue(const std::string& key) override;

    void setSyncState(const std::string& key, const std::string& value) override;

    /**
     * Raises lastPlayed of the stamped songs, albums, artists and playlists, never lowering
     * it; other entity types are skipped. An empty list opens no transaction.
     */
    void applyRecency(const std::vector<RecencyStamp>& stamps) override;

    /** A play reported by another device, stamped like a local one. */
    void recordRemotePlay(const std::string& songId, const std::string& contextType,
                          const std::optional<std::string>& contextId,
                          const std::optional<std::string>& albumId,
                          const std::optional<std::string>& artistId, int64_t playedAt) override;

    /** Stores the items, each replacing a stored one with its id. An empty list does nothing. */
    void saveWishlistItem(const std::vector<WishlistItem>& items) override;

    /** Deletes one wished song; an id not stored is no error. */
    void deleteWishlistItem(const std::string& id) override;

    /** Deletes every wished song. */
    void clearWishlist() override;

private:
    LibraryDatabase& mDb;
};

} // namespace vorrata
