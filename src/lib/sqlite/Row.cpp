/*
 * Decodes the columns of a statement's current row, checking the stored kind before reading a
 * value. A column name is first turned into an index, negative when the result has no such column:
 * the required reads turn that into an error, the optional ones into an absent value. Both paths
 * then fetch the value once and pass it to the same decoder, so they accept and refuse the same
 * kinds. The statement must be standing on a row for any value to be read.
 */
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
        // SQLite has five kinds of value, so with the other four named above this is NULL.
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
    // The index is tested first, so a column that is not in the result is never asked for its
    // type.
    return index < 0 || isNullAt(index);
}

namespace {

// A column's value is fetched once and read through the value interface: each column_ call
// costs a round of the statement's checks, and a large read makes millions of them.
struct Value {
    sqlite3_value* value;
    int type;
};

Value valueAt(const Statement& statement, int index) {
    sqlite3_value* value = sqlite3_column_value(statement.handle(), index);
    // The kind is taken before a decoder asks for text, as that call may convert the value in
    // place.
    return {value, sqlite3_value_type(value)};
}

[[noreturn]] void mismatch(const Statement& statement, int index, int type, const char* wanted) {
    throw RowDecodeError("column " + statement.columnName(index) + " holds " + kindName(type) +
                         ", not " + wanted);
}

int64_t integerOf(const Statement& statement, int index, Value at) {
    if (at.type == SQLITE_INTEGER) {
        return sqlite3_value_int64(at.value);
    }
    if (at.type == SQLITE_FLOAT) {
        // 3.0 is read as 3; 3.5 fails the first test and infinity the range test, so both end in
        // the mismatch. The range must be checked before the cast, which is undefined for a double
        // that int64_t cannot hold.
        double value = sqlite3_value_double(at.value);
        // 2^63 itself is out of range, hence the strict upper bound.
        if (std::trunc(value) == value && value >= -0x1p63 && value < 0x1p63) {
            return static_cast<int64_t>(value);
        }
    }
    mismatch(statement, index, at.type, "an integer");
}

double realOf(const Statement& statement, int index, Value at) {
    if (at.type == SQLITE_INTEGER || at.type == SQLITE_FLOAT) {
        // An INTEGER beyond 2^53 may be rounded: 9007199254740993 has no exact double.
        return sqlite3_value_double(at.value);
    }
    mismatch(statement, index, at.type, "a real");
}

std::string_view textOf(const Statement& statement, int index, Value at) {
    if (at.type == SQLITE_TEXT) {
        auto* text = reinterpret_cast<const char*>(sqlite3_value_text(at.value));
        // The size is asked for after the text, so it counts the bytes of the UTF-8 form; passing
        // it keeps any zero byte inside the text.
        return std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(at.value)));
    }
    if (at.type == SQLITE_BLOB) {
        auto* bytes = static_cast<const char*>(sqlite3_value_blob(at.value));
        int size = sqlite3_value_bytes(at.value);
        // SQLite gives a null pointer for a blob of no bytes; it becomes an empty view, which
        // still counts as present.
        return size > 0 ? std::string_view(bytes, static_cast<size_t>(size)) : std::string_view();
    }
    mismatch(statement, index, at.type, "text");
}

template <class T, class Decode>
std::optional<T> presentAt(const Statement& statement, int index, Decode decode) {
    if (index < 0) {
        return std::nullopt;
    }
    Value at = valueAt(statement, index);
    if (at.type == SQLITE_NULL) {
        return std::nullopt;
    }
    // For std::string this copies the view that `textOf` returns, so the result no longer depends
    // on the statement's row.
    return T(decode(statement, index, at));
}

} // namespace

template <> int64_t Row::get<int64_t>(int index) const {
    // NULL needs no test of its own here: it matches no kind the decoder accepts, so it ends in
    // the mismatch error.
    return integerOf(*mStatement, index, valueAt(*mStatement, index));
}

template <> double Row::get<double>(int index) const {
    return realOf(*mStatement, index, valueAt(*mStatement, index));
}

template <> std::string_view Row::get<std::string_view>(int index) const {
    return textOf(*mStatement, index, valueAt(*mStatement, index));
}

template <> std::string Row::get<std::string>(int index) const {
    return std::string(get<std::string_view>(index));
}

template <> std::optional<int64_t> Row::optional<int64_t>(int index) const {
    return presentAt<int64_t>(*mStatement, index, integerOf);
}

template <> std::optional<double> Row::optional<double>(int index) const {
    return presentAt<double>(*mStatement, index, realOf);
}

template <> std::optional<std::string_view> Row::optional<std::string_view>(int index) const {
    return presentAt<std::string_view>(*mStatement, index, textOf);
}

template <> std::optional<std::string> Row::optional<std::string>(int index) const {
    return presentAt<std::string>(*mStatement, index, textOf);
}

template <> std::optional<int64_t> Row::optional<int64_t>(std::string_view column) const {
    // An unknown name passes on its negative index, which the overload by index reads as absent.
    return optional<int64_t>(mStatement->columnIndex(column));
}

template <> std::optional<double> Row::optional<double>(std::string_view column) const {
    return optional<double>(mStatement->columnIndex(column));
}

template <> std::optional<std::string> Row::optional<std::string>(std::string_view column) const {
    return optional<std::string>(mStatement->columnIndex(column));
}

template <>
std::optional<std::string_view> Row::optional<std::string_view>(std::string_view column) const {
    return optional<std::string_view>(mStatement->columnIndex(column));
}

} // namespace vorrata
