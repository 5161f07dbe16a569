#pragma once

#include <optional>
#include <string>

namespace vorrata {

class Transaction;

/** Steps on sync_state, inside the caller's transaction. Each throws SqliteError unchanged. */
namespace SyncStoreSteps {

/** The sync_state value of `key`; absent when no row has it. */
[[nodiscard]] std::optional<std::string> syncStateValue(Transaction& tx, const std::string& key);

} // namespace SyncStoreSteps
} // namespace vorrata
