#include "database/DeviceTables.h"

#include "database/KeyPermission.h"
#include "lib/sqlite/Transaction.h"

#include <string>
#include <utility>
#include <vector>

namespace vorrata::DeviceTables {

bool hasApprovalColumn(Transaction& tx) {
    auto statement = tx.prepare("PRAGMA table_info(devices)");
    while (statement.step()) {
        if (statement.row().optional<std::string>("name") == "approval") {
            return true;
        }
    }
    return false;
}

void ensureApprovalColumn(WriteTransaction& tx) {
    if (!hasApprovalColumn(tx)) {
        tx.exec("ALTER TABLE devices ADD COLUMN approval TEXT NOT NULL DEFAULT 'approved'");
    }
}

bool serverKeyTablesExist(Transaction& tx) {
    auto statement = tx.prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                                "name IN ('server_identity', 'device_keys')");
    return statement.step() && statement.row().get<int64_t>(0) == 2;
}

void createServerKeyTables(WriteTransaction& tx) {
    tx.exec("CREATE TABLE IF NOT EXISTS server_identity (\n"
            "    id TEXT PRIMARY KEY, created_at INTEGER NOT NULL, keyless_until INTEGER NOT NULL\n"
            ");\n"
            "CREATE TABLE IF NOT EXISTS device_keys (\n"
            "    device_id TEXT PRIMARY KEY, key_hash TEXT NOT NULL UNIQUE, permissions TEXT NOT "
            "NULL,\n"
            "    created_at INTEGER NOT NULL\n"
            ");");
}

void createSyncState(WriteTransaction& tx) {
    tx.exec("CREATE TABLE IF NOT EXISTS sync_state (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
}

void backfillChoosePermission(WriteTransaction& tx) {
    createSyncState(tx);
    if (tx.prepare("SELECT value FROM sync_state WHERE key = 'choose_permission_backfilled'")
            .step()) {
        return;
    }
    if (serverKeyTablesExist(tx)) {
        // Collected first: rewriting rows while the SELECT still walks the table could visit
        // a row twice.
        std::vector<std::pair<std::string, std::string>> rows;
        auto select = tx.prepare("SELECT device_id, permissions FROM device_keys");
        while (select.step()) {
            auto row = select.row();
            rows.emplace_back(row.get<std::string>("device_id"),
                              row.get<std::string>("permissions"));
        }
        auto update = tx.prepare("UPDATE device_keys SET permissions = ? WHERE device_id = ?");
        for (const auto& [deviceId, text] : rows) {
            auto permissions = parsePermissions(text);
            permissions.insert(KeyPermission::Choose);
            update.reset();
            update.bindAll(permissionsText(permissions), deviceId);
            update.run();
        }
    }
    tx.exec("INSERT OR REPLACE INTO sync_state (key, value) VALUES "
            "('choose_permission_backfilled', '1')");
}

} // namespace vorrata::DeviceTables
