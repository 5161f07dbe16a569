/*
 * Tests the SQLite layer against real database files in temporary folders. A Connection hands out
 * statements, freshly prepared or cached; step moves a statement to its next row, and Row reads
 * that row's values by name or place with strict rules on kinds. The tests go from values and rows
 * through the statement cache and the ways of opening a file to transactions. Several need two
 * connections on one path, where one changes what the other may see. There the ReadWriteCreate
 * connection has to come first, as a read-only open fails on a missing file.
 */
#include "lib/sqlite/Connection.h"
#include "lib/sqlite/SqliteError.h"
#include "lib/sqlite/Statement.h"
#include "lib/sqlite/StatementCache.h"
#include "lib/sqlite/Transaction.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vorrata {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string newDatabasePath() {
    return (test::makeTemporaryFolder("sqlite") / "test.db").string();
}

int64_t countRows(Connection& connection, const char* table) {
    // A table name cannot be a bound parameter, so it is joined into the SQL; callers pass fixed
    // names. EXPECT is used because ASSERT can stand only in a function that returns void.
    auto statement = connection.prepare(std::string("SELECT COUNT(*) AS n FROM ") + table);
    EXPECT_TRUE(statement.step());
    return statement.row().get<int64_t>("n");
}

TEST(SqliteStatement, BoundValuesComeBackUnchanged) {
    Connection db(newDatabasePath(), OpenMode::ReadWriteCreate);
    db.exec("CREATE TABLE t (i INTEGER, r REAL, s TEXT)");
    // The length is given because a string made from the literal alone would stop at the zero
    // byte.
    const std::string withZero("a\0b", 3);
    struct Case {
        const char* name;
        std::optional<int64_t> i;
        std::optional<double> r;
        std::optional<std::string> s;
    } const cases[] = {
        {"extremes", std::numeric_limits<int64_t>::min(), -0.0, "beyoncé ♫"},
        {"max", std::numeric_limits<int64_t>::max(), 1e308, withZero},
        {"empty text stays text", 0, 0.5, std::string()},
        {"absent values are NULL", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Leaves the row of this round as the only one, so the select needs no WHERE and its
        // second step must find nothing.
        db.exec("DELETE FROM t");
        db.prepare("INSERT INTO t (i, r, s) VALUES (?, ?, ?)").bindAll(row.i, row.r, row.s).run();
        // sIsNull asks SQLite itself, since an empty string and a NULL could otherwise be mixed up
        // on the way in and again on the way out unnoticed.
        auto select = db.prepare("SELECT i, r, s, s IS NULL AS sIsNull FROM t");
        ASSERT_TRUE(select.step());
        Row result = select.row();
        EXPECT_EQ(result.optional<int64_t>("i"), row.i);
        EXPECT_EQ(result.optional<double>("r"), row.r);
        EXPECT_EQ(result.optional<std::string>("s"), row.s);
        const auto view = result.optional<std::string_view>("s");
        // The view is copied before the select steps again, after which SQLite may have freed or
        // reused the column's memory.
        EXPECT_EQ(view ? std::optional<std::string>(*view) : std::nullopt, row.s)
            << "a view holds the same bytes as a copy";
        EXPECT_EQ(result.get<int64_t>("sIsNull"), row.s ? 0 : 1);
        EXPECT_FALSE(select.step());
    }
}

TEST(SqliteRow, DecodesByNameAndRefusesWhatARequiredFieldCannotHold) {
    Connection db(newDatabasePath(), OpenMode::ReadWriteCreate);
    auto select = db.prepare("SELECT 7 AS whole, 2.0 AS integral, 2.5 AS fraction, 'x' AS word,"
                             " NULL AS blank, 9 AS whole");
    ASSERT_TRUE(select.step());
    Row row = select.row();

    EXPECT_EQ(row.get<int64_t>("whole"), 7) << "the first column of a name wins";
    EXPECT_EQ(row.get<double>("whole"), 7.0);
    EXPECT_EQ(row.get<int64_t>("integral"), 2);
    EXPECT_EQ(row.get<std::string>("word"), "x");
    EXPECT_FALSE(row.optional<std::string>("blank"));
    EXPECT_FALSE(row.optional<int64_t>("missing"));
    EXPECT_TRUE(row.isNull("missing"));
    EXPECT_FALSE(row.has("missing"));

    const char* const refused[] = {"blank", "missing", "fraction", "word"};
    // 2.0 passes as the integer 2 above, but 2.5 would lose its fraction and text is not parsed,
    // so both are refused like an absent value.
    for (const char* column : refused) {
        SCOPED_TRACE(column);
        EXPECT_THROW((void)row.get<int64_t>(column), RowDecodeError);
    }
    EXPECT_THROW((void)row.get<std::string>("whole"), RowDecodeError);
    EXPECT_THROW((void)row.get<std::string_view>("whole"), RowDecodeError);
    EXPECT_THROW((void)row.get<double>("word"), RowDecodeError);
    EXPECT_THROW((void)row.optional<int64_t>("word"), RowDecodeError)
        << "a present value of the wrong kind is an error, not an absence";
}

// Reads by place take each value once; kinds are kept as strictly as by name, a negative place
// reads as absent, and reading a number never turns it into text for a later read.
TEST(SqliteRow, DecodesByPlaceAsByName) {
    Connection db(newDatabasePath(), OpenMode::ReadWriteCreate);
    auto select = db.prepare("SELECT 7, 2.0, 2.5, 'x', NULL, x'6869', ''");
    ASSERT_TRUE(select.step());
    Row row = select.row();

    EXPECT_EQ(row.optional<int64_t>(0), 7);
    EXPECT_EQ(row.optional<double>(0), 7.0);
    EXPECT_EQ(row.optional<int64_t>(1), 2);
    EXPECT_EQ(row.optional<double>(2), 2.5);
    EXPECT_EQ(row.optional<std::string>(3), "x");
    EXPECT_EQ(row.optional<std::string>(5), "hi") << "a blob reads as its bytes";
    // Empty text is present: an absent value would not equal an empty view.
    EXPECT_EQ(row.optional<std::string_view>(6), std::string_view());
    for (int absent : {4, -1}) {
        SCOPED_TRACE(absent);
        EXPECT_FALSE(row.optional<int64_t>(absent));
        EXPECT_FALSE(row.optional<double>(absent));
        EXPECT_FALSE(row.optional<std::string>(absent));
        EXPECT_FALSE(row.optional<std::string_view>(absent));
    }
    EXPECT_THROW((void)row.get<int64_t>(4), RowDecodeError);
    EXPECT_THROW((void)row.optional<int64_t>(2), RowDecodeError);
    EXPECT_THROW((void)row.optional<std::string>(0), RowDecodeError);
    EXPECT_THROW((void)row.optional<double>(3), RowDecodeError);
    // Asking SQLite for the text of an integer column can convert the value in place, so the same
    // column is read again after the refusal.
    EXPECT_EQ(row.get<int64_t>(0), 7) << "still an integer after the refused text read";
}

// Decoders may skip columns or change their order between rows; every look-up must still
// find its own column.
TEST(SqliteRow, LookupsStayRightWhateverOrderRowsAskIn) {
    Connection db(newDatabasePath(), OpenMode::ReadWriteCreate);
    db.exec("CREATE TABLE t (a INTEGER, b TEXT, c INTEGER);"
            "INSERT INTO t VALUES (1, 'one', 10), (2, 'two', 20), (3, 'three', 30)");
    auto select = db.prepare("SELECT a, b, c FROM t ORDER BY a");
    // One statement serves all three rows, so anything a look-up remembers about places carries
    // over to a row that asks in another order, or for a column that does not exist.
    const std::vector<std::vector<std::string>> orders = {
        {"a", "b", "c", "gone"}, {"c", "a"}, {"b", "gone", "c", "a"}};
    for (const auto& order : orders) {
        ASSERT_TRUE(select.step());
        Row row = select.row();
        int64_t a = row.get<int64_t>("a");
        SCOPED_TRACE(a);
        for (const auto& column : order) {
            if (column == "a") {
                EXPECT_EQ(row.get<int64_t>("a"), a);
            } else if (column == "b") {
                EXPECT_EQ(row.get<std::string>("b"), a == 1 ? "one" : a == 2 ? "two" : "three");
            } else if (column == "c") {
                EXPECT_EQ(row.get<int64_t>("c"), a * 10);
            } else {
                EXPECT_FALSE(row.has(column));
            }
        }
    }
}

TEST(SqliteStatementCache, KeptStatementComesBackRewoundWithNothingBound) {
    Connection db(newDatabasePath(), OpenMode::ReadWriteCreate);
    db.exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2), (3)");
    // The IS NULL column makes the binding visible in the result: 0 after 7 is bound, 1 when
    // nothing is.
    const std::string_view sql = "SELECT x, ?1 IS NULL AS unbound FROM t ORDER BY x";
    sqlite3_stmt* first = nullptr;
    {
        auto select = db.cached(sql);
        first = select.handle();
        select.bindAll(int64_t{7});
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.row().get<int64_t>("unbound"), 0);
        // Given back in the middle of its rows, holding a read.
    }
    auto again = db.cached(sql);
    EXPECT_EQ(again.handle(), first) << "the same SQL is compiled once";
    ASSERT_TRUE(again.step());
    EXPECT_EQ(again.row().get<int64_t>("x"), 1) << "a kept statement starts from its first row";
    EXPECT_EQ(again.row().get<int64_t>("unbound"), 1) << "no value of an earlier use stays bound";

    // A nested use of the same SQL gets its own statement; both run to their ends.
    auto nested = db.cached(sql);
    EXPECT_NE(nested.handle(), again.handle());
    int rows = 0;
    while (nested.step()) {
        ++rows;
    }
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(again.step());
    EXPECT_EQ(again.row().get<int64_t>("x"), 2) << "the outer use keeps its place";
}

