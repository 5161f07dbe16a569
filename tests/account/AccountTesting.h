#pragma once

#include "account/AccountRecords.h"
#include "base/Base64.h"

#include <QEventLoop>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <string>
#include <type_traits>

namespace vorrata::test {

/** Runs `task` to its end in a nested event loop and gives its result or throws its error. */
template <class T> T run(QCoro::Task<T> task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto wrapper = [&]() -> QCoro::Task<void> {
            try {
                co_await std::move(task);
            } catch (...) {
                error = std::current_exception();
            }
        };
        QCoro::waitFor(wrapper());
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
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
}

/** The error `task` failed with, or absent when it succeeded or failed otherwise. */
template <class E, class T> std::optional<E> failure(QCoro::Task<T> task) {
    try {
        run(std::move(task));
    } catch (const E& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

/** A three-part token whose payload is `claims` (JSON text). */
inline std::string tokenWithClaims(const std::string& claims) {
    return base64UrlEncode(R"({"alg":"none"})") + "." + base64UrlEncode(claims) + ".c2ln";
}

inline std::string tokenExpiringAt(int64_t exp) {
    return tokenWithClaims(R"({"sub":"ann","exp":)" + std::to_string(exp) + "}");
}

} // namespace vorrata::test
