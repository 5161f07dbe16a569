#pragma once

#include <cstddef>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vorrata {

/**
 * Replaces a file so that a reader, or a crash at any moment, sees either the whole old
 * file or the whole new one. The new content goes to a temporary file in the target's
 * folder; commit() flushes it to disk, renames it over the target and syncs the folder.
 * A writer destroyed without commit() removes its temporary file and leaves the target
 * untouched. The writer holds an exclusive lock (flock) on its temporary file from the moment
 * it is made until it is renamed or removed, so a temporary nobody holds a lock on is left
 * over from a writer that was killed (removeIfWriterGone).
 *
 * A replaced file keeps its permission bits (and its owner, where the process may set
 * it). A symbolic link is followed, so the file it points at is replaced, not the link.
 *
 * One thread at a time per writer.
 */
/** Whether a commit syncs the folder itself. */
enum class FolderSync { Now, ByCaller };

class AtomicFileWriter {
public:
    /**
     * Opens the temporary file. `newFileMode` is used when the target does not exist yet.
     * Throws std::system_error on error (folder missing or not writable, ...).
     */
    explicit AtomicFileWriter(const std::filesystem::path& target, mode_t newFileMode = 0644);

    /**
     * As above, but the temporary file gets the given name (a plain file name, created
     * exclusively in the target's folder), for callers whose readers judge a file by its
     * name, or whose leftovers must be recognisable. Throws std::system_error on error,
     * also when a file of that name exists.
     */
    AtomicFileWriter(const std::filesystem::path& target, const std::string& temporaryName,
                     mode_t newFileMode = 0644);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    /** Appends bytes to the new content. Throws std::system_error on error. */
    void write(const void* data, size_t size);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }

    /** The temporary file's descriptor, for callers that stream large content themselves. */
    [[nodiscard]] int fd() const noexcept { return mFd; }

    /**
     * Makes the new content the target's. Throws std::system_error on error. With
     * FolderSync::ByCaller the rename is not yet sure to outlast a crash: the caller syncs the
     * folder (syncFolder) once for many files, before anything that names the file is stored.
     */
    void commit(FolderSync folderSync = FolderSync::Now);

    /** Where the new content is being written until commit(); empty after commit(). */
    [[nodiscard]] const std::filesystem::path& temporaryPath() const noexcept { return mTemporary; }

    /** The file that commit() replaces (symbolic links resolved). */
    [[nodiscard]] const std::filesystem::path& target() const noexcept { return mTarget; }

private:
    void resolveTarget();
    void adoptTargetMode(mode_t newFileMode);
    void discard() noexcept;
    void holdLock() noexcept;

    std::filesystem::path mTarget;
    std::filesystem::path mTemporary;
    int mFd = -1;
    int mLockFd = -1; // holds the lock on the temporary file until it is renamed or removed
};

/**
 * Writes `bytes` as the whole new content of `target`, through AtomicFileWriter.
 * Throws std::system_error on error; the old file is then unchanged.
 */
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         mode_t newFileMode = 0644, FolderSync folderSync = FolderSync::Now);

/**
 * Makes the renames into `folder` outlast a crash. Throws std::system_error on error; a file
 * system that cannot sync a folder is no error. Any thread.
 */
void syncFolder(const std::filesystem::path& folder);

/**
 * Whether `name` is exactly the temporary name AtomicFileWriter(target) makes beside a target:
 * ".", the target's non-empty name, ".", and six letters or digits. Never throws.
 */
[[nodiscard]] bool isAtomicTemporaryName(std::string_view name) noexcept;

/**
 * Deletes the file `name` in the open folder `folder` when it is an AtomicFileWriter temporary
 * whose writer is gone: a regular file (not a link) that no process holds a lock on and that
 * holds bytes. An empty one without a lock may be a writer's that has just made it, and goes
 * only once it is older than `unlockedAge`; so does any file where the file system keeps no
 * locks. Returns whether it was deleted. Never throws. Any thread.
 */
[[nodiscard]] bool removeIfWriterGone(int folder, const char* name,
                                      std::chrono::seconds unlockedAge) noexcept;

/**
 * Deletes from `folder` (not below it) the regular files with such a name last changed more
 * than `age` ago: what writers killed midway leave. Nothing else is touched, links included.
 * Returns how many were deleted. Never throws but bad_alloc; a folder that cannot be read
 * gives 0. Any thread.
 */
size_t removeStaleAtomicTemporaries(const std::filesystem::path& folder, std::chrono::seconds age);

} // namespace vorrata
