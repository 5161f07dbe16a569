// The walk: the folders are listed as parallel tasks, in any order, each folder whole by one
// task, and the files are put in walk order once all are listed. A file's stamp is read
// relative to its open folder, so the kernel resolves only its name, not its whole path again.
// The listing tasks keep only names; the paths that outlive the walk are made on the calling
// thread, so no listing thread's heap is held by them.
#include "media/ScanWalk.h"

#include "base/AtomicFile.h"
#include "base/ThreadHandoff.h"
#include "media/MusicFolders.h"
#include "media/TagRewrite.h"

#include <oneapi/tbb/concurrent_vector.h>
#include <oneapi/tbb/parallel_for_each.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>

namespace vorrata {
namespace {

// The MIME type by the lower-cased extension of a file name, as std::filesystem::path would
// split it ("a.mp3" has one, ".mp3" none), without building a path for every file of the walk.
std::optional<std::string_view> mimeTypeOfName(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= name.size()) {
        return std::nullopt;
    }
    const std::string_view extension = name.substr(dot + 1);
    for (const AudioMimeType& row : kAudioMimeTypes) {
        if (row.extension.size() == extension.size() &&
            std::equal(extension.begin(), extension.end(), row.extension.begin(),
                       [](char c, char lower) {
                           return (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) == lower;
                       })) {
            return row.mimeType;
        }
    }
    return std::nullopt;
}

bool isAdmitted(std::string_view name) {
    if (name.starts_with(kTagWriteTemporaryPrefix)) {
        return false;
    }
    return mimeTypeOfName(name).has_value();
}

// A tag write killed midway leaves its temporary copy of the song beside it. Its writer's lock
// went with the writer, so it is told from a write under way; only a regular file of exactly
// our naming goes.
void removeIfStaleTagWriteTemporary(int folder, const char* name) {
    if (isTagWriteTemporaryName(name)) {
        (void)removeIfWriterGone(folder, name, kUnlockedTagWriteTemporaryAge);
    }
}

// A file or folder as the disk knows it, whatever path reaches it.
struct DiskKey {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const DiskKey&) const = default;
};

struct DiskKeyHash {
    size_t operator()(const DiskKey& key) const noexcept {
        return std::hash<uint64_t>()(static_cast<uint64_t>(key.inode) * 0x9E3779B97F4A7C15ULL ^
                                     static_cast<uint64_t>(key.device));
    }
};

