/*
 * Writes one settings row within the caller's transaction; the upsert updates an existing key in
 * place instead of deleting and reinserting its row.
 */
#include "database/SettingsSteps.h"

#include "database/SqlSteps.h"
#include "lib/sqlite/Transaction.h"

namespace vorrata::SettingsSteps {

void storeSetting(WriteTransaction& tx, std::string_view key, std::string_view value) {
    SqlSteps::run(tx,
                  "INSERT INTO settings (key, value) VALUES (?, ?)\n"
                  "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                  key, value);
}

} // namespace vorrata::SettingsSteps