// Another connection changes the schema between two uses of a kept statement; the next use
// must read the table as it is now, not as it was when the statement was compiled.
TEST(SqliteStatementCache, KeptStatementsFollowSchemaChangesOfAnyConnection) {
    auto path = newDatabasePath();
    Connection db(path, OpenMode::ReadWriteCreate);
    db.exec("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1)");
    Connection reader(path, OpenMode::ReadOnly);
    auto columnsOf = [&](std::string_view sql) {
        std::vector<std::string> names;
        // Each call has a transaction of its own, as one left open would go on showing the old
        // schema. The statement is declared after it and so is given back before the transaction
        // ends.
        ReadTransaction tx(reader);
        auto statement = tx.cached(sql);
        statement.bindAll("t");
        while (statement.step()) {
            names.push_back(statement.row().get<std::string>("name"));
        }
        return names;
    };
    auto starRow = [&] {
        ReadTransaction tx(reader);
        auto statement = tx.cached("SELECT * FROM t");
        EXPECT_TRUE(statement.step());
        // The column count is read after the step, since SQLite recompiles an outdated statement
        // when it is stepped. Column b is read as optional because the first table lacks it.
        return std::make_pair(statement.columnCount(), statement.row().optional<int64_t>("b"));
    };
    const std::string_view tableInfo = "SELECT name FROM pragma_table_info(?) ORDER BY cid";
    EXPECT_EQ(columnsOf(tableInfo), std::vector<std::string>{"a"});
    EXPECT_EQ(starRow(), std::make_pair(1, std::optional<int64_t>()));

    db.exec("ALTER TABLE t ADD COLUMN b INTEGER DEFAULT 5");
    EXPECT_EQ(columnsOf(tableInfo), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(starRow(), std::make_pair(2, std::optional<int64_t>(5)));

    db.exec("DROP TABLE t");
    EXPECT_THROW(starRow(), SqliteError) << "a kept statement over a dropped table fails";
    db.exec("CREATE TABLE t (c TEXT, b INTEGER); INSERT INTO t VALUES ('x', 9)");
    EXPECT_EQ(starRow(), std::make_pair(2, std::optional<int64_t>(9)));
}

TEST(SqliteStatementCache, KeepsABoundedNumberAndSurvivesAMovedConnection) {
    Connection db(newDatabasePath(), OpenMode::ReadWriteCreate);
    // Stays in use through the loop, so it is not among those that may be dropped. Its SQL differs
    // from the loop's "SELECT 1", which is a separate entry.
    auto held = db.cached("SELECT 1 AS one");
    const auto limit = static_cast<int>(StatementCache::kCapacity);
    for (int i = 0; i < limit + 10; ++i) {
        // The temporary statement goes back to the cache at the end of this line, so each round
        // offers one more to be kept, ten beyond the limit in all.
        db.cached("SELECT " + std::to_string(i)).run();
    }
    // The last SQL of the loop, with i = limit + 9, is the most recent and must still be there.
    sqlite3_stmt* recent = db.cached("SELECT " + std::to_string(limit + 9)).handle();
    EXPECT_EQ(db.cached("SELECT " + std::to_string(limit + 9)).handle(), recent);
    int open = 0;
    // Walks every statement SQLite has open on the connection, so one dropped from the cache
    // without being finalized would be counted too.
    for (sqlite3_stmt* s = sqlite3_next_stmt(db.handle(), nullptr); s;
         s = sqlite3_next_stmt(db.handle(), s)) {
        ++open;
    }
    EXPECT_EQ(open, limit + 1) << "the kept ones and the one still held";

    // The held statement goes back to the cache that moved with its connection.
    auto moved = std::make_unique<Connection>(std::move(db));
    ASSERT_TRUE(held.step());
    EXPECT_EQ(held.row().get<int64_t>("one"), 1);
    sqlite3_stmt* heldHandle = held.handle();
    held = moved->prepare("SELECT 2"); // assigning over a kept statement gives it back
    EXPECT_EQ(moved->cached("SELECT 1 AS one").handle(), heldHandle);
}

// A kept statement in use outlasts any number of others passing through the cache, and
// returns to be kept again; a second use of its SQL meanwhile gets a statement of its own.
TEST(SqliteStatementCache, AStatementInUseKeepsItsPlaceWhileOthersComeAndGo) {
    Connection db(newDatabasePath(), OpenMode::ReadWriteCreate);
    const std::string_view sql = "SELECT 1 AS one";
    sqlite3_stmt* kept = db.cached(sql).handle();
    {
        auto inUse = db.cached(sql);
        ASSERT_EQ(inUse.handle(), kept);
        // Twice the capacity in different SQL is enough to replace everything the cache keeps that
        // is not in use.
        for (int i = 0; i < static_cast<int>(StatementCache::kCapacity) * 2; ++i) {
            db.cached("SELECT " + std::to_string(i) + " AS n").run();
        }
        auto second = db.cached(sql);
        EXPECT_NE(second.handle(), kept);
        ASSERT_TRUE(inUse.step());
        EXPECT_EQ(inUse.row().get<int64_t>("one"), 1);
    }
    // The second statement was declared later and so is destroyed first; inUse comes back to the
    // cache last, and its handle is the one to be given out here.
    auto again = db.cached(sql);
    EXPECT_EQ(again.handle(), kept) << "the statement in use was kept through the evictions";
    ASSERT_TRUE(again.step());
    EXPECT_EQ(again.row().get<int64_t>("one"), 1);
}

TEST(SqliteConnection, ReadOnlyOpenOfAMissingFileFailsAndCreatesNothing) {
    auto folder = test::makeTemporaryFolder("sqlite");
    auto path = folder / "absent.db";
    try {
        Connection db(path.string(), OpenMode::ReadOnly);
        FAIL() << "opened a missing file";
    } catch (const SqliteError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_CANTOPEN);
    }
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(SqliteConnection, ReadWriteOpenUsesWalAndEnforcesForeignKeys) {
    auto path = newDatabasePath();
    Connection db(path, OpenMode::ReadWriteCreate);
    auto mode = db.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.row().get<std::string>(0), "wal");

    // SQLite by default leaves foreign keys unenforced until a connection turns them on, so the
    // failing insert shows that opening did.
    db.exec("CREATE TABLE parent (id TEXT PRIMARY KEY);"
            "CREATE TABLE child (parentId TEXT REFERENCES parent(id))");
    try {
        db.prepare("INSERT INTO child (parentId) VALUES ('nobody')").run();
        FAIL() << "foreign key not enforced";
    } catch (const SqliteError& error) {
        // This is an extended result code, which tells the kind of constraint; the primary code
        // would say only SQLITE_CONSTRAINT.
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }

    Connection reader(path, OpenMode::ReadOnly);
    EXPECT_THROW(reader.exec("INSERT INTO parent (id) VALUES ('p')"), SqliteError);
}