class FolderListing {
public:
    explicit FolderListing(bool withStamps)
        : mWithStamps(withStamps), mClosed(MusicFolders::closedFolders()) {
        for (const std::string& folder : mClosed) {
            struct stat info {};
            if (::stat(folder.c_str(), &info) == 0) {
                mClosedIds.push_back({info.st_dev, info.st_ino});
            }
        }
    }
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    WalkedFiles walk(const std::vector<std::string>& roots) {
        std::vector<size_t> open;
        for (const std::string& root : roots) {
            const size_t index = addFolder(root, deviceAbove(root));
            // The Trash, the caches and our own folder give nothing, even when chosen outright.
            const std::string spelled = MusicFolders::canonical(root);
            if (std::none_of(mClosed.begin(), mClosed.end(), [&](const std::string& closed) {
                    return MusicFolders::isWithin(spelled, closed);
                })) {
                open.push_back(index);
            }
        }
        // oneTBB hands each folder to its worker out of the thread checker's sight: the
        // hand-over is told to it, the folder's own from the thread that found it. The body is
        // made before the fork, as the workers read it.
        ForkJoin listing;
        const auto listOne = [this, &listing](size_t index, tbb::feeder<size_t>& feeder) {
            ForkJoin::Piece piece;
            piece.of(listing);
            Folder& folder = mFolders[index];
            takeOver(&folder);
            list(folder, [this, &feeder](size_t subfolder) {
                handOver(&mFolders[subfolder]);
                feeder.add(subfolder);
            });
        };
        listing.fork();
        tbb::parallel_for_each(open, listOne);
        listing.join();
        size_t fileCount = 0;
        for (const Folder& folder : mFolders) {
            for (const Entry& entry : folder.entries) {
                fileCount += entry.folder < 0 ? 1 : 0;
            }
        }
        WalkedFiles walked;
        walked.paths.reserve(fileCount);
        mFileKeys.reserve(fileCount);
        if (mWithStamps) {
            walked.stamps.reserve(fileCount);
        }
        for (size_t root = 0; root < roots.size(); ++root) {
            // The roots are the first folders, in their order. An unmounted disk leaves its
            // mount point empty, or not there at all.
            const Folder& listed = mFolders[root];
            const bool empty = std::find(open.begin(), open.end(), root) != open.end() &&
                               (!listed.key || !listed.holdsAny);
            if (collect(root, walked) && empty) {
                walked.emptyRoots.push_back(roots[root]);
            }
        }
        if (mLinks > 0) {
            dropLinkedCopies(walked);
        }
        return walked;
    }

private:
    struct Entry {
        uint32_t nameAt = 0; // in the folder's names
        uint32_t nameSize = 0;
        int64_t folder = -1; // a subfolder's index, -1 for a file
        std::optional<FileStamp> stamp;
        bool link = false;
        DiskKey file{}; // a file's, a link's that of the file it leads to
        bool folderLink = false; // a link to a folder, named but not followed
    };
    struct Folder {
        std::string path;
        std::string names;
        std::vector<Entry> entries;
        std::optional<DiskKey> key{};          // once opened
        bool holdsAny = false;                 // an entry that is not hidden, of any kind
        std::optional<dev_t> parentDevice{};   // of the folder that holds it, where known
        bool mountPoint = false;               // once opened: on another device than its parent
    };

    size_t addFolder(std::string path, std::optional<dev_t> parentDevice) {
        Folder folder{std::move(path), {}, {}};
        folder.parentDevice = parentDevice;
        // Elements of a concurrent vector stay where they are while it grows.
        return static_cast<size_t>(mFolders.push_back(std::move(folder)) - mFolders.begin());
    }

    // The device of the folder that holds `root`; none for "/" or where it cannot be read.
    static std::optional<dev_t> deviceAbove(const std::string& root) {
        std::string path = root;
        while (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || path == "/") {
            return std::nullopt;
        }
        path.resize(slash == 0 ? 1 : slash);
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? std::optional<dev_t>(info.st_dev) : std::nullopt;
    }

