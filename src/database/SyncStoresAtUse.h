#pragma once

#include "database/PlaySyncStore.h"
#include "database/RelayEditStore.h"

#include <memory>

namespace vorrata {

class DatabaseOwner;

/**
 * The library as the account sync sees it, each call taking its store from the library's
 * owner (SyncStore, EditLogStore): a library that could not be opened when the sync began is
 * tried again at the next call, and a call on one that cannot be opened throws as the store's
 * would (applyRelayPage reports it as a failed write, never throwing). Any thread.
 */
class SyncStoresAtUse final : public PlaySyncStore, public RelayEditStore {
public:
    explicit SyncStoresAtUse(std::shared_ptr<DatabaseOwner> owner);

    void enqueuePlay(const PlayOutboxRecord& record) override;
    [[nodiscard]] std::vector<PlayOutboxRecord> playOutboxPage(int64_t limit,
                                                               int64_t offset) override;
    void removePlayOutbox(const std::string& eventId) override;
    [[nodiscard]] std::optional<std::string> syncStateValue(const std::string& key) override;
    void setSyncState(const std::string& key, const std::string& value) override;
    void applyRecency(const std::vector<RecencyStamp>& stamps) override;
    void recordRemotePlay(const std::string& songId, const std::string& contextType,
                          const std::optional<std::string>& contextId,
                          const std::optional<std::string>& albumId,
                          const std::optional<std::string>& artistId, int64_t playedAt) override;
    void saveWishlistItem(const std::vector<WishlistItem>& items) override;
    void deleteWishlistItem(const std::string& id) override;
    void clearWishlist() override;

    [[nodiscard]] std::vector<LibraryEdit> pendingRelayPage(int64_t limit) override;
    [[nodiscard]] int64_t relayCursor() override;
    [[nodiscard]] RelayApplyResult applyRelayPage(const std::vector<RelayEdit>& page,
                                                  const std::string& ownDeviceId,
                                                  int64_t appliedAt) override;

private:
    std::shared_ptr<DatabaseOwner> mOwner;
};

} // namespace vorrata
