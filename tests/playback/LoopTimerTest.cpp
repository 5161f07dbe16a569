#include "playback/LoopClock.h"

#include "support/ManualClock.h"

#include <QObject>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace vorrata {
namespace {

using std::chrono::milliseconds;

// The meter loop's use: a pass picks the interval to the next one, mostly the same as before.
TEST(LoopTimer, RunsAtTheIntervalAskedForInItsLastPass) {
    test::ManualClock clock;
    QObject context;
    std::vector<int64_t> runs;
    std::vector<milliseconds> plan{milliseconds(33), milliseconds(33), milliseconds(100),
                                   milliseconds(100), milliseconds(33)};
    size_t pass = 0;
    std::unique_ptr<LoopTimer> timer;
    timer = clock.makeTimer(&context, [&] {
        runs.push_back(std::chrono::duration_cast<milliseconds>(clock.now()).count());
        timer->setInterval(plan[std::min(pass++, plan.size() - 1)]);
    });
    clock.advance(milliseconds(50));
    EXPECT_TRUE(runs.empty()) << "idle until its first interval";

    timer->setInterval(milliseconds(0));
    clock.advance(milliseconds(350));
    EXPECT_EQ(runs, (std::vector<int64_t>{50, 83, 116, 216, 316, 349, 382}));
    // One run waits at a time, whatever the passes asked for.
    EXPECT_EQ(clock.pendingDelays().size(), 1u);

    // Asking for the interval in force outside a pass keeps the waiting run.
    timer->setInterval(milliseconds(33));
    clock.advance(milliseconds(33));
    EXPECT_EQ(runs.back(), 415);

    timer.reset();
    clock.advance(milliseconds(200));
    EXPECT_EQ(runs.size(), 8u);
}

// The meter loop's rest: a pass that stops the timer is the last until it is started again,
// from outside or from a stop outside a pass; one run waits at a time all along.
TEST(LoopTimer, AStopEndsTheRunsUntilTheNextInterval) {
    test::ManualClock clock;
    QObject context;
    std::vector<int64_t> runs;
    bool stopInPass = false;
    std::unique_ptr<LoopTimer> timer;
    timer = clock.makeTimer(&context, [&] {
        runs.push_back(std::chrono::duration_cast<milliseconds>(clock.now()).count());
        if (stopInPass) {
            timer->stop();
        } else {
            timer->setInterval(milliseconds(10));
        }
    });
    EXPECT_FALSE(timer->isActive());
    timer->setInterval(milliseconds(10));
    EXPECT_TRUE(timer->isActive());
    clock.advance(milliseconds(25));
    EXPECT_EQ(runs, (std::vector<int64_t>{10, 20}));

    stopInPass = true;
    clock.advance(milliseconds(100));
    EXPECT_EQ(runs, (std::vector<int64_t>{10, 20, 30}));
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(clock.pendingDelays().empty());
    timer->stop(); // stopping a stopped timer changes nothing
    EXPECT_FALSE(timer->isActive());

    stopInPass = false;
    timer->setInterval(milliseconds(10));
    clock.advance(milliseconds(15));
    EXPECT_EQ(runs.back(), 135);
    // A stop between passes drops the waiting run.
    timer->stop();
    clock.advance(milliseconds(100));
    EXPECT_EQ(runs.size(), 4u);
    timer->setInterval(milliseconds(0));
    clock.advance(milliseconds(0));
    EXPECT_EQ(runs.back(), 240);
    EXPECT_EQ(clock.pendingDelays().size(), 1u);
}

TEST(LoopTimer, TheSystemTimerRepeatsUntilItsContextGoes) {
    SystemLoopClock clock;
    auto context = std::make_unique<QObject>();
    int runs = 0;
    std::unique_ptr<LoopTimer> timer;
    timer = clock.makeTimer(context.get(), [&] {
        ++runs;
        timer->setInterval(milliseconds(5)); // the interval in force: the timer keeps going
    });
    timer->setInterval(milliseconds(5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs >= 4; }, 10000));
    EXPECT_TRUE(timer->isActive());

    // Stopped from inside a pass, it runs no more until it is given an interval again.
    bool stop = true;
    std::unique_ptr<LoopTimer> once;
    int onceRuns = 0;
    once = clock.makeTimer(context.get(), [&] {
        ++onceRuns;
        if (stop) {
            once->stop();
        }
    });
    once->setInterval(milliseconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return onceRuns == 1; }, 10000));
    EXPECT_FALSE(once->isActive());
    stop = false;
    once->setInterval(milliseconds(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return onceRuns >= 3; }, 10000));
    once.reset();

    context.reset();
    const int stopped = runs;
    QTest::qWait(50);
    EXPECT_EQ(runs, stopped);
}

} // namespace
} // namespace vorrata
