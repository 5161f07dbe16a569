#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

struct stat;

namespace vorrata {

/** A file's size and modification time as the library stores them. */
struct FileStamp {
    int64_t sizeBytes = 0;
    int64_t modifiedMs = 0; // milliseconds since 1970, truncated toward zero

    bool operator==(const FileStamp&) const = default;
};

/**
 * The modification time of `info` in milliseconds since 1970, truncated toward zero
 * (a time before 1970 truncates toward zero too, so -1.5 ms gives -1). The scan and the
 * tag-write queue both stamp files through this, so their values compare exactly.
 * Never throws. Any thread.
 */
[[nodiscard]] int64_t modifiedMillis(const struct stat& info) noexcept;

/**
 * Size and modification time of the file at `path`, symbolic links followed; nothing
 * when the file cannot be examined. Never throws but bad_alloc. Any thread.
 */
[[nodiscard]] std::optional<FileStamp> readFileStamp(const std::filesystem::path& path);

} // namespace vorrata