    // Lists one folder: its admitted files with their stamps, and its subfolders (each added to
    // the folders, its index handed to `onSubfolder`), in the order the file system gives them.
    template <class OnSubfolder> void list(Folder& folder, OnSubfolder&& onSubfolder) {
        const int fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        // A closed folder is known by its device and inode, however it is reached.
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 ||
            std::find(mClosedIds.begin(), mClosedIds.end(),
                      DiskKey{opened.st_dev, opened.st_ino}) != mClosedIds.end()) {
            ::close(fd);
            return;
        }
        folder.key = DiskKey{opened.st_dev, opened.st_ino};
        folder.mountPoint = folder.parentDevice && *folder.parentDevice != opened.st_dev;
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            return;
        }
        const std::string prefix = folder.path.ends_with('/') ? folder.path : folder.path + "/";
        while (const dirent* entry = ::readdir(dir)) {
            std::string_view name(entry->d_name);
            if (name == "." || name == "..") {
                continue;
            }
            folder.holdsAny = folder.holdsAny || !MusicFolders::isHiddenName(name);
            unsigned char type = entry->d_type;
            struct stat info {};
            if (type == DT_UNKNOWN) {
                if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                    continue;
                }
                type = S_ISDIR(info.st_mode)   ? DT_DIR
                       : S_ISREG(info.st_mode) ? DT_REG
                       : S_ISLNK(info.st_mode) ? DT_LNK
                                               : DT_UNKNOWN;
            }
            if (type == DT_REG && name.starts_with(kTagWriteTemporaryPrefix)) {
                removeIfStaleTagWriteTemporary(fd, entry->d_name);
            } else if (MusicFolders::isHiddenName(name)) {
                // Hidden folders hold what the person put out of sight (the Trash of a drive,
                // caches, settings) and hidden files are no songs.
                continue;
            } else if (type == DT_DIR) {
                const size_t index = addFolder(prefix + entry->d_name, opened.st_dev);
                folder.entries.push_back(Entry{0, 0, static_cast<int64_t>(index), std::nullopt});
                onSubfolder(index);
            } else if (type == DT_REG || type == DT_LNK) {
                // A link to a folder is named, not followed (so a link loop cannot trap the
                // walk): the person learns why its songs are not in the library.
                const auto nameFolderLink = [&] {
                    folder.entries.push_back(Entry{static_cast<uint32_t>(folder.names.size()),
                                                   static_cast<uint32_t>(name.size()), -1,
                                                   std::nullopt, true, DiskKey{}, true});
                    folder.names += name;
                };
                if (!isAdmitted(name)) {
                    if (type == DT_LNK && ::fstatat(fd, entry->d_name, &info, 0) == 0 &&
                        S_ISDIR(info.st_mode)) {
                        nameFolderLink();
                    }
                    continue;
                }
                // A link counts when it leads to a regular file.
                std::optional<FileStamp> stamp;
                bool found = false;
                if (type == DT_LNK || mWithStamps) {
                    found = ::fstatat(fd, entry->d_name, &info, 0) == 0;
                    if (type == DT_LNK && (!found || !S_ISREG(info.st_mode))) {
                        if (found && S_ISDIR(info.st_mode)) {
                            nameFolderLink();
                        }
                        continue;
                    }
                    if (found) {
                        stamp = FileStamp{static_cast<int64_t>(info.st_size), modifiedMillis(info)};
                    }
                }
                const DiskKey file = found ? DiskKey{info.st_dev, info.st_ino}
                                           : DiskKey{opened.st_dev, entry->d_ino};
                folder.entries.push_back(Entry{static_cast<uint32_t>(folder.names.size()),
                                               static_cast<uint32_t>(name.size()), -1, stamp,
                                               type == DT_LNK, file});
                folder.names += name;
            }
        }
        ::closedir(dir); // closes fd
    }

    // A folder met a second time under another path (through a bind mount) is left out with
    // all it holds: its songs are listed where it was met first. Under the same path (a folder
    // given twice) it is listed again, as the same paths name the same songs.
    // False for a folder left out as met before.
    bool collect(size_t index, WalkedFiles& walked) {
        Folder& folder = mFolders[index];
        if (folder.key) {
            auto [met, first] = mCollected.try_emplace(*folder.key, folder.path);
            if (!first && met->second != folder.path) {
                folder = Folder{};
                return false;
            }
        }
        if (folder.mountPoint) {
            walked.mountPoints.push_back(folder.path);
        }
        const bool slash = folder.path.ends_with('/');
        for (const Entry& entry : folder.entries) {
            if (entry.folder >= 0) {
                (void)collect(static_cast<size_t>(entry.folder), walked);
                continue;
            }
            if (entry.folderLink) {
                std::string& link = walked.folderLinks.emplace_back(folder.path);
                if (!slash) {
                    link += '/';
                }
                link.append(folder.names, entry.nameAt, entry.nameSize);
                continue;
            }
            mFileKeys.push_back({entry.file, entry.link});
            mLinks += entry.link ? 1 : 0;
            std::string& path = walked.paths.emplace_back();
            path.reserve(folder.path.size() + 1 + entry.nameSize);
            path += folder.path;
            if (!slash) {
                path += '/';
            }
            path.append(folder.names, entry.nameAt, entry.nameSize);
            if (mWithStamps) {
                walked.stamps.push_back(entry.stamp);
            }
        }
        folder = Folder{};
        return true;
    }

    struct FileKey {
        DiskKey file;
        bool link = false;
    };

    // A link to a file the walk lists itself, or to one an earlier link led to, is the same
    // song again: it is left out. The file's own path stays, whichever came first.
    void dropLinkedCopies(WalkedFiles& walked) const {
        std::unordered_map<DiskKey, size_t, DiskKeyHash> files;
        for (size_t i = 0; i < mFileKeys.size(); ++i) {
            if (!mFileKeys[i].link) {
                files.try_emplace(mFileKeys[i].file, i);
            }
        }
        std::unordered_map<DiskKey, const std::string*, DiskKeyHash> linked;
        std::vector<bool> dropped(mFileKeys.size(), false);
        for (size_t i = 0; i < mFileKeys.size(); ++i) {
            if (!mFileKeys[i].link) {
                continue;
            }
            const DiskKey& target = mFileKeys[i].file;
            if (auto file = files.find(target); file != files.end()) {
                // The file's key came from its folder listing; its own stat confirms it.
                struct stat info {};
                dropped[i] = ::stat(walked.paths[file->second].c_str(), &info) == 0 &&
                             DiskKey{info.st_dev, info.st_ino} == target;
            } else {
                auto [met, first] = linked.try_emplace(target, &walked.paths[i]);
                dropped[i] = !first && *met->second != walked.paths[i];
            }
        }
        size_t kept = 0;
        for (size_t i = 0; i < dropped.size(); ++i) {
            if (dropped[i]) {
                continue;
            }
            if (kept != i) {
                walked.paths[kept] = std::move(walked.paths[i]);
                if (mWithStamps) {
                    walked.stamps[kept] = walked.stamps[i];
                }
            }
            ++kept;
        }
        walked.paths.resize(kept);
        if (mWithStamps) {
            walked.stamps.resize(kept);
        }
    }

    const bool mWithStamps;
    const std::vector<std::string> mClosed;
    std::vector<DiskKey> mClosedIds;
    tbb::concurrent_vector<Folder> mFolders;
    // What collecting met, on the calling thread once the listing is over.
    std::unordered_map<DiskKey, std::string, DiskKeyHash> mCollected; // to the first path
    std::vector<FileKey> mFileKeys;                                   // in walk order
    size_t mLinks = 0;
};

} // namespace

