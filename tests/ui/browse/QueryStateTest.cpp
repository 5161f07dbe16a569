#include "ui/library/QueryState.h"

#include <QCoro/QCoroFuture>
#include <QFutureInterface>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace vorrata {
namespace {

// Lets a read finish when the test says so: its read awaits the future open() finishes.
class Gate {
public:
    Gate() { mPromise.reportStarted(); }
    void open() { mPromise.reportFinished(); }
    [[nodiscard]] QFuture<void> future() { return mPromise.future(); }

private:
    QFutureInterface<void> mPromise;
};

using Rows = std::vector<std::string>;

// A read that waits for its gate, then gives `rows` or throws what `fail` says.
KeyedQuery<Rows>::Read gatedRead(Gate& gate, Rows rows, int fail = 0) {
    return [&gate, rows, fail]() -> QCoro::Task<Rows> {
        auto opened = gate.future();
        co_await opened;
        if (fail == 1) {
            throw std::runtime_error("The library is not open.");
        }
        if (fail == 2) {
            throw QueryCancelled();
        }
        co_return rows;
    };
}

void settle() {
    QCoreApplication::processEvents();
}

TEST(QueryStateTest, KeysJoinTheIdAndTheReloadToken) {
    EXPECT_EQ(queryKey("abc", 7), "abc#7");
    EXPECT_EQ(queryKey("", 0), "#0");
}

TEST(QueryStateTest, OnlyTheNewestReadIsStoredAndNothingChangesWhenOneStarts) {
    QObject owner;
    int changes = 0;
    KeyedQuery<Rows> query(&owner, [&] { ++changes; });
    Gate first;
    Gate second;
    EXPECT_TRUE(query.state().isLoading());

    query.setKey("p#1", gatedRead(first, {"old"}));
    query.setKey("p#1", gatedRead(second, {"ignored"})); // same key: no new read
    first.open();
    settle();
    ASSERT_TRUE(query.state().isReady());
    EXPECT_EQ(query.state().value, Rows{"old"});

    // A reload: the old list stays until the new read ends; a late older read is dropped.
    Gate third;
    query.setKey("p#2", gatedRead(second, {"stale"}));
    query.setKey("p#3", gatedRead(third, {"new"}));
    EXPECT_EQ(query.state().value, Rows{"old"});
    third.open();
    settle();
    second.open();
    settle();
    EXPECT_EQ(query.state().value, Rows{"new"});
    EXPECT_EQ(changes, 2);
}

TEST(QueryStateTest, OutcomesMapToReadyFailedOrLoading) {
    static const struct {
        int fail;
        QueryState<Rows>::Kind kind;
        const char* error;
    } rows[] = {
        {0, QueryState<Rows>::Kind::Ready, ""},
        {1, QueryState<Rows>::Kind::Failed, "The library is not open."},
        {2, QueryState<Rows>::Kind::Loading, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fail);
        QObject owner;
        KeyedQuery<Rows> query(&owner, {});
        Gate gate;
        // Start from a failure so that a cancelled read visibly goes back to loading.
        query.setState(QueryState<Rows>::failed("before"));
        query.setKey("p#1", gatedRead(gate, {}, row.fail));
        gate.open();
        settle();
        EXPECT_EQ(query.state().kind, row.kind);
        EXPECT_EQ(query.state().error, row.error);
    }
}

TEST(QueryStateTest, AReadEndingAfterItsPageClosedTouchesNothing) {
    Gate gate;
    bool changed = false;
    {
        auto owner = std::make_unique<QObject>();
        auto query = std::make_unique<KeyedQuery<Rows>>(owner.get(), [&] { changed = true; });
        query->setKey("p#1", gatedRead(gate, {"late"}));
        owner.reset();
        query.reset();
    }
    gate.open();
    settle();
    EXPECT_FALSE(changed);
}

} // namespace
} // namespace vorrata
