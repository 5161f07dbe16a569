#pragma once

#include "base/Log.h"

#include <coroutine>
#include <string>
#include <string_view>
#include <utility>

namespace vorrata {

/**
 * Runs `task` to its end with nobody waiting for it: the caller drops what this returns. What
 * the task throws ends it with one line, "[component] what: reason", and goes no further.
 * `Task` is an awaitable coroutine task that starts at once (QCoro::Task<>); `component` must
 * outlive the run (a literal or a constant). Called on the thread the task resumes on.
 */
template <class Task> Task runDetached(Task task, std::string_view component, std::string what) {
    try {
        co_await std::move(task);
    } catch (...) {
        logCaught(component, what);
    }
}

} // namespace vorrata
