/*
 * Brings music folder paths to one spelling and answers questions about them: which holds which,
 * which ones a scan walks, and which seem to have lost their disk. Containment is decided by text
 * first and by device and inode where the text says no, so the text tests rely on paths that have
 * been through canonical. One pass over the listed folders marks each as walked or not, and both
 * scanRoots and insideOthers pick from those marks. Nothing is kept between calls: each asks the
 * file system anew, so answers can change as disks come and go.
 */
#include "media/MusicFolders.h"

#include "database/LibraryPaths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vorrata::MusicFolders {

std::string canonical(std::string_view path) {
    if (path.empty()) {
        return {};
    }
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) {
        absolute = std::filesystem::path(path);
    }
    // A folder on a disk that is not mounted cannot be resolved; its spelling is still made
    // plain, so it compares equal to itself once the disk is back.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
    // The fallback works on the text alone and follows no links: "/mnt/x/../y/" becomes "/mnt/y/",
    // and the loop below takes off the last slash.
    if (ec) {
        resolved = absolute.lexically_normal();
    }
    std::string text = resolved.string();
    // isWithin needs this: with "/music/" as the outer folder it would look at the "r" of
    // "/music/rock", find no slash there and say no.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool looksAway(const std::string& folder) noexcept {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return true;
    }
    bool empty = true;
    // One visible entry settles it, so a large folder is not read to its end. The entries "." and
    // ".." begin with a dot and so count as hidden.
    while (const dirent* entry = ::readdir(dir)) {
        if (!isHiddenName(entry->d_name)) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

bool isWithin(std::string_view folder, std::string_view outer) noexcept {
    if (!folder.starts_with(outer)) {
        return false;
    }
    // A shared prefix is not enough: "/music2" starts with "/music", but its next character is
    // "2". The size test comes first so that the index stays inside `folder`; "/" is let through
    // because it already ends in the separator.
    return folder.size() == outer.size() || outer == "/" || folder[outer.size()] == '/';
}

namespace {

// An inode number is unique only within its device, so both are compared.
struct DiskId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const DiskId&) const = default;
};

std::optional<DiskId> diskIdOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return DiskId{info.st_dev, info.st_ino};
}

// Whether `folder` or a parent of it, up to "/", is the folder `outer` names on disk.
bool hasFolderOnDisk(const std::string& folder, const DiskId& outer) {
    std::string path = folder;
    for (;;) {
        // A path that cannot be read gives an empty optional, which equals no DiskId, so the climb
        // simply goes on to its parent.
        if (diskIdOf(path) == outer) {
            return true;
        }
        const size_t slash = path.rfind('/');
        if (path == "/" || slash == std::string::npos) {
            return false;
        }
        // Cuts off the last name: "/a/b" becomes "/a", then "/", where the slash itself is kept so
        // that the root is tested too before the loop ends.
        path.resize(slash == 0 ? 1 : slash);
    }
}

} // namespace

bool liesWithin(const std::string& folder, const std::string& outer) {
    if (isWithin(folder, outer)) {
        return true;
    }
    // Reached only when the spellings differ, which spares the disk lookups in the plain case.
    const std::optional<DiskId> outerId = diskIdOf(outer);
    return outerId && hasFolderOnDisk(folder, *outerId);
}

std::optional<std::string> covering(const std::vector<std::string>& folders,
                                    std::string_view folder) {
    const std::string spelled(folder);
    for (const std::string& stored : folders) {
        if (liesWithin(spelled, canonical(stored))) {
            // Gives back the entry as it was listed, not its canonical form.
            return stored;
        }
    }
    return std::nullopt;
}

