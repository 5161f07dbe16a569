#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vorrata {

/** A new private folder under /tmp for one benchmark's library, removed with the object. */
class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = "/tmp/vorrata-bench.XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::abort();
        }
        mPath = pattern;
    }
    ~BenchFolder() { std::filesystem::remove_all(mPath); }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    /** The library file's path inside the folder. */
    [[nodiscard]] std::string libraryFile() const { return (mPath / "vorrata.db").string(); }

private:
    std::filesystem::path mPath;
};

} // namespace vorrata
