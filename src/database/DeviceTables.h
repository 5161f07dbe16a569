#pragma once

namespace vorrata {

class WriteTransaction;

/**
 * Steps on the device tables that run inside another operation's open transaction, shared
 * by the device registry, the key store and the edit log's upkeep (the tables and columns
 * themselves are LibrarySchema's additions). Each throws SqliteError
 * unchanged and never opens a transaction of its own.
 */
namespace DeviceTables {

/**
 * The one-time upkeep that gives every stored key the choose permission, rewriting each key's
 * text in its written form; guarded by the sync_state row "choose_permission_backfilled".
 */
void backfillChoosePermission(WriteTransaction& tx);

} // namespace DeviceTables
} // namespace vorrata