namespace {

// The listed folders in canonical form, each with whether scanRoots walks it: one inside another
// (or, on disk, the same folder as an earlier one) is not walked on its own.
struct Listed {
    std::vector<std::string> spelled;
    std::vector<bool> walked;
    std::vector<bool> same; // the same folder as an earlier one
};

// Keeps the given order and drops empty paths, so an index into the result need not match one into
// `folders`. The three vectors run in step.
Listed sortListed(const std::vector<std::string>& folders) {
    Listed listed;
    for (const std::string& folder : folders) {
        if (std::string path = canonical(folder); !path.empty()) {
            listed.spelled.push_back(std::move(path));
        }
    }
    const std::vector<std::string>& spelled = listed.spelled;
    std::vector<std::optional<DiskId>> ids;
    ids.reserve(spelled.size());
    for (const std::string& folder : spelled) {
        ids.push_back(diskIdOf(folder));
    }
    for (size_t i = 0; i < spelled.size(); ++i) {
        bool inside = false;
        bool same = false;
        for (size_t j = 0; j < spelled.size() && !inside; ++j) {
            if (i == j) {
                continue;
            }
            // Of two spellings of one folder the first stays.
            if (spelled[i] == spelled[j] || (ids[i] && ids[i] == ids[j])) {
                // With the same folder at 0 and 1, index 0 sees j = 1 and stays, while index 1
                // sees j = 0 and is dropped. The test above asks for ids[i] first because two
                // unreadable folders both have empty ids, which would compare equal.
                inside = same = j < i;
            } else {
                inside = isWithin(spelled[i], spelled[j]) ||
                         (ids[j] && hasFolderOnDisk(spelled[i], *ids[j]));
            }
        }
        listed.walked.push_back(!inside);
        listed.same.push_back(same);
    }
    return listed;
}

} // namespace

std::vector<std::string> scanRoots(const std::vector<std::string>& folders) {
    Listed listed = sortListed(folders);
    std::vector<std::string> roots;
    for (size_t i = 0; i < listed.spelled.size(); ++i) {
        if (listed.walked[i]) {
            roots.push_back(std::move(listed.spelled[i]));
        }
    }
    return roots;
}

std::vector<std::string> insideOthers(const std::vector<std::string>& folders) {
    Listed listed = sortListed(folders);
    std::vector<std::string> inside;
    for (size_t i = 0; i < listed.spelled.size(); ++i) {
        if (!listed.walked[i] && !listed.same[i]) {
            inside.push_back(std::move(listed.spelled[i]));
        }
    }
    return inside;
}

bool isUnmounted(const std::string& mountPoint) {
    struct stat folder {};
    if (::stat(mountPoint.c_str(), &folder) != 0) {
        return true; // a mount point made for the disk goes with it
    }
    const size_t slash = mountPoint.rfind('/');
    // The root has no parent to compare devices with, so only its contents can tell.
    if (slash == std::string::npos || mountPoint == "/") {
        return looksAway(mountPoint);
    }
    struct stat parent {};
    const std::string above = slash == 0 ? std::string("/") : mountPoint.substr(0, slash);
    if (::stat(above.c_str(), &parent) == 0 && parent.st_dev == folder.st_dev) {
        return true;
    }
    return looksAway(mountPoint);
}

std::optional<std::string> awayFolderHolding(const std::vector<std::string>& folders,
                                             std::string_view path) {
    std::optional<std::string> innermost;
    size_t depth = 0;
    for (const std::string& folder : folders) {
        const std::string spelled = canonical(folder);
        // Every folder that passes isWithin is a prefix of `path`, so the longer spelling is the
        // deeper one: for "/music/usb/a.flac", "/music/usb" (10) beats "/music" (6) if both are
        // away. looksAway comes last because it opens the folder.
        if (isWithin(path, spelled) && (!innermost || spelled.size() > depth) &&
            looksAway(folder)) {
            innermost = folder;
            depth = spelled.size();
        }
    }
    return innermost;
}

std::vector<std::string> closedFolders() {
    std::filesystem::path data;
    try {
        data = LibraryPaths::dataDirectory();
    } catch (const std::runtime_error&) {
        return {};
    }
    const std::filesystem::path home = data.parent_path();
    // As the freedesktop base folders say: a relative value is to be ignored.
    auto base = [&](const char* variable, const char* fallback) {
        const char* value = std::getenv(variable);
        // Testing the first character also turns down a variable that is set but empty.
        return value != nullptr && value[0] == '/' ? std::filesystem::path(value) : home / fallback;
    };
    std::vector<std::string> closed;
    for (const std::filesystem::path& folder : {base("XDG_DATA_HOME", ".local/share") / "Trash",
                                                base("XDG_CACHE_HOME", ".cache"), data}) {
        closed.push_back(canonical(folder.string()));
    }
    return closed;
}

} // namespace vorrata::MusicFolders
