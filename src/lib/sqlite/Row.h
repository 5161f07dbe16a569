#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

class Statement;

/**
 * The current result row of a Statement, read by column name. get<T>() reads a required
 * value and throws RowDecodeError when the column is missing or NULL; optional<T>() reads
 * NULL and a missing column as absent. T is int64_t, double, std::string or std::string_view;
 * a std::string_view views the statement's own copy of the text, valid while it stays on the
 * same row, and spares a large read a string per value.
 *
 * Kinds are not converted silently: an integer column may hold an INTEGER (or a REAL with an
 * integral value), a real column an INTEGER or REAL, a text column TEXT or BLOB; anything
 * else throws RowDecodeError.
 *
 * A view: valid while its statement stays on the same row. Same thread rules as the statement.
 */
class Row {
public:
    explicit Row(const Statement& statement) noexcept : mStatement(&statement) {}

    /** The required value of `column`. Throws RowDecodeError when missing, NULL or mismatched. */
    template <class T> [[nodiscard]] T get(std::string_view column) const {
        return get<T>(requiredIndex(column));
    }

    /** The required value of result column `index` (0-based). Throws RowDecodeError. */
    template <class T> [[nodiscard]] T get(int index) const;

    /** The value of `column`, absent when NULL or not in the result. Throws RowDecodeError. */
    template <class T> [[nodiscard]] std::optional<T> optional(std::string_view column) const;

    /**
     * The value of result column `index`, absent when NULL or when `index` is negative (a
     * column the statement does not have). For reads that know their columns' places, which
     * spares a look-up by name per value. Throws RowDecodeError.
     */
    template <class T> [[nodiscard]] std::optional<T> optional(int index) const;

    /** True when the result has a column named `column`. Never throws. */
    [[nodiscard]] bool has(std::string_view column) const noexcept;

    /** True when `column` is NULL or not in the result. Never throws. */
    [[nodiscard]] bool isNull(std::string_view column) const noexcept;

private:
    int requiredIndex(std::string_view column) const;
    bool isNullAt(int index) const noexcept;

    const Statement* mStatement;
};

template <> int64_t Row::get<int64_t>(int index) const;
template <> double Row::get<double>(int index) const;
template <> std::string Row::get<std::string>(int index) const;
template <> std::string_view Row::get<std::string_view>(int index) const;

template <> std::optional<int64_t> Row::optional<int64_t>(int index) const;
template <> std::optional<double> Row::optional<double>(int index) const;
template <> std::optional<std::string> Row::optional<std::string>(int index) const;
template <> std::optional<std::string_view> Row::optional<std::string_view>(int index) const;
template <> std::optional<int64_t> Row::optional<int64_t>(std::string_view column) const;
template <> std::optional<double> Row::optional<double>(std::string_view column) const;
template <> std::optional<std::string> Row::optional<std::string>(std::string_view column) const;
template <>
std::optional<std::string_view> Row::optional<std::string_view>(std::string_view column) const;

} // namespace vorrata