// A file read as it stands: found under any name a folder may hold, read whole, never written.
TEST(SqliteConnection, ImmutableOpenReadsTheFileUnderAnyNameAndWritesNothing) {
    const auto folder = test::makeTemporaryFolder("sqlite");
    // In a SQLite URI filename ? and # end the path and % starts an escape, so a name passed on
    // unescaped there would lead to another file.
    for (const char* name :
         {"plain.db", "with space.db", "what?.db", "hash#tag.db", "100%.db", "caf\xC3\xA9.db"}) {
        SCOPED_TRACE(name);
        const std::string path = (folder / name).string();
        {
            // The writer is closed at the end of this block: the last connection to close moves
            // the write-ahead log into the main file, and an immutable open reads that file alone.
            Connection writer(path, OpenMode::ReadWriteCreate);
            writer.exec("CREATE TABLE t (x TEXT); INSERT INTO t (x) VALUES ('kept')");
        }
        Connection standing(path, OpenMode::ReadOnlyImmutable);
        EXPECT_TRUE(standing.isReadOnly());
        auto read = standing.prepare("SELECT x FROM t");
        ASSERT_TRUE(read.step());
        EXPECT_EQ(read.row().get<std::string>(0), "kept");
        EXPECT_THROW(standing.exec("INSERT INTO t (x) VALUES ('no')"), SqliteError);
    }
    // Nothing was made under a name of its own: each file is the one its writer made.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // A leftover log or shared-memory file would end in .db-wal or .db-shm, and a name cut at
        // its ? or # would have no extension.
        EXPECT_EQ(entry.path().extension(), ".db") << entry.path();
        ++files;
    }
    EXPECT_EQ(files, 6u);
}

