#include "base/AtomicFile.h"

#include <cerrno>
#include <dirent.h>
#include <cstdlib>
#include <string>
#include <system_error>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorrata {
namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The writer holds this lock on its temporary file for as long as the file may be in use, so a
// sweep tells a file whose writer was killed (the kernel dropped its lock) from one in use. The
// file is still empty when the lock is taken, and nothing is written before. A sweep may hold
// the lock a moment while it looks at the empty file, so this waits for it. A file system
// without locks keeps none; sweeps there go by age.
void lockForItsWriter(int fd) noexcept {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

bool olderThan(const struct stat& info, std::chrono::seconds age) {
    const auto changed = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
    return changed < std::chrono::system_clock::now() - age;
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& target, mode_t newFileMode)
    : mTarget(target) {
    resolveTarget();
    auto folder = mTarget.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    std::string pattern = (folder / ("." + mTarget.filename().string() + ".XXXXXX")).string();
    mFd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (mFd < 0) {
        throwErrno("create temporary file beside " + mTarget.string());
    }
    mTemporary = pattern;
    holdLock();
    adoptTargetMode(newFileMode);
}

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& target,
                                   const std::string& temporaryName, mode_t newFileMode)
    : mTarget(target) {
    if (temporaryName.empty() || temporaryName.find('/') != std::string::npos ||
        temporaryName == "." || temporaryName == "..") {
        throw std::system_error(EINVAL, std::generic_category(),
                                "temporary name must be a plain file name");
    }
    resolveTarget();
    auto folder = mTarget.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    auto temporary = folder / temporaryName;
    mFd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (mFd < 0) {
        throwErrno("create temporary file " + temporary.string());
    }
    mTemporary = temporary;
    holdLock();
    adoptTargetMode(newFileMode);
}

void AtomicFileWriter::holdLock() noexcept {
    // On a descriptor of its own, opened for reading: closed once the file has its target's
    // name, it tells a watcher of the folder nothing new was written there. Where the file
    // cannot be opened again, a duplicate of the writing descriptor holds the same lock.
    mLockFd = ::open(mTemporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (mLockFd < 0) {
        mLockFd = ::fcntl(mFd, F_DUPFD_CLOEXEC, 0);
    }
    lockForItsWriter(mLockFd >= 0 ? mLockFd : mFd);
}

void AtomicFileWriter::resolveTarget() {
    std::error_code ec;
    if (std::filesystem::is_symlink(mTarget, ec)) {
        auto resolved = std::filesystem::canonical(mTarget, ec);
        if (!ec) {
            mTarget = resolved;
        }
    }
}

void AtomicFileWriter::adoptTargetMode(mode_t newFileMode) {
    struct stat old {};
    mode_t mode = newFileMode;
    if (::stat(mTarget.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
        // Only a privileged process may give the file away; others keep their own ownership.
        if (::fchown(mFd, old.st_uid, old.st_gid) != 0) {
            errno = 0;
        }
    }
    if (::fchmod(mFd, mode) != 0) {
        int err = errno;
        discard();
        errno = err;
        throwErrno("chmod " + mTemporary.string());
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

void AtomicFileWriter::discard() noexcept {
    // Removed before its lock goes, so no sweep meets it unlocked.
    if (!mTemporary.empty()) {
        ::unlink(mTemporary.c_str());
        mTemporary.clear();
    }
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
    if (mLockFd >= 0) {
        ::close(mLockFd);
        mLockFd = -1;
    }
}

void AtomicFileWriter::write(const void* data, size_t size) {
    if (mFd < 0) {
        throw std::system_error(EBADF, std::generic_category(), "write after commit");
    }
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(mFd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno("write " + mTemporary.string());
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
}

void AtomicFileWriter::commit(FolderSync folderSync) {
    if (mFd < 0) {
        throw std::system_error(EBADF, std::generic_category(), "commit twice");
    }
    if (::fsync(mFd) != 0) {
        throwErrno("fsync " + mTemporary.string());
    }
    int fd = mFd;
    mFd = -1;
    if (::close(fd) != 0) {
        throwErrno("close " + mTemporary.string());
    }
    // The file keeps its lock until it has its target's name: a sweep in between would take
    // the finished file for one whose writer is gone.
    if (::rename(mTemporary.c_str(), mTarget.c_str()) != 0) {
        throwErrno("rename to " + mTarget.string());
    }
    mTemporary.clear();
    ::close(mLockFd);
    mLockFd = -1;
    if (folderSync == FolderSync::Now) {
        auto folder = mTarget.parent_path();
        syncFolder(folder.empty() ? std::filesystem::path(".") : folder);
    }
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         mode_t newFileMode, FolderSync folderSync) {
    AtomicFileWriter writer(target, newFileMode);
    writer.write(bytes);
    writer.commit(folderSync);
}

void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throwErrno("open folder " + folder.string());
    }
    int rc = ::fsync(fd);
    int err = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the rename itself has already happened.
    if (rc != 0 && err != EINVAL && err != EROFS) {
        errno = err;
        throwErrno("fsync folder " + folder.string());
    }
}

bool isAtomicTemporaryName(std::string_view name) noexcept {
    // mkostemp's six characters.
    constexpr size_t kRandom = 6;
    if (name.size() < 1 + 1 + 1 + kRandom || name.front() != '.' ||
        name[name.size() - kRandom - 1] != '.') {
        return false;
    }
    for (char c : name.substr(name.size() - kRandom)) {
        const bool alphanumeric =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alphanumeric) {
            return false;
        }
    }
    return true;
}

bool removeIfWriterGone(int folder, const char* name, std::chrono::seconds unlockedAge) noexcept {
    const int fd =
        ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool gone = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // An empty file may be one a writer has just made and not locked yet.
            gone = info.st_size > 0 || olderThan(info, unlockedAge);
        } else if (errno != EWOULDBLOCK) {
            gone = olderThan(info, unlockedAge); // no locks on this file system
        }
    }
    bool removed = false;
    struct stat named {};
    // Only the file judged: the name must still be its.
    if (gone && ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == info.st_dev && named.st_ino == info.st_ino) {
        removed = ::unlinkat(folder, name, 0) == 0;
    }
    ::close(fd);
    return removed;
}

size_t removeStaleAtomicTemporaries(const std::filesystem::path& folder, std::chrono::seconds age) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    const auto cutoff = std::chrono::system_clock::now() - age;
    size_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isAtomicTemporaryName(entry->d_name)) {
            continue;
        }
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        const auto changed = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
        if (changed < cutoff && ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

} // namespace vorrata
