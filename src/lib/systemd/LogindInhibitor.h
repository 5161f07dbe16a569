#pragma once

#include <string>
#include <variant>

namespace vorrata {

/** A held logind inhibitor lock: released when the descriptor is closed. Move-only. */
class InhibitorLock {
public:
    InhibitorLock() noexcept = default;
    explicit InhibitorLock(int fd) noexcept : mFd(fd) {}
    InhibitorLock(InhibitorLock&& other) noexcept : mFd(other.mFd) { other.mFd = -1; }
    InhibitorLock& operator=(InhibitorLock&& other) noexcept;
    ~InhibitorLock();
    InhibitorLock(const InhibitorLock&) = delete;
    InhibitorLock& operator=(const InhibitorLock&) = delete;

    [[nodiscard]] bool isHeld() const noexcept { return mFd >= 0; }
    /** Gives the lock up now. */
    void release() noexcept;

private:
    int mFd = -1;
};

/**
 * Asks logind on the system bus for an inhibitor lock (Manager.Inhibit with `what`, `who`,
 * `why`, `mode`) and keeps a duplicate of the descriptor it hands back. Returns the lock, or the
 * D-Bus error name of the failure. Blocks on the bus; any thread. Never throws but bad_alloc.
 */
[[nodiscard]] std::variant<InhibitorLock, std::string> takeInhibitorLock(const std::string& what,
                                                                         const std::string& who,
                                                                         const std::string& why,
                                                                         const std::string& mode);

} // namespace vorrata
