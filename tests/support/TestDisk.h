#pragma once

// Header only.

#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vorrata::test {

/**
 * A disk of a test's own, for a run under tests/support/private-mounts: a tmpfs mounted at a
 * folder of its own, where its files stay while it is unplugged, and plugged in at a folder by
 * a bind mount of it, a device of its own there as a disk the desktop mounts is.
 */
class TestDisk {
public:
    /** Whether this run may mount (tests/support/private-mounts); a test without it skips. */
    [[nodiscard]] static bool available() {
        return std::getenv("VORRATA_PRIVATE_MOUNTS") != nullptr;
    }

    /** Mounts the disk at `store`, made when missing. Throws std::system_error. */
    explicit TestDisk(std::filesystem::path store) : mStore(std::move(store)) {
        std::filesystem::create_directories(mStore);
        if (::mount("vorrata-test-disk", mStore.c_str(), "tmpfs", 0, "size=32m") != 0) {
            throw std::system_error(errno, std::generic_category(), "mount " + mStore.string());
        }
    }
    ~TestDisk() {
        for (const std::filesystem::path& at : mPlugged) {
            (void)::umount2(at.c_str(), MNT_DETACH);
        }
        (void)::umount2(mStore.c_str(), MNT_DETACH);
    }
    TestDisk(const TestDisk&) = delete;
    TestDisk& operator=(const TestDisk&) = delete;

    /** Where its files are while it is unplugged. */
    [[nodiscard]] const std::filesystem::path& store() const { return mStore; }

    /** Mounts the disk at `at`, made when missing. Throws std::system_error. */
    void plugIn(const std::filesystem::path& at) {
        std::filesystem::create_directories(at);
        if (::mount(mStore.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            throw std::system_error(errno, std::generic_category(), "mount " + at.string());
        }
        mPlugged.push_back(at);
    }

    /** Unmounts the disk from `at`, which stays as the bare folder it was. Throws
     * std::system_error. */
    void unplug(const std::filesystem::path& at) {
        if (::umount2(at.c_str(), 0) != 0) {
            throw std::system_error(errno, std::generic_category(), "umount " + at.string());
        }
        std::erase(mPlugged, at);
    }

private:
    std::filesystem::path mStore;
    std::vector<std::filesystem::path> mPlugged;
};

} // namespace vorrata::test