WalkedFiles walkMusicFolders(const std::vector<std::string>& roots, bool withStamps) {
    return FolderListing(withStamps).walk(roots);
}

std::vector<std::string> awayFolders(const WalkedFiles& walked,
                                     const std::vector<std::string>& roots,
                                     const std::vector<std::string>& inside,
                                     const std::vector<std::string>& mountedBefore) {
    std::vector<std::string> away = walked.emptyRoots;
    const auto add = [&away](const std::string& folder) {
        if (std::find(away.begin(), away.end(), folder) == away.end()) {
            away.push_back(folder);
        }
    };
    for (const std::string& folder : inside) {
        if (MusicFolders::looksAway(folder)) {
            add(folder);
        }
    }
    for (const std::string& mountPoint : mountedBefore) {
        // A disk met under a folder that is no longer a music folder is not waited for.
        const bool listed = std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
            std::string_view spelled(root);
            while (spelled.size() > 1 && spelled.back() == '/') {
                spelled.remove_suffix(1);
            }
            return MusicFolders::isWithin(mountPoint, spelled);
        });
        if (listed && MusicFolders::isUnmounted(mountPoint)) {
            add(mountPoint);
        }
    }
    return away;
}

std::optional<std::string_view> audioMimeTypeOfName(std::string_view name) {
    return mimeTypeOfName(name);
}

} // namespace vorrata
