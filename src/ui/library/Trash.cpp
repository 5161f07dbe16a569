#include "ui/library/Trash.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorrata {
namespace {

namespace fs = std::filesystem;

std::string errorText(int error) {
    return std::generic_category().message(error);
}

[[noreturn]] void unavailable(const fs::path& folder, int error) {
    throw TrashUnavailable("no Trash can be made in " + folder.string() + ": " + errorText(error));
}

/** $XDG_DATA_HOME when it is an absolute path, else ~/.local/share. */
fs::path dataHome() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return data;
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        throw TrashUnavailable("no Trash can be made: the home folder is not known");
    }
    return fs::path(home) / ".local" / "share";
}

/** The folder and every missing one above it, each made private to the user; throws errno. */
int makeFolders(const fs::path& folder) {
    fs::path built;
    for (const fs::path& part : folder) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            return errno;
        }
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return errno;
    }
    if (!S_ISDIR(info.st_mode)) {
        return ENOTDIR;
    }
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

/** The Trash at `root` with its files/ and info/ folders, or the error that stopped it. */
int makeTrash(const fs::path& root) {
    if (const int error = makeFolders(root / "files")) {
        return error;
    }
    return makeFolders(root / "info");
}

/** The device of `path`, or of the nearest folder above it that exists. */
dev_t deviceOf(fs::path path) {
    struct stat info {};
    while (::stat(path.c_str(), &info) != 0 && path.has_relative_path()) {
        path = path.parent_path();
    }
    return info.st_dev;
}

/** The top folder of the mount that holds `file` (whose device is `device`). */
fs::path mountTop(const fs::path& file, dev_t device) {
    fs::path top = file.parent_path();
    while (top.has_relative_path()) {
        const fs::path up = top.parent_path();
        struct stat info {};
        if (::stat(up.c_str(), &info) != 0 || info.st_dev != device) {
            break;
        }
        top = up;
    }
    return top;
}

/**
 * The Trash for a file on another drive than the data folder: the drive's shared .Trash (a
 * real folder with the sticky bit) holding one per user, or else the user's own .Trash-<uid>.
 */
fs::path driveTrash(const fs::path& file, dev_t device) {
    const fs::path top = mountTop(file, device);
    const std::string uid = std::to_string(::getuid());
    const fs::path shared = top / ".Trash";
    struct stat info {};
    if (::lstat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        (info.st_mode & S_ISVTX) != 0 && makeTrash(shared / uid) == 0) {
        return shared / uid;
    }
    const fs::path own = top / (".Trash-" + uid);
    if (const int error = makeTrash(own)) {
        unavailable(own, error);
    }
    return own;
}

/** The Trash that takes `file`, made ready; nullopt when the file is gone. */
std::optional<fs::path> trashFor(const fs::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    const fs::path home = dataHome() / "Trash";
    if (deviceOf(home) != info.st_dev) {
        return driveTrash(file, info.st_dev);
    }
    if (const int error = makeTrash(home)) {
        unavailable(home, error);
    }
    return home;
}

/** The stored path as a file name, when its bytes have an exact one. */
fs::path exactName(const std::string& path) {
    const QByteArray bytes = QByteArray::fromStdString(path);
    // A stored path that is not valid in the locale's encoding would come back as a different
    // name, and the Trash would be asked to move some other file, or none.
    if (QFile::encodeName(QFile::decodeName(bytes)) != bytes) {
        throw std::runtime_error("the path has no exact form as a file name");
    }
    return fs::absolute(fs::path(path)).lexically_normal();
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

/** The n-th name tried for `file` in the Trash: its own, then "name.2.ext" and on. */
std::string candidate(const fs::path& file, int n) {
    if (n == 1) {
        return file.filename().string();
    }
    return file.stem().string() + "." + std::to_string(n) + file.extension().string();
}

/** Writes all of `text` to `fd`; false when the disk took less. */
bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

} // namespace

void DesktopTrash::prepareFor(const std::string& path) const {
    fs::path file;
    try {
        file = exactName(path);
    } catch (const std::runtime_error&) {
        return; // no Trash is asked for a name that is not exact: moveToTrash refuses it
    }
    (void)trashFor(file);
}

void DesktopTrash::moveToTrash(const std::string& path) const {
    const fs::path file = exactName(path);
    const std::optional<fs::path> trash = trashFor(file);
    if (!trash) {
        throw std::runtime_error("the file does not exist");
    }
    const std::string info =
        "[Trash Info]\nPath=" +
        QByteArray::fromStdString(file.string()).toPercentEncoding("/").toStdString() +
        "\nDeletionDate=" + deletionDate() + "\n";
    for (int n = 1; n < 10000; ++n) {
        const std::string name = candidate(file, n);
        const fs::path infoFile = *trash / "info" / (name + ".trashinfo");
        const fs::path target = *trash / "files" / name;
        // The info file is made first and exclusively: it is what reserves the name.
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            throw std::runtime_error(errorText(errno));
        }
        const bool written = writeAll(fd, info);
        const int writeError = errno;
        ::close(fd);
        struct stat taken {};
        if (written && ::lstat(target.c_str(), &taken) == 0) {
            ::unlink(infoFile.c_str()); // a stray file without its info: leave it, try another
            continue;
        }
        if (!written) {
            ::unlink(infoFile.c_str());
            throw std::runtime_error(errorText(writeError == 0 ? ENOSPC : writeError));
        }
        if (::rename(file.c_str(), target.c_str()) != 0) {
            const int error = errno;
            ::unlink(infoFile.c_str());
            throw std::runtime_error(errorText(error));
        }
        return;
    }
    throw std::runtime_error("the Trash holds too many files of that name");
}

} // namespace vorrata
