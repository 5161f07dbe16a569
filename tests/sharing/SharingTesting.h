#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace vorrata::test {

/** Runs `task` to its end in a nested event loop; gives its result or rethrows its error. */
template <class T> T runTask(QCoro::Task<T> task) {
    std::exception_ptr error;
    std::optional<T> value;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            value = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(wrapper());
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*value);
}

} // namespace vorrata::test
