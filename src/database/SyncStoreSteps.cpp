/*
 * Looks up one sync_state value by its key through the shared first-row helper, in the transaction
 * the caller opened.
 */
#include "database/SyncStoreSteps.h"

#include "database/SqlSteps.h"
#include "lib/sqlite/Transaction.h"

namespace vorrata::SyncStoreSteps {

std::optional<std::string> syncStateValue(Transaction& tx, const std::string& key) {
    return SqlSteps::first<std::string>(tx, "SELECT value FROM sync_state WHERE key = ?", key);
}

} // namespace vorrata::SyncStoreSteps
