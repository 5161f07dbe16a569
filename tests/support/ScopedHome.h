#pragma once

#include <filesystem>
#include <string>

namespace vorrata::test {

/** Points HOME at a new empty folder for the life of the object, then restores it. */
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return mPath; }

private:
    std::filesystem::path mPath;
    std::string mOldHome;
    bool mHadHome = false;
};

} // namespace vorrata::test
