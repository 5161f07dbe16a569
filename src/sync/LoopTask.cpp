#include "sync/LoopTask.h"

#include "base/Log.h"

#include <coroutine>
#include <utility>
#include <vector>

namespace vorrata {

struct LoopTask::State {
    Body body;
    std::stop_source stop;
    bool running = true;
    std::vector<std::coroutine_handle<>> endWaiters;
};

namespace {

// Holds the state (and with it the body's callable) for as long as the body runs.
QCoro::Task<void> runBody(std::shared_ptr<LoopTask::State> state) {
    try {
        auto body = state->body(state->stop.get_token());
        co_await std::move(body);
    } catch (...) {
        // The loop ends as if stopped; its waiters are let go below.
        logCaught("LoopTask", "a loop ended on an error");
    }
    state->running = false;
    // A waiter may drop the last task, or start another: resume from a list of our own.
    for (auto waiter : std::exchange(state->endWaiters, {})) {
        waiter.resume();
    }
}

struct EndAwaiter {
    std::shared_ptr<LoopTask::State> state;

    [[nodiscard]] bool await_ready() const noexcept { return !state->running; }
    void await_suspend(std::coroutine_handle<> waiter) { state->endWaiters.push_back(waiter); }
    void await_resume() const noexcept {}
};

QCoro::Task<void> awaitEnd(std::shared_ptr<LoopTask::State> state) {
    if (!state) {
        co_return;
    }
    EndAwaiter end{std::move(state)};
    co_await end;
}

} // namespace

LoopTask::LoopTask(Body body) : mState(std::make_shared<State>()) {
    mState->body = std::move(body);
    // Runs on its own; the state says when it has ended.
    [[maybe_unused]] auto running = runBody(mState);
}

LoopTask& LoopTask::operator=(LoopTask&& other) noexcept {
    if (this != &other) {
        requestStop();
        mState = std::move(other.mState);
    }
    return *this;
}

LoopTask::~LoopTask() {
    requestStop();
}

bool LoopTask::isRunning() const noexcept {
    return mState && mState->running;
}

bool LoopTask::stopRequested() const noexcept {
    return mState && mState->stop.stop_requested();
}

void LoopTask::requestStop() noexcept {
    if (mState) {
        mState->stop.request_stop();
    }
}

QCoro::Task<void> LoopTask::stop() {
    requestStop();
    return awaitEnd(mState);
}

} // namespace vorrata
