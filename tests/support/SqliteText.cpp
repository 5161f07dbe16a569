/*
 * Runs a test's SQL through the program's Connection and Statement and flattens what it reads into
 * plain text for comparing. Reads go through sqlRows, whose result sqlValue trims, and changes go
 * through sqlRun. Each call opens a connection of its own, so nothing is held between calls.
 */
#include "support/SqliteText.h"

#include "lib/sqlite/Connection.h"
#include "lib/sqlite/Statement.h"

#include <sqlite3.h>

namespace vorrata::test {
namespace {

void bindValues(Statement& statement, std::initializer_list<SqlValue> values) {
    // SQLite numbers parameters from 1, so the index is raised before each bind.
    int index = 0;
    for (const SqlValue& value : values) {
        ++index;
        std::visit([&](const auto& v) { statement.bind(index, v); }, value);
    }
}

} // namespace

std::string sqlRows(const std::string& path, std::string_view sql,
                    std::initializer_list<SqlValue> values) {
    Connection connection(path, OpenMode::ReadOnly);
    Statement statement = connection.prepare(sql);
    bindValues(statement, values);
    std::string text;
    while (statement.step()) {
        for (int column = 0; column < statement.columnCount(); ++column) {
            if (column > 0) {
                text += '|';
            }
            // SQLite's own rendering of each type, as its shell prints it.
            const auto* bytes = sqlite3_column_text(statement.handle(), column);
            // A NULL column gives a null pointer and adds nothing but its separator: NULL and 7
            // print as "|7".
            if (bytes != nullptr) {
                text.append(reinterpret_cast<const char*>(bytes),
                            static_cast<size_t>(sqlite3_column_bytes(statement.handle(), column)));
            }
        }
        text += '\n';
    }
    return text;
}

std::string sqlValue(const std::string& path, std::string_view sql,
                     std::initializer_list<SqlValue> values) {
    std::string text = sqlRows(path, sql, values);
    // One break goes at most: "7\n" becomes "7", and a read without rows stays empty.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

void sqlRun(const std::string& path, std::string_view sql, std::initializer_list<SqlValue> values) {
    Connection connection(path, OpenMode::ReadWriteCreate);
    if (values.size() == 0) {
        connection.exec(sql);
        return;
    }
    Statement statement = connection.prepare(sql);
    bindValues(statement, values);
    statement.run();
}

} // namespace vorrata::test
