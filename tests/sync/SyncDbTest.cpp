/*
 * Checks how SyncDb shuts down: calls made before close still run in order and resume the
 * coroutines waiting for them, and a later call fails with SyncDb::Closed.
 */
#include "sync/SyncDb.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vorrata {
namespace {

using namespace std::chrono_literals;

struct Seen {
    std::vector<std::string> order;
    bool closedError = false;
};

// Seen and the name are taken by value so that the coroutine's frame holds its own copies while it
// is suspended. The 20 ms sleep keeps the first call busy, so the others are still waiting when
// close is called.
QCoro::Task<void> awaitOne(SyncDb& db, std::shared_ptr<Seen> seen, std::string name) {
    auto call = db.call([name] {
        std::this_thread::sleep_for(20ms);
        return name;
    });
    try {
        seen->order.push_back(co_await std::move(call));
    } catch (const SyncDb::Closed&) {
        seen->closedError = true;
    }
}

// Under the leak checker this is also the proof that no waiting coroutine frame is left behind.
TEST(SyncDb, ClosingRunsWhatWasAskedForAndResumesEveryWaiterThenRefusesMore) {
    auto db = std::make_unique<SyncDb>();
    auto seen = std::make_shared<Seen>();
    for (const char* name : {"first", "second", "third"}) {
        [[maybe_unused]] auto waiting = awaitOne(*db, seen, name);
    }
    db->close();
    // No event loop runs in this test, so close itself has to resume the waiters before it
    // returns.
    EXPECT_EQ(seen->order, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_FALSE(seen->closedError);

    [[maybe_unused]] auto late = awaitOne(*db, seen, "late");
    EXPECT_TRUE(seen->closedError) << "a call after closing fails at once instead of hanging";
    EXPECT_EQ(seen->order.size(), 3U);

    db.reset();
    auto dropped = std::make_shared<Seen>();
    {
        // Here close is never called; the destructor must finish the call and resume its waiter in
        // the same way.
        SyncDb scoped;
        [[maybe_unused]] auto waiting = awaitOne(scoped, dropped, "on destruction");
    }
    EXPECT_EQ(dropped->order, (std::vector<std::string>{"on destruction"}));
}

} // namespace
} // namespace vorrata
