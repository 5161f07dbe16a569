/*
 * Checks the building blocks of the background loops: a sleep that a stop can cut short, a task
 * that owns a running loop, and a race between an operation and a time limit. Time moves only
 * through a manual clock, and a latch holds an operation at a chosen point, so the order of events
 * is fixed. Awaited tasks are wrapped in small coroutines that note their outcome in shared state,
 * which lets a plain test look at it between steps. Where an end may arrive through the event
 * loop, `pump` has to run before the check.
 */
#include "sync/LoopSleep.h"
#include "sync/LoopTask.h"
#include "sync/LoopTimeout.h"

#include "support/Latch.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace vorrata {
namespace {

using namespace std::chrono_literals;

// Goes round several times because handling one event may post another, and a resumed coroutine
// may need a later round to finish.
void pump() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// What an awaited task gave, once it has.
template <typename T> struct Outcome {
    // Set last, after the value or the error, so a test that sees it true can read the other two.
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

// Takes the task and the shared outcome by value, so both live in the coroutine's own frame and
// outlast the caller while it is suspended.
template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Has no catch on purpose of the check: if the awaited task throws, the flag stays false, so a
// true flag also means the task ended without an error.
QCoro::Task<void> captureVoid(QCoro::Task<void> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

// Starts waiting at once and returns the flag. The returned task is dropped, but a QCoro coroutine
// runs on without it, and the flag is shared so that it stays valid.
std::shared_ptr<bool> whenDone(QCoro::Task<void> task) {
    auto done = std::make_shared<bool>(false);
    [[maybe_unused]] auto waiting = captureVoid(std::move(task), done);
    return done;
}

class Loops : public testing::Test {
protected:
    // One tick a second until stopped; a step that finds `gate` shut waits for it.
    QCoro::Task<void> ticker(std::stop_token stop) {
        while (!stop.stop_requested()) {
            auto sleeping = sleepFor(clock, 1s, &context, stop);
            co_await std::move(sleeping);
            // The sleep also ends when a stop is requested. Without this second look, a stop would
            // count as one more tick.
            if (stop.stop_requested()) {
                break;
            }
            // Counted before the gate, with `stepsEnded` after it, so a difference between the two
            // shows a step still in hand.
            ++ticks;
            if (holdSteps) {
                auto held = gate.wait();
                co_await std::move(held);
            }
            ++stepsEnded;
        }
        ended = true;
    }

    test::ManualClock clock;
    QObject context;
    test::Latch<int> gate;
    bool holdSteps = false;
    int ticks = 0;
    int stepsEnded = 0;
    bool ended = false;
};

TEST_F(Loops, RunsUntilStoppedAndStopEndsTheSleepAtOnce) {
    LoopTask loop([this](std::stop_token stop) { return ticker(stop); });
    EXPECT_TRUE(loop.isRunning());
    // Ticks fall at 1, 2 and 3 s; the fourth sleep is half over when the stop comes and must not
    // be slept out.
    clock.advance(3500ms);
    EXPECT_EQ(ticks, 3);

    auto stopped = whenDone(loop.stop());
    EXPECT_TRUE(loop.stopRequested());
    pump();
    EXPECT_TRUE(*stopped);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(loop.isRunning());
    clock.advance(5s);
    EXPECT_EQ(ticks, 3);
}

// A stop does not cut off a step that has begun. Both callers of `stop` wait for the same step,
// and opening the gate releases them together, without a round of the event loop.
TEST_F(Loops, StopWaitsForTheStepInHand) {
    holdSteps = true;
    LoopTask loop([this](std::stop_token stop) { return ticker(stop); });
    clock.advance(1s);
    ASSERT_EQ(ticks, 1);
    ASSERT_EQ(gate.waiting(), 1U);

    auto first = whenDone(loop.stop());
    auto second = whenDone(loop.stop());
    pump();
    EXPECT_FALSE(*first);
    EXPECT_FALSE(*second);
    EXPECT_TRUE(loop.isRunning());

    gate.open(0);
    EXPECT_EQ(stepsEnded, 1);
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
    EXPECT_FALSE(loop.isRunning());
}

TEST_F(Loops, DroppingOrReplacingARunningTaskRequestsItsStop) {
    auto loop = std::make_unique<LoopTask>([this](std::stop_token stop) { return ticker(stop); });
    // Destroying the task asks the loop to stop but does not tear down its coroutine; the loop
    // leaves by itself once it wakes.
    loop.reset();
    pump();
    EXPECT_TRUE(ended);

    ended = false;
    LoopTask replaced([this](std::stop_token stop) { return ticker(stop); });
    // Kept to show that the assignment stops the loop being replaced and not the one moved in,
    // whose token has to stay unstopped.
    std::stop_token incomingToken;
    LoopTask other([&incomingToken](std::stop_token stop) -> QCoro::Task<void> {
        incomingToken = stop;
        co_return;
    });
    replaced = std::move(other);
    pump();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(incomingToken.stop_requested());
}

TEST_F(Loops, StopEndsAtOnceWhenNothingRuns) {
    LoopTask never;
    EXPECT_FALSE(never.isRunning());
    EXPECT_TRUE(*whenDone(never.stop()));

    LoopTask quick([](std::stop_token) -> QCoro::Task<void> { co_return; });
    EXPECT_FALSE(quick.isRunning());
    EXPECT_TRUE(*whenDone(quick.stop()));

    // Fails only after `stop` has begun to wait. The flag turning true shows that `stop` finishes
    // without passing the loop's exception on to its caller.
    LoopTask throwing([this](std::stop_token) -> QCoro::Task<void> {
        auto held = gate.wait();
        co_await std::move(held);
        throw std::runtime_error("loop failed");
    });
    auto stopped = whenDone(throwing.stop());
    EXPECT_FALSE(*stopped);
    gate.open(0);
    EXPECT_TRUE(*stopped);
    EXPECT_FALSE(throwing.isRunning());
}

// An operation that gives `value` (or throws, for a negative one) `after` into the race.
struct Racer {
    const char* name;
    std::optional<std::chrono::milliseconds> after;
    int value;
    std::optional<int> expected;
    bool throws;
    bool stopsOperation;
};

// GoogleTest finds this by its name and signature and uses it to show a parameter by its label in
// messages.
void PrintTo(const Racer& racer, std::ostream* out) {
    *out << racer.name;
}

class Timeouts : public testing::TestWithParam<Racer> {};

TEST_P(Timeouts, FirstToSettleWins) {
    const Racer& racer = GetParam();
    test::ManualClock clock;
    QObject context;
    test::Latch<int> answer;
    std::stop_token operationStop;
    // At 0 ms the latch is opened before the race starts, so the operation has its answer without
    // ever suspending. An empty `after` equals no duration and falls through both branches.
    if (racer.after == 0ms) {
        answer.open(racer.value);
    } else if (racer.after) {
        clock.callAfter(*racer.after, &context, [&] { answer.open(racer.value); });
    }

    auto outcome = std::make_shared<Outcome<std::optional<int>>>();
    auto racing =
        withTimeout(clock, 5000ms, &context, [&](std::stop_token stop) -> QCoro::Task<int> {
            operationStop = stop;
            auto waiting = answer.wait();
            const int value = co_await std::move(waiting);
            if (value < 0) {
                throw std::runtime_error("operation failed");
            }
            co_return value;
        });
    [[maybe_unused]] auto capturing = capture(std::move(racing), outcome);

    // Stops 1 ms short of the limit to tell an answer from a timeout. "JustInTime" is settled with
    // 8 here; "TooLate" is still open, ends empty at 5000 ms, and its 9 at 6000 ms changes
    // nothing.
    clock.advance(4999ms);
    const bool settledEarly = outcome->done;
    clock.advance(1ms);
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(settledEarly, racer.expected.has_value() || racer.throws);
    EXPECT_EQ(outcome->error != nullptr, racer.throws);
    if (!racer.throws) {
        ASSERT_TRUE(outcome->value);
        EXPECT_EQ(*outcome->value, racer.expected);
    }
    // The operation is told to stop only when the limit wins; one that answered or threw in time
    // has already ended.
    EXPECT_EQ(operationStop.stop_requested(), racer.stopsOperation);

    // A late answer lands nowhere.
    clock.advance(10s);
    // Needed for the row that does not answer: its operation still waits on the latch, and opening
    // it lets that coroutine run out before the locals it uses are gone.
    if (!answer.isOpen()) {
        answer.open(1);
    }
    EXPECT_EQ(answer.waiting(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Race, Timeouts,
    testing::Values(Racer{"AtOnce", 0ms, 7, 7, false, false},
                    Racer{"JustInTime", 4999ms, 8, 8, false, false},
                    Racer{"ThrowsInTime", 1000ms, -1, std::nullopt, true, false},
                    Racer{"TooLate", 6000ms, 9, std::nullopt, false, true},
                    Racer{"ThrowsTooLate", 6000ms, -1, std::nullopt, false, true},
                    Racer{"Never", std::nullopt, 0, std::nullopt, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop from outside gives the same empty result as the limit, but at once: here after 1 s of 5.
// The stop is passed on to the operation through its own token.
TEST(Timeout, AStopGivesNothingAtOnceAndStopsTheOperation) {
    test::ManualClock clock;
    QObject context;
    test::Latch<std::string> answer;
    std::stop_token operationStop;
    std::stop_source stop;

    auto outcome = std::make_shared<Outcome<std::optional<std::string>>>();
    auto racing = withTimeout(
        clock, 5000ms, &context,
        [&](std::stop_token token) -> QCoro::Task<std::string> {
            operationStop = token;
            auto waiting = answer.wait();
            co_return co_await std::move(waiting);
        },
        stop.get_token());
    [[maybe_unused]] auto capturing = capture(std::move(racing), outcome);

    clock.advance(1s);
    stop.request_stop();
    pump();
    ASSERT_TRUE(outcome->done);
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(*outcome->value, std::nullopt);
    EXPECT_TRUE(operationStop.stop_requested());
    answer.open("late");

    // Stopped before it began: the operation never runs.
    bool ran = false;
    // The stop was requested earlier, so the race is over before it starts. The result is there
    // without a pump or a step of the clock.
    auto before = std::make_shared<Outcome<std::optional<int>>>();
    auto unstarted = withTimeout(
        clock, 5000ms, &context,
        [&ran](std::stop_token) -> QCoro::Task<int> {
            ran = true;
            co_return 1;
        },
        stop.get_token());
    [[maybe_unused]] auto capturingBefore = capture(std::move(unstarted), before);
    EXPECT_TRUE(before->done);
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace vorrata
