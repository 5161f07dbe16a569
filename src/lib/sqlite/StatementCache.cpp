#include "lib/sqlite/StatementCache.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace vorrata {

StatementCache::~StatementCache() {
    clear();
}

Statement StatementCache::take(std::string_view sql) {
    ++mUses;
    if (auto found = mIdle.find(sql); found != mIdle.end()) {
        Statement statement = std::move(found->second.statement);
        mIdle.erase(found);
        return statement;
    }
    Statement statement(mDb, sql);
    statement.mKey = std::string(sql);
    statement.mHome = this;
    return statement;
}

void StatementCache::giveBack(Statement& statement) noexcept {
    sqlite3_reset(statement.mStmt);
    sqlite3_clear_bindings(statement.mStmt);
    statement.mNextLookup = 0;
    if (mIdle.find(statement.mKey) != mIdle.end()) {
        return; // a nested use of the same SQL: one kept copy is enough
    }
    try {
        if (mIdle.size() >= kCapacity) {
            auto oldest =
                std::min_element(mIdle.begin(), mIdle.end(), [](const auto& a, const auto& b) {
                    return a.second.lastUse < b.second.lastUse;
                });
            oldest->second.statement.mHome = nullptr;
            mIdle.erase(oldest);
        }
        std::string key = statement.mKey;
        mIdle.emplace(std::move(key), Idle{std::move(statement), mUses});
    } catch (...) {
        // Keeping is only a shortcut; the caller finalizes what was not kept.
    }
}

void StatementCache::clear() noexcept {
    for (auto& [sql, idle] : mIdle) {
        idle.statement.mHome = nullptr;
    }
    mIdle.clear();
}

} // namespace vorrata
