#pragma once

// Header only.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vorrata::test {

/**
 * A folder `name` outside HOME, as a USB disk or a network share is: in a new folder of its own
 * under the temporary folder, so it can be renamed away beside itself. Not made; removed with
 * everything beside it when the object goes.
 */
class OutsideFolder {
public:
    explicit OutsideFolder(const char* name) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vorrata-disk-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        mParent = pattern;
        mPath = mParent / name;
    }
    ~OutsideFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(mParent, ignored);
    }
    OutsideFolder(const OutsideFolder&) = delete;
    OutsideFolder& operator=(const OutsideFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return mPath; }
    /** A place beside the folder, for it or what it holds while it is away. */
    [[nodiscard]] std::filesystem::path aside() const { return mParent / "elsewhere"; }

private:
    std::filesystem::path mParent;
    std::filesystem::path mPath;
};

} // namespace vorrata::test
