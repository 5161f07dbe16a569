#include "base/AtomicFile.h"

#include <cerrno>
#include <dirent.h>
#include <cstdlib>
#include <string>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorrata {
namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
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
    adoptTargetMode(newFileMode);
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
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
    if (!mTemporary.empty()) {
        ::unlink(mTemporary.c_str());
        mTemporary.clear();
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

void AtomicFileWriter::commit() {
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
    if (::rename(mTemporary.c_str(), mTarget.c_str()) != 0) {
        throwErrno("rename to " + mTarget.string());
    }
    mTemporary.clear();
    auto folder = mTarget.parent_path();
    syncFolder(folder.empty() ? std::filesystem::path(".") : folder);
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         mode_t newFileMode) {
    AtomicFileWriter writer(target, newFileMode);
    writer.write(bytes);
    writer.commit();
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
