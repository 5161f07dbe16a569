/*
 * Adds the choose permission to the stored device keys once; the marker row is checked first and
 * written in the same transaction as the rewrite, so both commit or neither does.
 */
#include "database/DeviceTables.h"

#include "database/KeyPermission.h"
#include "lib/sqlite/Transaction.h"

#include <string>
#include <utility>
#include <vector>

namespace vorrata::DeviceTables {

void backfillChoosePermission(WriteTransaction& tx) {
    // Only the row's presence counts, not its value. Without this check a later run would give
    // choose back to a key that has since lost it.
    if (tx.prepare("SELECT value FROM sync_state WHERE key = 'choose_permission_backfilled'")
            .step()) {
        return;
    }
    // Collected first: rewriting rows while the SELECT still walks the table could visit
    // a row twice.
    std::vector<std::pair<std::string, std::string>> rows;
    auto select = tx.prepare("SELECT device_id, permissions FROM device_keys");
    while (select.step()) {
        auto row = select.row();
        rows.emplace_back(row.get<std::string>("device_id"), row.get<std::string>("permissions"));
    }
    auto update = tx.prepare("UPDATE device_keys SET permissions = ? WHERE device_id = ?");
    for (const auto& [deviceId, text] : rows) {
        auto permissions = parsePermissions(text);
        permissions.insert(KeyPermission::Choose);
        update.reset();
        update.bindAll(permissionsText(permissions), deviceId);
        update.run();
    }
    // Written even when there were no keys, so keys stored later keep their permissions as given.
    tx.exec("INSERT OR REPLACE INTO sync_state (key, value) VALUES "
            "('choose_permission_backfilled', '1')");
}

} // namespace vorrata::DeviceTables
