#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace vorrata::test {

/**
 * A test's own small disk: tests/support/small-disk runs a test program with its temporary
 * home on a 6 MB file system of its own. Tests that fill the disk run only there.
 */
struct SmallDisk {
    /** Whether this run has the small disk; a test without it skips. */
    [[nodiscard]] static bool available() { return std::getenv("VORRATA_SMALL_DISK") != nullptr; }

    /** Fills the disk through one file at `filler`, as any other program might; false unless
     * the file system then takes not a byte more. */
    [[nodiscard]] static bool fill(const std::filesystem::path& filler) {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0) {
            return false;
        }
        std::vector<char> block(64 * 1024, 'x');
        for (size_t size = block.size(); size > 0; size /= 2) {
            while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
            }
        }
        const int error = errno;
        ::close(fd);
        return error == ENOSPC;
    }

    /** Frees what fill took. */
    static void free(const std::filesystem::path& filler) {
        std::error_code ignored;
        std::filesystem::remove(filler, ignored);
    }
};

} // namespace vorrata::test
