#pragma once

#include "base/FileTime.h"
#include "media/TagFields.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <sys/stat.h>

namespace vorrata {

/** Random access to the bytes of an old file, so a parser reads only what it needs. */
class ByteSource {
public:
    virtual ~ByteSource() = default;
    [[nodiscard]] virtual uint64_t size() const = 0;
    /**
     * Exactly `length` bytes from `offset`. Throws std::out_of_range when they lie beyond
     * the end, std::system_error when the file cannot be read.
     */
    [[nodiscard]] virtual std::string read(uint64_t offset, size_t length) const = 0;
};

/** Bytes held by the caller (tests, fuzzing). */
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::string_view bytes) : mBytes(bytes) {}
    /** The bytes are not copied, so a temporary would leave the source dangling. */
    explicit MemoryByteSource(std::string&&) = delete;
    [[nodiscard]] uint64_t size() const override { return mBytes.size(); }
    [[nodiscard]] std::string read(uint64_t offset, size_t length) const override;

private:
    std::string_view mBytes;
};

/** A file opened for reading; reads with pread, so it may be shared by readers in turn. */
class FileByteSource final : public ByteSource {
public:
    /**
     * Opens `path` (symbolic links followed) read-only, without waiting: anything but a
     * regular file (a FIFO, a device, a folder) is refused. Throws std::system_error.
     */
    explicit FileByteSource(const std::filesystem::path& path);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    [[nodiscard]] uint64_t size() const override;
    [[nodiscard]] std::string read(uint64_t offset, size_t length) const override;

    /** Whether the file still has the size and modification time it had when opened. */
    [[nodiscard]] bool unchanged() const;

    /** The size and modification time the file had when opened. Never throws. */
    [[nodiscard]] FileStamp stamp() const noexcept;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return mPath; }

private:
    struct stat currentInfo() const;

    std::filesystem::path mPath;
    int mFd = -1;
    struct stat mInfo {};
};

/**
 * A new file described as a sequence of pieces: bytes built in memory and ranges of the
 * old file, so the audio is streamed across instead of being held in memory.
 */
class RewritePlan {
public:
    /** Adds bytes built in memory. Never throws but bad_alloc. */
    void append(std::string bytes);
    /** Adds `length` bytes of the old file from `offset` (nothing for 0). */
    void appendSource(uint64_t offset, uint64_t length);

    /** Length of the new file in bytes. */
    [[nodiscard]] uint64_t size() const noexcept { return mSize; }

    /**
     * Hands the new content to `sink` in order, in pieces of at most 1 MiB for the ranges of
     * `source`. Throws what `source` or `sink` throw.
     */
    void emit(const ByteSource& source, const std::function<void(const char*, size_t)>& sink) const;

    /** The whole new content in memory (small files: tests and fuzzing). */
    [[nodiscard]] std::string render(const ByteSource& source) const;

private:
    struct Piece {
        std::string bytes;
        uint64_t offset = 0;
        uint64_t length = 0;
        bool fromSource = false;
    };
    std::vector<Piece> mPieces;
    uint64_t mSize = 0;
};

/** A format step: parses the old file and plans the new one; throws malformedFile. */
using TagFormatStep = std::function<RewritePlan(const ByteSource&, const TagFields&)>;

/**
 * The write procedure every format writer follows: plan the new file from the old one,
 * stream it into the hidden temporary ".vr-<UUID><extension>" beside the target (symbolic
 * links followed), check it with verifyWrittenTags, and only then put it in place of
 * the target in one step, keeping the target's permission bits. On any failure the target
 * keeps its bytes and the temporary file is removed. Temporaries that killed writes left in the
 * folder are removed first (removeAbandonedTagWriteTemporaries).
 * Throws TagWriteError, AudioMetadataError or std::system_error, whose texts name the target
 * where they would name the temporary file. Any worker thread.
 */
void rewriteTagFile(const std::filesystem::path& target, std::string_view extension,
                    const TagFields& fields, const TagFormatStep& formatStep);

/**
 * An unlocked empty tag-write temporary older than this is left over (removeIfWriterGone): a
 * writer locks its copy the moment it has made it. One with bytes and no lock goes at once.
 */
inline constexpr std::chrono::minutes kUnlockedTagWriteTemporaryAge{1};

/**
 * Deletes from `folder` (not below it) the tag-write temporaries (isTagWriteTemporaryName) whose
 * writer is gone, as removeIfWriterGone judges them: what writes killed midway left. A write
 * under way, in this process or another, keeps its own. Returns how many were deleted. Never
 * throws but bad_alloc; a folder that cannot be read gives 0. Any thread.
 */
size_t removeAbandonedTagWriteTemporaries(const std::filesystem::path& folder);

/** What every temporary file name rewriteTagFile gives begins with; no song's name does. */
inline constexpr std::string_view kTagWriteTemporaryPrefix = ".vr-";

/**
 * Whether `name` is exactly a temporary file name rewriteTagFile gives: ".vr-", an upper-case
 * UUID and one of the writers' extensions (.mp3, .m4a, .flac). Never throws.
 */
[[nodiscard]] bool isTagWriteTemporaryName(std::string_view name) noexcept;

} // namespace vorrata
