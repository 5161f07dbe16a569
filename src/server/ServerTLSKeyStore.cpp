/*
 * A key store held in memory whose failures can be scripted. load and add work on a map from
 * server id to key, but staged answers and set failure statuses take precedence over it. One mutex
 * guards the state, so calls may come from several threads.
 */
#include "server/ServerTLSKeyStore.h"

namespace vorrata {

InMemoryServerTLSKeyStore::InMemoryServerTLSKeyStore(std::optional<int32_t> readFailure,
                                                     std::optional<int32_t> addFailure)
    : mReadFailure(readFailure), mAddFailure(addFailure) {}

// Passing nullopt clears the failure, and loads read the map again.
void InMemoryServerTLSKeyStore::setReadFailure(std::optional<int32_t> status) {
    std::lock_guard lock(mMutex);
    mReadFailure = status;
}

void InMemoryServerTLSKeyStore::stageLoads(const std::vector<ServerTLSKeyLookup>& lookups) {
    std::lock_guard lock(mMutex);
    mStagedLoads.insert(mStagedLoads.end(), lookups.begin(), lookups.end());
}

int InMemoryServerTLSKeyStore::addCount() const {
    std::lock_guard lock(mMutex);
    return mAddCount;
}

// Looks straight into the map, past staged loads and failures, and returns a copy.
std::optional<std::string> InMemoryServerTLSKeyStore::storedKey(const std::string& serverId) const {
    std::lock_guard lock(mMutex);
    auto found = mKeys.find(serverId);
    return found == mKeys.end() ? std::nullopt : std::optional<std::string>(found->second);
}

ServerTLSKeyLookup InMemoryServerTLSKeyStore::load(const std::string& serverId) {
    std::lock_guard lock(mMutex);
    // Staged answers are used up in order, one per load, ahead of a read failure and the map. With
    // a key already added and one notFound staged, ServerTLS::make sees NotFound, then Duplicate
    // from add, then Found.
    if (!mStagedLoads.empty()) {
        ServerTLSKeyLookup next = std::move(mStagedLoads.front());
        mStagedLoads.erase(mStagedLoads.begin());
        return next;
    }
    if (mReadFailure) {
        return ServerTLSKeyLookup::failed(*mReadFailure);
    }
    auto found = mKeys.find(serverId);
    return found == mKeys.end() ? ServerTLSKeyLookup::notFound()
                                : ServerTLSKeyLookup::found(found->second);
}

ServerTLSKeyAdd InMemoryServerTLSKeyStore::add(const std::string& key,
                                               const std::string& serverId) {
    std::lock_guard lock(mMutex);
    // Counts attempts, including those that fail or meet a duplicate.
    ++mAddCount;
    if (mAddFailure) {
        return ServerTLSKeyAdd::failed(*mAddFailure);
    }
    // An existing key is never overwritten.
    if (mKeys.count(serverId)) {
        return ServerTLSKeyAdd::duplicate();
    }
    mKeys.emplace(serverId, key);
    return ServerTLSKeyAdd::added();
}

} // namespace vorrata