// Connections opening one new file together each switch it to write-ahead logging; SQLite
// refuses that switch at once, without its busy wait, to all but one of those that meet, so
// the race shows in a few rounds in a hundred.
TEST(SqliteConnection, ConnectionsOpeningANewFileTogetherAllOpenIt) {
    const auto folder = test::makeTemporaryFolder("sqlite");
    int refused = 0;
    for (int round = 0; round < 100; ++round) {
        const std::string path = (folder / ("new" + std::to_string(round) + ".db")).string();
        std::vector<std::future<std::string>> opens;
        for (int i = 0; i < 6; ++i) {
            // launch::async gives every open a thread of its own. The path can be captured by
            // reference, since the futures are declared after it and wait for their threads when
            // destroyed. An error comes back as text, so that a failed round reports its cause in
            // place of the mode.
            opens.push_back(std::async(std::launch::async, [&path]() -> std::string {
                try {
                    Connection connection(path, OpenMode::ReadWriteCreate);
                    auto mode = connection.prepare("PRAGMA journal_mode");
                    return mode.step() ? mode.row().get<std::string>(0) : "";
                } catch (const SqliteError& error) {
                    return error.what();
                }
            }));
        }
        for (auto& open : opens) {
            const std::string mode = open.get();
            if (mode != "wal") {
                ADD_FAILURE() << "round " << round << ": " << mode;
                ++refused;
            }
        }
        if (refused > 0) {
            break;
        }
    }
}

