#pragma once

#include "base/FileTime.h"
#include "media/TagRewrite.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorrata {

/**
 * One audio file opened once for a tag read. Its head, where the formats keep their stream
 * headers and tags, is read in one go when it is opened; a read beyond it fetches a window
 * from there on, so a parser's many small reads near each other cost one call into the system
 * between them. A library of small files is read with one open, one stat and one read a file.
 * The size and time are those of the file that was opened. One thread at a time.
 */
class TagReadFile final : public ByteSource {
public:
    /** The head read at opening: larger than the tags of nearly every file without pictures. */
    static constexpr size_t kHeadSize = 64 * 1024;
    /** The least a read beyond the head fetches. */
    static constexpr size_t kWindowSize = 16 * 1024;

    /**
     * Opens `path` as FileByteSource does (read-only, without waiting, only a regular file)
     * and reads its head. Throws std::system_error as FileByteSource does.
     */
    explicit TagReadFile(const std::filesystem::path& path);

    [[nodiscard]] uint64_t size() const override { return mFile.size(); }
    /** Exactly `length` bytes from `offset`; throws as FileByteSource::read. */
    [[nodiscard]] std::string read(uint64_t offset, size_t length) const override;

    /**
     * Exactly `length` bytes from `offset`, valid until the next call on this object; throws
     * as FileByteSource::read.
     */
    [[nodiscard]] std::string_view view(uint64_t offset, size_t length) const;

    /**
     * Up to `length` bytes from `offset`, fewer where the file ends; where the file could not
     * be read, nothing, and failed() holds from then on. Never throws but bad_alloc.
     */
    [[nodiscard]] std::string readUpTo(uint64_t offset, size_t length) const;

    /** Whether a readUpTo met a read error, or the head could not be read. */
    [[nodiscard]] bool failed() const noexcept { return mFailed; }

    /** The size and modification time the file had when opened. Never throws. */
    [[nodiscard]] FileStamp stamp() const noexcept { return mFile.stamp(); }

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return mFile.path(); }

private:
    FileByteSource mFile;
    std::string mHead;
    mutable std::string mWindow;
    mutable uint64_t mWindowStart = 0;
    mutable bool mFailed = false;
};

} // namespace vorrata
