#include "base/FileTime.h"

#include <sys/stat.h>

namespace vorrata {

int64_t modifiedMillis(const struct stat& info) noexcept {
    // tv_nsec is always in [0, 1e9), so this sum is the floor; a time before 1970 with a
    // fraction is moved up by one to truncate toward zero like the stored values expect.
    int64_t millis =
        static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    if (millis < 0 && info.st_mtim.tv_nsec % 1000000 != 0) {
        millis += 1;
    }
    return millis;
}

std::optional<FileStamp> readFileStamp(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileStamp{static_cast<int64_t>(info.st_size), modifiedMillis(info)};
}

} // namespace vorrata
