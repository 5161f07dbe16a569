#pragma once

namespace vorrata {

class Transaction;
class WriteTransaction;

/**
 * Steps on the device tables that run inside another operation's open transaction, shared
 * by the device registry, the key store and the edit log's upkeep. Each throws SqliteError
 * unchanged and never opens a transaction of its own.
 */
namespace DeviceTables {

/** True when devices has the column approval (exact case). */
[[nodiscard]] bool hasApprovalColumn(Transaction& tx);

/**
 * Adds devices.approval when missing, with 'approved' for every phone registered before the
 * column existed.
 */
void ensureApprovalColumn(WriteTransaction& tx);

/** True only when both server_identity and device_keys exist. */
[[nodiscard]] bool serverKeyTablesExist(Transaction& tx);

/** Creates server_identity and device_keys when missing. */
void createServerKeyTables(WriteTransaction& tx);

/** Creates sync_state when missing. */
void createSyncState(WriteTransaction& tx);

/**
 * The one-time upkeep that gives every stored key the choose permission, rewriting each key's
 * text in its written form; guarded by the sync_state row "choose_permission_backfilled".
 */
void backfillChoosePermission(WriteTransaction& tx);

} // namespace DeviceTables
} // namespace vorrata
