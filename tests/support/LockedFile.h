#pragma once

// Header only: a file no program may change for a test's while, as a person's locked file is.

#include "support/Process.h"
#include "support/Services.h"

#include <filesystem>
#include <string>
#include <utility>

namespace vorrata::test {

/**
 * Makes `path` immutable (`chattr +i`): no process, root's included, may write, replace,
 * rename or remove it until the lock goes, which it does when this object goes, so a failed
 * test leaves no file its folder's clean-up cannot remove. Needs root and a file system that
 * keeps the attribute (ext4 does); locked() tells whether it took.
 */
class LockedFile {
public:
    explicit LockedFile(std::filesystem::path path) : mPath(std::move(path)) {
        const auto ran = runProcess({"chattr", "+i", mPath.string()});
        mLocked = ran.exitCode == 0;
        mError = ran.output;
    }
    ~LockedFile() { unlock(); }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    [[nodiscard]] bool locked() const noexcept { return mLocked; }
    /** What chattr said when the lock did not take. */
    [[nodiscard]] const std::string& error() const noexcept { return mError; }

    void unlock() {
        if (mLocked) {
            (void)runProcess({"chattr", "-i", mPath.string()});
            mLocked = false;
        }
    }

private:
    std::filesystem::path mPath;
    bool mLocked = false;
    std::string mError;
};

} // namespace vorrata::test

/**
 * Skips the test when the file could not be locked, or fails it under
 * VORRATA_REQUIRE_SERVICES=1, so CI cannot pass by skipping.
 */
#define VORRATA_REQUIRE_LOCK(lock)                                                                 \
    do {                                                                                           \
        if (!(lock).locked()) {                                                                    \
            if (::vorrata::test::servicesRequired()) {                                             \
                FAIL() << "chattr +i did not take (root on ext4 needed): " << (lock).error();      \
            }                                                                                      \
            GTEST_SKIP() << "chattr +i did not take (root on ext4 needed): " << (lock).error();    \
        }                                                                                          \
    } while (0)
