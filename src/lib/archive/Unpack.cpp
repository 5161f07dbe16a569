/*
 * Unpacks a tar archive into a new folder and gives up on the whole archive at the first entry
 * that breaks a rule. unpackArchive opens the reader, creates the folder and hands both to
 * unpackInto, which walks the entries in one pass, writing folders and files as they come and
 * setting links aside until the end. Entry names and link targets go through insidePath before
 * they are used. When unpacking throws, unpackArchive removes the folder with whatever it holds by
 * then.
 */
#include "lib/archive/Unpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace vorrata {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDamaged = "The update archive is damaged.";

// A relative path of plain parts: no root, no "..", no empty path. "." parts are dropped.
std::optional<fs::path> insidePath(const char* name) {
    // A null name counts as an empty one, so callers may pass on what libarchive returns without a
    // check.
    if (name == nullptr || *name == '\0') {
        return std::nullopt;
    }
    const fs::path path(name);
    if (path.has_root_path()) {
        return std::nullopt;
    }
    fs::path clean;
    for (const auto& part : path) {
        // Any ".." refuses the path, even one that would stay inside: "a/../b" is turned down, not
        // reduced to "b".
        if (part == "..") {
            return std::nullopt;
        }
        // A trailing slash yields an empty last part, so "./lib/" becomes "lib".
        if (part.empty() || part == ".") {
            continue;
        }
        clean /= part;
    }
    // A name made of "." parts alone, such as "./", leaves nothing and is refused too.
    if (clean.empty()) {
        return std::nullopt;
    }
    return clean;
}

void writeAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop moves on by what was taken; a call
        // interrupted by a signal is repeated.
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw UnpackError("The update could not be written to disk.");
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}

void unpackInto(archive* reader, const fs::path& root, const UnpackLimits& limits) {
    struct Link {
        fs::path at;
        std::string target;
    };
    // Links are made last, so no file of the archive is ever written through one of them.
    std::vector<Link> links;
    uint64_t entries = 0;
    uint64_t bytes = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        // Stricter than libarchive itself: a mere warning about a header also ends the unpacking.
        if (status != ARCHIVE_OK) {
            throw UnpackError(kDamaged);
        }
        // Folders and links count as well. With the default of 20000 the 20001st entry throws.
        if (++entries > limits.maxEntries) {
            throw UnpackError("The update archive holds too many files.");
        }
        const auto relative = insidePath(archive_entry_pathname(entry));
        if (!relative) {
            throw UnpackError("The update archive names a file outside its folder.");
        }
        // Tested apart from the type switch, since a hard link in a tar can present itself as a
        // regular file.
        if (archive_entry_hardlink(entry) != nullptr) {
            throw UnpackError("The update archive holds a kind of file it may not hold.");
        }
        const mode_t mode = archive_entry_mode(entry);
        if ((mode & (S_ISUID | S_ISGID)) != 0) {
            throw UnpackError("The update archive holds a file with elevated permissions.");
        }
        const fs::path target = root / *relative;
        switch (archive_entry_filetype(entry)) {
        case AE_IFDIR: {
            std::error_code error;
            fs::create_directories(target, error);
            if (error || fs::is_symlink(target)) {
                throw UnpackError("The update could not be written to disk.");
            }
            break;
        }
        case AE_IFREG: {
            std::error_code error;
            fs::create_directories(target.parent_path(), error);
            if (error) {
                throw UnpackError("The update could not be written to disk.");
            }
            // O_EXCL makes a second entry of the same name fail instead of overwriting the first.
            // Of the archived mode only "executable or not" survives: 0700 becomes 0755 and 0600
            // becomes 0644, less the umask.
            const int fd =
                ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       (mode & 0111) != 0 ? 0755 : 0644);
            if (fd < 0) {
                throw UnpackError(errno == EEXIST ? "The update archive names one file twice."
                                                  : "The update could not be written to disk.");
            }
            std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
                ::close(*f);
                delete f;
            });
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            uint64_t written = 0;
            for (;;) {
                const int read = archive_read_data_block(reader, &block, &size, &offset);
                if (read == ARCHIVE_EOF) {
                    break;
                }
                // Blocks must follow each other without gaps: after 65536 bytes the next offset
                // has to be 65536, so a hole in a sparse file is refused.
                if (read != ARCHIVE_OK || offset < 0 || static_cast<uint64_t>(offset) != written) {
                    throw UnpackError(kDamaged);
                }
                // Counts unpacked bytes over all files, and before writing, so the block that
                // passes the limit does not reach the disk.
                bytes += size;
                if (bytes > limits.maxBytes) {
                    throw UnpackError("The update archive is too large.");
                }
                writeAll(fd, block, size);
                written += size;
            }
            // Brings out write errors that the kernel would otherwise report only after the file
            // is closed.
            if (::fsync(fd) != 0) {
                throw UnpackError("The update could not be written to disk.");
            }
            break;
        }
        case AE_IFLNK: {
            const char* linkTarget = archive_entry_symlink(entry);
            // The target is read from the link's own folder, so without ".." it names something
            // below that folder: "libx.so.1" passes, "../lib/libx.so.1" does not.
            const auto inside = insidePath(linkTarget);
            if (!inside) {
                throw UnpackError("The update archive holds a link that leads outside its folder.");
            }
            links.push_back({target, linkTarget});
            break;
        }
        default:
            throw UnpackError("The update archive holds a kind of file it may not hold.");
        }
    }
    for (const auto& link : links) {
        std::error_code error;
        fs::create_directories(link.at.parent_path(), error);
        if (error || ::symlink(link.target.c_str(), link.at.c_str()) != 0) {
            throw UnpackError(errno == EEXIST ? "The update archive names one file twice."
                                              : "The update could not be written to disk.");
        }
    }
}

} // namespace

void unpackArchive(const fs::path& archivePath, const fs::path& into, const UnpackLimits& limits) {
    std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                  &archive_read_free);
    if (!reader) {
        throw UnpackError(kDamaged);
    }
    archive_read_support_filter_all(reader.get());
    // Tar is the one format enabled; the compression around it may be any that libarchive
    // supports.
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), 64 * 1024) != ARCHIVE_OK) {
        throw UnpackError(kDamaged);
    }
    // Kept outside the try block: mkdir fails when the folder exists already, and the cleanup
    // below must not delete a folder this call did not create.
    if (::mkdir(into.c_str(), 0755) != 0) {
        throw UnpackError("The update could not be written to disk.");
    }
    try {
        unpackInto(reader.get(), into, limits);
    } catch (...) {
        // The error code overload keeps a failed cleanup from replacing the error that is
        // rethrown.
        std::error_code ignored;
        fs::remove_all(into, ignored);
        throw;
    }
}

} // namespace vorrata