TEST(SqliteTransaction, WriteRollsBackUnlessCommitted) {
    Connection db(newDatabasePath(), OpenMode::ReadWriteCreate);
    db.exec("CREATE TABLE t (x INTEGER)");
    try {
        // The throw leaves the block with commit not called, so the destructor of the transaction
        // has to undo the insert.
        WriteTransaction tx(db);
        tx.prepare("INSERT INTO t (x) VALUES (1)").run();
        throw std::runtime_error("work failed half-way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(countRows(db, "t"), 0);

    {
        WriteTransaction tx(db);
        tx.prepare("INSERT INTO t (x) VALUES (1)").run();
        tx.commit();
    }
    EXPECT_EQ(countRows(db, "t"), 1);
}

TEST(SqliteTransaction, ReadSeesOneSnapshotAndDoesNotBlockAWriter) {
    auto path = newDatabasePath();
    Connection writer(path, OpenMode::ReadWriteCreate);
    writer.exec("CREATE TABLE t (x INTEGER); INSERT INTO t (x) VALUES (1)");
    Connection reader(path, OpenMode::ReadOnly);

    ReadTransaction read(reader);
    auto first = read.prepare("SELECT COUNT(*) AS n FROM t");
    ASSERT_TRUE(first.step());
    EXPECT_EQ(first.row().get<int64_t>("n"), 1);
    // Rewinds the statement only; the transaction stays open and keeps the snapshot, unlike a
    // StatementRead, which holds nothing between statements.
    first.reset();

    {
        WriteTransaction write(writer);
        write.prepare("INSERT INTO t (x) VALUES (2)").run();
        write.commit();
    }

    ASSERT_TRUE(first.step());
    EXPECT_EQ(first.row().get<int64_t>("n"), 1) << "the open read must keep its snapshot";
}

TEST(SqliteTransaction, StatementReadSnapshotsEachStatementWhileItRunsAndNothingBetween) {
    auto path = newDatabasePath();
    Connection writer(path, OpenMode::ReadWriteCreate);
    writer.exec("CREATE TABLE t (x INTEGER); INSERT INTO t (x) VALUES (1), (2)");
    Connection reader(path, OpenMode::ReadOnly);
    auto insert = [&](int64_t x) {
        WriteTransaction write(writer);
        write.prepare("INSERT INTO t (x) VALUES (?)").bindAll(x).run();
        write.commit();
    };

    StatementRead read(reader);
    auto rows = read.cached("SELECT x FROM t ORDER BY x");
    ASSERT_TRUE(rows.step());
    // The commit falls between two steps of the same select, so a third row would show up in the
    // loop if the snapshot moved.
    insert(3);
    int64_t seen = 1;
    while (rows.step()) {
        ++seen;
    }
    EXPECT_EQ(seen, 2) << "a running statement keeps the snapshot of its first step";
    // With no statement running, nothing holds the old snapshot, and the count that follows starts
    // from the newest commit.
    rows.reset();
    EXPECT_EQ(countRows(reader, "t"), 3) << "a statement that starts later sees the commit";
    insert(4);
    auto count = read.cached("SELECT COUNT(*) AS n FROM t");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.row().get<int64_t>("n"), 4);

    // Braces are needed: StatementRead(writer) as a statement would declare a variable named
    // writer.
    EXPECT_THROW(StatementRead{writer}, std::logic_error) << "nothing would stop a write there";
}

TEST(SqliteTransaction, ReadOnAWritableConnectionRefusesWrites) {
    Connection db(newDatabasePath(), OpenMode::ReadWriteCreate);
    db.exec("CREATE TABLE t (x INTEGER)");
    // Two rounds, because both inserts share their SQL: in the second, the same SQL has already
    // written once and must be refused again inside the read. Only the write outside counts, so
    // the table has as many rows as there were rounds.
    for (int64_t round = 1; round <= 2; ++round) {
        {
            ReadTransaction read(db);
            EXPECT_THROW(read.cached("INSERT INTO t (x) VALUES (1)").run(), SqliteError);
        }
        db.cached("INSERT INTO t (x) VALUES (1)").run();
        EXPECT_EQ(countRows(db, "t"), round) << "the connection writes again once the read is over";
    }
}

TEST(SqliteTransaction, SecondWriterWaitsForTheFirstInsteadOfFailing) {
    auto path = newDatabasePath();
    Connection first(path, OpenMode::ReadWriteCreate);
    first.exec("CREATE TABLE t (x INTEGER)");
    Connection second(path, OpenMode::ReadWriteCreate);

    // On the heap so that it can be destroyed at a chosen moment, before the last count, while the
    // rest of the test goes on.
    auto holder = std::make_unique<WriteTransaction>(first);
    holder->prepare("INSERT INTO t (x) VALUES (1)").run();

    std::promise<void> started;
    auto waiting = std::async(std::launch::async, [&] {
        started.set_value();
        WriteTransaction tx(second);
        auto count = tx.prepare("SELECT COUNT(*) AS n FROM t");
        EXPECT_TRUE(count.step());
        int64_t seen = count.row().get<int64_t>("n");
        count.reset();
        tx.prepare("INSERT INTO t (x) VALUES (2)").run();
        tx.commit();
        return seen;
    });
    started.get_future().wait();
    // Gives the second writer time to reach the lock. The wait its connection allows must be
    // longer than this, or it would have failed and the future would be ready.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(waiting.wait_for(0ms), std::future_status::timeout)
        << "the second writer must wait while the first holds the lock";
    holder->commit();
    holder.reset();

    // get also rethrows whatever the thread threw, such as a busy error. The value is 1 and not 0
    // because the second writer reads only after the first has committed.
    EXPECT_EQ(waiting.get(), 1) << "the waiting writer sees the first writer's committed row";
    EXPECT_EQ(countRows(first, "t"), 2);
}

} // namespace
} // namespace vorrata
