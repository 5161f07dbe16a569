/*
 * Keeps the full code beside the message, which `std::runtime_error` holds for `what()`.
 */
#include "lib/sqlite/SqliteError.h"

namespace vorrata {

SqliteError::SqliteError(int code, const std::string& message)
    : std::runtime_error(message), mCode(code) {}

RowDecodeError::RowDecodeError(const std::string& message) : std::runtime_error(message) {}

} // namespace vorrata
