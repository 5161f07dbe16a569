#include "support/SqliteText.h"

#include "lib/sqlite/SqliteError.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace vorrata::test {
namespace {

// Values a spliced statement would break on or read wrongly (a quote, a NULL, a real) go in
// bound and come back as the rows print them.
TEST(SqliteText, BindsEachValueAndPrintsRowsAsText) {
    const std::string path = (makeTemporaryFolder("sqlitetext") / "rows.db").string();
    sqlRun(path, "CREATE TABLE t (id TEXT, n INTEGER, r REAL, x TEXT);"
                 "CREATE TABLE u (id TEXT)");
    const std::string quoted = "it's '); DROP TABLE u; --";
    sqlRun(path, "INSERT INTO t VALUES (?, ?, ?, ?)", {quoted, int64_t{7}, 2.5, nullptr});
    sqlRun(path, "INSERT INTO t VALUES (?, ?, ?, ?)", {"b", int64_t{-1}, 1.0, "é|z"});

    EXPECT_EQ(sqlRows(path, "SELECT * FROM t ORDER BY n"), "b|-1|1.0|é|z\n" + quoted + "|7|2.5|\n");
    EXPECT_EQ(sqlValue(path, "SELECT n FROM t WHERE id = ?", {quoted}), "7");
    EXPECT_EQ(sqlRows(path, "SELECT n FROM t WHERE id = ?", {"nobody"}), "");
    EXPECT_EQ(sqlValue(path, "SELECT count(*) FROM u"), "0");
    EXPECT_THROW((void)sqlRows(path, "SELECT * FROM missing"), SqliteError);
}

} // namespace
} // namespace vorrata::test
