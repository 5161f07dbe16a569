/*
 * Forwards the account sync's calls to stores it asks the shared database owner for anew each
 * time, so no store is kept from one call to the next. Plays, sync state, recency and the wishlist
 * go to SyncStore, the relay's edits and cursor to EditLogStore. Arguments, results and exceptions
 * pass through unchanged, except in applyRelayPage, which turns a failure to get the database into
 * a result the caller can act on.
 */
#include "database/SyncStoresAtUse.h"

#include "base/Log.h"
#include "database/DatabaseOwner.h"
#include "database/EditLogStore.h"
#include "database/SyncStore.h"

#include <utility>

namespace vorrata {

// Shares ownership, so the owner lives at least as long as this object. It must not be null, as
// the methods dereference it unchecked.
SyncStoresAtUse::SyncStoresAtUse(std::shared_ptr<DatabaseOwner> owner) : mOwner(std::move(owner)) {}

void SyncStoresAtUse::enqueuePlay(const PlayOutboxRecord& record) {
    mOwner->store<SyncStore>().enqueuePlay(record);
}

std::vector<PlayOutboxRecord> SyncStoresAtUse::playOutboxPage(int64_t limit, int64_t offset) {
    return mOwner->store<SyncStore>().playOutboxPage(limit, offset);
}

void SyncStoresAtUse::removePlayOutbox(const std::string& eventId) {
    mOwner->store<SyncStore>().removePlayOutbox(eventId);
}

std::optional<std::string> SyncStoresAtUse::syncStateValue(const std::string& key) {
    return mOwner->store<SyncStore>().syncStateValue(key);
}

void SyncStoresAtUse::setSyncState(const std::string& key, const std::string& value) {
    mOwner->store<SyncStore>().setSyncState(key, value);
}

void SyncStoresAtUse::applyRecency(const std::vector<RecencyStamp>& stamps) {
    mOwner->store<SyncStore>().applyRecency(stamps);
}

void SyncStoresAtUse::recordRemotePlay(const std::string& songId, const std::string& contextType,
                                       const std::optional<std::string>& contextId,
                                       const std::optional<std::string>& albumId,
                                       const std::optional<std::string>& artistId,
                                       int64_t playedAt) {
    mOwner->store<SyncStore>().recordRemotePlay(songId, contextType, contextId, albumId, artistId,
                                                playedAt);
}

void SyncStoresAtUse::saveWishlistItem(const std::vector<WishlistItem>& items) {
    mOwner->store<SyncStore>().saveWishlistItem(items);
}

void SyncStoresAtUse::deleteWishlistItem(const std::string& id) {
    mOwner->store<SyncStore>().deleteWishlistItem(id);
}

void SyncStoresAtUse::clearWishlist() {
    mOwner->store<SyncStore>().clearWishlist();
}

std::vector<LibraryEdit> SyncStoresAtUse::pendingRelayPage(int64_t limit) {
    return mOwner->store<EditLogStore>().pendingRelayPage(limit);
}

int64_t SyncStoresAtUse::relayCursor() {
    return mOwner->store<EditLogStore>().relayCursor();
}

RelayApplyResult SyncStoresAtUse::applyRelayPage(const std::vector<RelayEdit>& page,
                                                 const std::string& ownDeviceId,
                                                 int64_t appliedAt) {
    // Optional so that the store can be built inside the try and used after it. The catch then
    // covers only getting the database; an exception from applying the page is not caught here and
    // is not reported as a failed opening.
    std::optional<EditLogStore> edits;
    try {
        edits.emplace(mOwner->database());
    } catch (const std::exception& error) {
        // As a page whose write failed: nothing applied, and the relay is asked again later.
        log("SyncStoresAtUse", std::string("relay page not applied, the library cannot be opened: ") +
                                   error.what());
        // The 0 was not read from the library; writeFailed is what marks this result as a page
        // that was not applied.
        return {.appliedIds = {}, .cursor = 0, .gap = true, .writeFailed = true};
    }
    return edits->applyRelayPage(page, ownDeviceId, appliedAt);
}

} // namespace vorrata
