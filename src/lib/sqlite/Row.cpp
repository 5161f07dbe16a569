#include "lib/sqlite/Row.h"

#include "lib/sqlite/SqliteError.h"
#include "lib/sqlite/Statement.h"

#include <sqlite3.h>

#include <cmath>

namespace vorrata {
namespace {

const char* kindName(int type) {
    switch (type) {
    case SQLITE_INTEGER:
        return "an integer";
    case SQLITE_FLOAT:
        return "a real";
    case SQLITE_TEXT:
        return "text";
    case SQLITE_BLOB:
        return "a blob";
    default:
        return "NULL";
    }
}

} // namespace

int Row::requiredIndex(std::string_view column) const {
    int index = mStatement->columnIndex(column);
    if (index < 0) {
        throw RowDecodeError("no column " + std::string(column) + " in the result");
    }
    return index;
}

bool Row::isNullAt(int index) const noexcept {
    return sqlite3_column_type(mStatement->handle(), index) == SQLITE_NULL;
}

bool Row::has(std::string_view column) const noexcept {
    return mStatement->columnIndex(column) >= 0;
}

bool Row::isNull(std::string_view column) const noexcept {
    int index = mStatement->columnIndex(column);
    return index < 0 || isNullAt(index);
}

template <> int64_t Row::get<int64_t>(int index) const {
    sqlite3_stmt* stmt = mStatement->handle();
    int type = sqlite3_column_type(stmt, index);
    if (type == SQLITE_INTEGER) {
        return sqlite3_column_int64(stmt, index);
    }
    if (type == SQLITE_FLOAT) {
        double value = sqlite3_column_double(stmt, index);
        // 2^63 itself is out of range, hence the strict upper bound.
        if (std::trunc(value) == value && value >= -0x1p63 && value < 0x1p63) {
            return static_cast<int64_t>(value);
        }
    }
    throw RowDecodeError("column " + mStatement->columnName(index) + " holds " + kindName(type) +
                         ", not an integer");
}

template <> double Row::get<double>(int index) const {
    sqlite3_stmt* stmt = mStatement->handle();
    int type = sqlite3_column_type(stmt, index);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        return sqlite3_column_double(stmt, index);
    }
    throw RowDecodeError("column " + mStatement->columnName(index) + " holds " + kindName(type) +
                         ", not a real");
}

template <> std::string_view Row::get<std::string_view>(int index) const {
    sqlite3_stmt* stmt = mStatement->handle();
    int type = sqlite3_column_type(stmt, index);
    if (type == SQLITE_TEXT) {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
        return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt, index)));
    }
    if (type == SQLITE_BLOB) {
        auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, index));
        int size = sqlite3_column_bytes(stmt, index);
        return size > 0 ? std::string_view(bytes, static_cast<size_t>(size)) : std::string_view();
    }
    throw RowDecodeError("column " + mStatement->columnName(index) + " holds " + kindName(type) +
                         ", not text");
}

template <> std::string Row::get<std::string>(int index) const {
    return std::string(get<std::string_view>(index));
}

namespace {

template <class T>
std::optional<T> optionalAt(const Row& row, const Statement& statement, std::string_view column) {
    int index = statement.columnIndex(column);
    if (index < 0 || sqlite3_column_type(statement.handle(), index) == SQLITE_NULL) {
        return std::nullopt;
    }
    return row.get<T>(index);
}

} // namespace

template <> std::optional<int64_t> Row::optional<int64_t>(std::string_view column) const {
    return optionalAt<int64_t>(*this, *mStatement, column);
}

template <> std::optional<double> Row::optional<double>(std::string_view column) const {
    return optionalAt<double>(*this, *mStatement, column);
}

template <> std::optional<std::string> Row::optional<std::string>(std::string_view column) const {
    return optionalAt<std::string>(*this, *mStatement, column);
}

template <>
std::optional<std::string_view> Row::optional<std::string_view>(std::string_view column) const {
    return optionalAt<std::string_view>(*this, *mStatement, column);
}

} // namespace vorrata
