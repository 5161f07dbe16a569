/*
 * Lends out compiled statements by their SQL text and takes them back for the next use. take()
 * moves a kept statement out of its map entry, or compiles one that carries this cache as its
 * home; giveBack() returns it to the waiting entry, or files a new one under its SQL. A use count
 * that rises with each take() decides which idle entry makes room.
 */
#include "lib/sqlite/StatementCache.h"

#include "base/Log.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace vorrata {

StatementCache::~StatementCache() {
    clear();
}

Statement StatementCache::take(std::string_view sql) {
    ++mUses;
    if (auto found = mKept.find(sql); found != mKept.end() && !found->second.inUse) {
        KeptStatement& slot = found->second;
        slot.inUse = true;
        slot.lastUse = mUses;
        Statement statement = std::move(slot.statement);
        // The slot pointer stays good until the statement is back, because clear() and the
        // eviction both pass over entries in use.
        statement.mSlot = &slot;
        return statement;
    }
    Statement statement(mDb, sql, true);
    statement.mKey = std::string(sql);
    statement.mHome = this;
    return statement;
}

void StatementCache::giveBack(Statement& statement) noexcept {
    // The reset ends whatever read the statement still has open, so an idle one holds no snapshot.
    sqlite3_reset(statement.mStmt);
    sqlite3_clear_bindings(statement.mStmt);
    statement.mNextLookup = 0;
    if (KeptStatement* slot = std::exchange(statement.mSlot, nullptr)) {
        slot->statement = std::move(statement);
        slot->inUse = false;
        return;
    }
    if (mKept.find(statement.mKey) != mKept.end()) {
        return; // a nested use of the same SQL: one kept copy is enough
    }
    try {
        if (mKept.size() >= kCapacity) {
            auto oldest = mKept.end();
            for (auto it = mKept.begin(); it != mKept.end(); ++it) {
                if (!it->second.inUse &&
                    (oldest == mKept.end() || it->second.lastUse < oldest->second.lastUse)) {
                    oldest = it;
                }
            }
            if (oldest == mKept.end()) {
                return; // every kept statement is in use
            }
            // Without a home the erased statement is finalized by its destructor, instead of
            // coming back here in the middle of the erase.
            oldest->second.statement.mHome = nullptr;
            mKept.erase(oldest);
        }
        // Copied first, since moving the statement below may empty its own key.
        std::string key = statement.mKey;
        mKept.emplace(std::move(key), KeptStatement{std::move(statement), mUses, false});
    } catch (...) {
        // Keeping is only a shortcut; the caller finalizes what was not kept.
        logCaught("StatementCache", "keeping a prepared statement failed");
    }
}

void StatementCache::clear() noexcept {
    // Entries in use stay: their statements come back to them.
    for (auto it = mKept.begin(); it != mKept.end();) {
        if (it->second.inUse) {
            ++it;
            continue;
        }
        it->second.statement.mHome = nullptr;
        it = mKept.erase(it);
    }
}

} // namespace vorrata
