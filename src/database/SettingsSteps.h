#pragma once

#include <string_view>

namespace vorrata {

class WriteTransaction;

/** Steps on settings rows, inside the caller's write. Each throws SqliteError unchanged. */
namespace SettingsSteps {

/** Stores one settings row, replacing its value. */
void storeSetting(WriteTransaction& tx, std::string_view key, std::string_view value);

} // namespace SettingsSteps
} // namespace vorrata
