/*
 * Wakes a sleeping thread through an eventfd counter. `signal` adds one, `wait` sleeps in `ppoll`
 * until the counter is non-zero and then reads it, which resets it to zero.
 */
#include "audio/Wakeup.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace vorrata {

Wakeup::Wakeup() : mFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (mFd < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

Wakeup::~Wakeup() {
    ::close(mFd);
}

void Wakeup::signal() noexcept {
    const uint64_t one = 1;
    // Only fails when the counter is full, which is a wake-up already pending.
    [[maybe_unused]] const ssize_t n = ::write(mFd, &one, sizeof one);
}

bool Wakeup::wait(std::optional<std::chrono::nanoseconds> timeout) noexcept {
    pollfd fd{mFd, POLLIN, 0};
    timespec limit{};
    if (timeout) {
        // A negative time would make `ppoll` fail, so it becomes 0, a check without sleeping. 1.5
        // s splits into 1 s and 500,000,000 ns.
        const auto ns = std::max<std::chrono::nanoseconds::rep>(0, timeout->count());
        limit.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        limit.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    int ready = 0;
    do {
        ready = ::ppoll(&fd, 1, timeout ? &limit : nullptr, nullptr);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
        return false;
    }
    uint64_t count = 0;
    // Without this read the descriptor would stay readable and every later wait would return at
    // once.
    [[maybe_unused]] const ssize_t n = ::read(mFd, &count, sizeof count);
    return true;
}

} // namespace vorrata
