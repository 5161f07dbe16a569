// How a scan runs: the walk lists every audio file of the folders first. The scanning thread
// then checks each file's stamp against the record; a file that is as recorded is listed as
// unchanged on that thread, with no song built for it. Reader threads read the tags of the others
// and work out titles and ids, at most a bounded number of files ahead of the scanning thread,
// which takes all results up strictly in walk order: it alone saves album art, so the first song of
// an album (in walk order) that carries art decides the album's cover, exactly as a
// one-file-at-a-time scan would. Albums and artists are collected as files are taken up, from
// every file that counts, read or unchanged, in walk order. Given a sink, the scanning thread
// hands the songs of files the record does not know to it in batches, and a thread of the feed
// stores them while the readers go on.
#include "media/LibraryScanner.h"

#include "base/AtomicFile.h"
#include "base/FileTime.h"
#include "base/Log.h"
#include "base/OrderedParallelMap.h"
#include "base/SecureRandom.h"
#include "database/LibraryDatabase.h"
#include "database/ScanStore.h"
#include "database/ImageFormat.h"
#include "database/LibraryIds.h"
#include "database/StagedSongs.h"
#include "media/MetadataLookup.h"
#include "media/MusicFolders.h"
#include "media/TagRewrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vorrata {
namespace {

constexpr std::string_view kUnknownArtist = "Unknown Artist";
constexpr std::string_view kUnknownAlbum = "Unknown Album";
constexpr unsigned kMaxDefaultThreads = 8;
// Results waiting for the scanning thread hold their cover bytes; this bounds that memory.
constexpr size_t kFilesAheadPerThread = 8;
// Files a reader thread claims at a time, when the window has room for them.
constexpr size_t kRunPerClaim = 4;
// Files whose stamps one thread checks at a time.
constexpr size_t kStampRun = 512;

// The MIME type by the lower-cased extension of a file name, as std::filesystem::path would
// split it ("a.mp3" has one, ".mp3" none), without building a path for every file of the walk.
std::optional<std::string_view> mimeTypeOfName(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= name.size()) {
        return std::nullopt;
    }
    const std::string_view extension = name.substr(dot + 1);
    for (const LibraryScanner::MimeType& row : LibraryScanner::kMimeTypes) {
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
    if (name.starts_with(LibraryScanner::kTemporaryPrefix)) {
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

// What the walk found, in the order of a depth-first walk that descends into a folder where it
// is met, each folder's entries in the order the file system lists them. Paths are kept as plain
// strings: a std::filesystem::path also holds its parsed components, which for a large library
// costs more time and memory than everything else the walk does.
struct WalkedFiles {
    std::vector<std::string> paths;
    // Each file's stamp as the walk saw it, when asked for; absent where it could not be read.
    std::vector<std::optional<FileStamp>> stamps;
};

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

// The folders are listed on several threads, in any order, each folder whole by one thread, and
// the files are put in walk order once all are listed. A file's stamp is read relative to its
// open folder, so the kernel resolves only its name, not its whole path again. The listing
// threads keep only names; the paths that outlive the walk are made on the calling thread, so
// no listing thread's heap is held by them.
class FolderWalk {
public:
    explicit FolderWalk(bool withStamps)
        : mWithStamps(withStamps), mClosed(MusicFolders::closedFolders()) {
        for (const std::string& folder : mClosed) {
            struct stat info {};
            if (::stat(folder.c_str(), &info) == 0) {
                mClosedIds.push_back({info.st_dev, info.st_ino});
            }
        }
    }
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    /** Walks the roots on `threads` threads, this one among them. */
    WalkedFiles run(const std::vector<std::string>& roots, unsigned threads) {
        start(roots, threads - 1);
        work();
        return finish();
    }

    /** Starts walking the roots on `helpers` threads of the walk's own; work() adds this one. */
    void start(const std::vector<std::string>& roots, unsigned helpers) {
        mRoots = roots.size();
        for (const std::string& root : roots) {
            const size_t index = addFolder(root);
            // The Trash, the caches and our own folder give nothing, even when chosen outright.
            const std::string spelled = MusicFolders::canonical(root);
            if (std::none_of(mClosed.begin(), mClosed.end(), [&](const std::string& closed) {
                    return MusicFolders::isWithin(spelled, closed);
                })) {
                mPending.push_back(index);
            }
        }
        for (unsigned i = 0; i < helpers; ++i) {
            mHelpers.emplace_back([this] {
                ::pthread_setname_np(::pthread_self(), "scan:walk");
                work();
            });
        }
    }

    /** Waits for the walk's end; its files in walk order. */
    WalkedFiles finish() {
        mHelpers.clear(); // joins
        if (mFailure) {
            std::rethrow_exception(mFailure); // only bad_alloc
        }
        WalkedFiles walked;
        walked.paths.reserve(mFileCount);
        mFileKeys.reserve(mFileCount);
        if (mWithStamps) {
            walked.stamps.reserve(mFileCount);
        }
        for (size_t root = 0; root < mRoots; ++root) {
            collect(root, walked);
        }
        if (mLinks > 0) {
            dropLinkedCopies(walked);
        }
        std::vector<FileKey>().swap(mFileKeys);
        return walked;
    }

private:
    struct Entry {
        uint32_t nameAt = 0; // in the folder's names
        uint32_t nameSize = 0;
        int64_t folder = -1; // a subfolder's index, -1 for a file
        std::optional<FileStamp> stamp;
        bool link = false;
        DiskKey file; // a file's, a link's that of the file it leads to
    };
    struct Folder {
        std::string path;
        std::string names;
        std::vector<Entry> entries;
        std::optional<DiskKey> key; // once opened
    };

    size_t addFolder(std::string path) {
        mFolders.push_back(Folder{std::move(path), {}, {}});
        return mFolders.size() - 1;
    }

public:
    /** Lists folders on this thread until none is left to list. */
    void work() {
        std::unique_lock lock(mMutex);
        for (;;) {
            mChanged.wait(lock, [&] { return !mPending.empty() || mBusy == 0; });
            if (mPending.empty()) {
                return;
            }
            Folder& folder = mFolders[mPending.back()];
            mPending.pop_back();
            ++mBusy;
            lock.unlock();
            std::vector<std::string> subfolders;
            try {
                list(folder, subfolders);
            } catch (...) {
                folder.entries.clear();
                folder.names.clear();
                subfolders.clear();
                std::lock_guard failed(mMutex);
                if (!mFailure) {
                    mFailure = std::current_exception();
                }
            }
            lock.lock();
            --mBusy;
            size_t next = 0;
            size_t files = 0;
            for (Entry& entry : folder.entries) {
                if (entry.folder == kSubfolder) {
                    entry.folder = static_cast<int64_t>(addFolder(std::move(subfolders[next++])));
                    mPending.push_back(static_cast<size_t>(entry.folder));
                } else {
                    ++files;
                }
            }
            mFileCount += files;
            mChanged.notify_all();
        }
    }

private:
    static constexpr int64_t kSubfolder = -2; // until the subfolder has its index

    // Lists one folder: its admitted files with their stamps, and its subfolders (their paths in
    // `subfolders`), in the order the file system gives them.
    void list(Folder& folder, std::vector<std::string>& subfolders) const {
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
            if (type == DT_REG && name.starts_with(LibraryScanner::kTemporaryPrefix)) {
                removeIfStaleTagWriteTemporary(fd, entry->d_name);
            } else if (MusicFolders::isHiddenName(name)) {
                // Hidden folders hold what the person put out of sight (the Trash of a drive,
                // caches, settings) and hidden files are no songs.
                continue;
            } else if (type == DT_DIR) {
                folder.entries.push_back(Entry{0, 0, kSubfolder, std::nullopt});
                subfolders.push_back(prefix + entry->d_name);
            } else if (type == DT_REG || type == DT_LNK) {
                if (!isAdmitted(name)) {
                    continue;
                }
                // A link counts when it leads to a regular file; links to folders are never
                // followed, so a link loop cannot trap the walk.
                std::optional<FileStamp> stamp;
                bool found = false;
                if (type == DT_LNK || mWithStamps) {
                    found = ::fstatat(fd, entry->d_name, &info, 0) == 0;
                    if (type == DT_LNK && (!found || !S_ISREG(info.st_mode))) {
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
    void collect(size_t index, WalkedFiles& walked) {
        Folder& folder = mFolders[index];
        if (folder.key) {
            auto [met, first] = mCollected.try_emplace(*folder.key, folder.path);
            if (!first && met->second != folder.path) {
                folder = Folder{};
                return;
            }
        }
        const bool slash = folder.path.ends_with('/');
        for (const Entry& entry : folder.entries) {
            if (entry.folder >= 0) {
                collect(static_cast<size_t>(entry.folder), walked);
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
    std::mutex mMutex; // guards everything below but the entries of a folder being listed
    std::condition_variable mChanged;
    std::deque<Folder> mFolders; // grows at the end only, so a folder being listed stays put
    std::vector<size_t> mPending;
    size_t mBusy = 0;
    size_t mFileCount = 0;
    std::exception_ptr mFailure;
    size_t mRoots = 0;
    // What collecting met, on the calling thread once the listing is over.
    std::unordered_map<DiskKey, std::string, DiskKeyHash> mCollected; // to the first path
    std::vector<FileKey> mFileKeys;                                   // in walk order
    size_t mLinks = 0;
    std::vector<std::jthread> mHelpers; // last: joined before the rest goes
};

// One file's part in its album and artist, whether it was read or is unchanged.
struct Placing {
    const std::string& albumId;
    const std::string& albumName;
    const std::string& artistKey; // names the artist: the album artist, else the track artist
    const std::string& artistId;
    const std::optional<std::string>& artPath;
    const std::optional<int64_t>& year;
};

Placing songPlacing(const ScannedSong& song) {
    return Placing{
        song.albumId,  song.albumName,    song.albumArtist ? *song.albumArtist : song.artistName,
        song.artistId, song.albumArtPath, song.year};
}

// Albums and artists with their counts, from files added one at a time in walk order: an
// album or artist is named after the file that introduced it.
class AlbumsAndArtists {
public:
    void add(const Placing& file) {
        auto [album, newAlbum] = mAlbumIndex.try_emplace(file.albumId, mAlbums.size());
        if (newAlbum) {
            mAlbums.push_back(
                {file.albumId, file.albumName, file.artistKey, file.artPath, 0, file.year});
        }
        ScannedAlbum& albumEntry = mAlbums[album->second];
        ++albumEntry.trackCount;
        if (!albumEntry.artPath && file.artPath) {
            albumEntry.artPath = file.artPath;
        }
        if (!albumEntry.year && file.year) {
            albumEntry.year = file.year;
        }

        auto [artist, newArtist] = mArtistIndex.try_emplace(file.artistId, mArtists.size());
        if (newArtist) {
            mArtists.push_back({file.artistId, file.artistKey, 0, 0});
            mArtistAlbums.emplace_back();
        }
        ++mArtists[artist->second].trackCount;
        mArtistAlbums[artist->second].insert(file.albumId);
        mLastAlbum = album->second;
        mLastArtist = artist->second;
    }

    /** Adds a file placed exactly as the one added last: only the counts change. */
    void addAgain() {
        ++mAlbums[mLastAlbum].trackCount;
        ++mArtists[mLastArtist].trackCount;
    }

    /** Moves the lists, in first-seen order, into `result`. */
    void moveInto(ScanResult& result) {
        for (size_t i = 0; i < mArtists.size(); ++i) {
            mArtists[i].albumCount = static_cast<int64_t>(mArtistAlbums[i].size());
        }
        result.albums = std::move(mAlbums);
        result.artists = std::move(mArtists);
    }

private:
    std::unordered_map<std::string, size_t> mAlbumIndex;
    std::unordered_map<std::string, size_t> mArtistIndex;
    std::vector<std::unordered_set<std::string>> mArtistAlbums;
    std::vector<ScannedAlbum> mAlbums;
    std::vector<ScannedArtist> mArtists;
    size_t mLastAlbum = 0;
    size_t mLastArtist = 0;
};

// Hands songs to a sink in batches, on a thread of its own, in the order they were added: the
// sink stores one batch while the scan reads the next. At most a few batches wait, so a sink
// slower than the readers holds the scan back rather than letting songs pile up.
class SinkFeed {
public:
    explicit SinkFeed(StagedSongsSink& sink) : mSink(sink), mThread([this] { run(); }) {
        mBatch.reserve(kBatch);
    }
    SinkFeed(const SinkFeed&) = delete;
    SinkFeed& operator=(const SinkFeed&) = delete;
    ~SinkFeed() { close(); }

    void add(ScannedSong&& song) {
        mBatch.push_back(std::move(song));
        ++mCount;
        if (mBatch.size() >= kBatch) {
            handOver();
        }
    }

    /** Hands over the last batch and waits until the sink has stored everything. */
    void close() {
        if (!mThread.joinable()) {
            return;
        }
        handOver();
        {
            std::lock_guard lock(mMutex);
            mClosed = true;
        }
        mChanged.notify_all();
        mThread.join();
        mSink.finish();
    }

    [[nodiscard]] int64_t count() const { return mCount; }

private:
    static constexpr size_t kBatch = 256;
    static constexpr size_t kWaiting = 4;

    void handOver() {
        if (mBatch.empty()) {
            return;
        }
        {
            std::unique_lock lock(mMutex);
            mChanged.wait(lock, [&] { return mQueue.size() < kWaiting; });
            mQueue.push_back(std::move(mBatch));
        }
        mChanged.notify_all();
        mBatch = {};
        mBatch.reserve(kBatch);
    }

    void run() {
        ::pthread_setname_np(::pthread_self(), "scan:store");
        for (;;) {
            std::vector<ScannedSong> batch;
            {
                std::unique_lock lock(mMutex);
                mChanged.wait(lock, [&] { return !mQueue.empty() || mClosed; });
                if (mQueue.empty()) {
                    return;
                }
                batch = std::move(mQueue.front());
                mQueue.pop_front();
            }
            mChanged.notify_all();
            mSink.stage(batch);
        }
    }

    StagedSongsSink& mSink;
    std::vector<ScannedSong> mBatch; // the scanning thread's, until handed over
    int64_t mCount = 0;
    std::mutex mMutex; // guards mQueue and mClosed
    std::condition_variable mChanged;
    std::deque<std::vector<ScannedSong>> mQueue;
    bool mClosed = false;
    std::thread mThread; // last: it starts once the rest is in place
};

// The stamp of a file as readFileStamp gives it, without building a std::filesystem::path.
std::optional<FileStamp> stampAt(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileStamp{static_cast<int64_t>(info.st_size), modifiedMillis(info)};
}

// A song a reader thread made, copied into memory of the calling thread. The strings a reader
// makes lie among the decoder and tag buffers it held for the same file; kept until the scan
// ends, they would pin most of every reader's heap (tens of MB over 100,000 files that no trim
// can return). The path came from the walk on the scanning thread and is taken over.
ScannedSong copiedHere(ScannedSong& song) {
    std::string path = std::move(song.filePath);
    ScannedSong copy = song;
    copy.filePath = std::move(path);
    return copy;
}

// The processors this process may run on, which may be fewer than the machine has.
unsigned usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) {
        return std::max(1u, std::thread::hardware_concurrency());
    }
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

unsigned defaultReadThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDefaultThreads);
}

// Which files of a scan are taken up from the record and which are read. What the scan needs
// of the record's files is copied out: whether the record knows a file (the song of one it
// knows is matched with its row, never staged as new), and the entries that hold. A record
// handed over can then free its paths before the unchanged files are listed.
struct ScanPlan {
    ScanPlan() = default;
    /** `holding` is each file's entry in `record` when that still holds, else null; empty for
     * an empty record. */
    ScanPlan(const std::vector<std::string>& files, std::vector<const RecordedFile*> holding,
             const ScanRecord& record)
        : fromRecord(std::move(holding)) {
        if (fromRecord.empty()) {
            toRead.reserve(files.size());
        } else {
            known.resize(files.size());
            size_t holdingCount = 0;
            for (size_t index = 0; index < files.size(); ++index) {
                known[index] = fromRecord[index] != nullptr || record.files.contains(files[index]);
                holdingCount += fromRecord[index] != nullptr ? 1 : 0;
            }
            held.reserve(holdingCount);
            for (const RecordedFile*& entry : fromRecord) {
                if (entry != nullptr) {
                    entry = &held.emplace_back(*entry);
                }
            }
        }
        for (size_t index = 0; index < files.size(); ++index) {
            if (recordOf(index) == nullptr) {
                toRead.push_back(index);
            }
        }
    }

    [[nodiscard]] bool usesRecord() const { return !fromRecord.empty(); }
    [[nodiscard]] const RecordedFile* recordOf(size_t index) const {
        return fromRecord.empty() ? nullptr : fromRecord[index];
    }
    /** Whether the record lists the file, holding or not. */
    [[nodiscard]] bool knows(size_t index) const { return !known.empty() && known[index]; }

    std::vector<const RecordedFile*> fromRecord; // into `held`
    std::vector<bool> known;
    std::vector<RecordedFile> held;
    std::vector<size_t> toRead; // the files to read, in walk order
};

// The art folder, opened for probes relative to it; -1 when not opened.
struct OpenFolder {
    int fd = -1;
    explicit OpenFolder(int opened) : fd(opened) {}
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

} // namespace

// Everything about one file that does not depend on the files before it.
struct LibraryScanner::FileRead {
    ScannedSong song; // all but albumArtPath
    std::optional<std::string> artwork;
};

// What one thread keeps from file to file. Files come in walk order, so the next file is most
// often of the same album as the last: its ids are reused while the names are the same. Song
// ids come from random bytes fetched for several songs at once.
class LibraryScanner::ReadCache {
public:
    const std::string& albumIdOf(const std::string& albumName, const std::string& artistKey) {
        if (!mAlbumKnown || albumName != mAlbumName || artistKey != mAlbumArtistKey) {
            mAlbumId = albumId(albumName, artistKey);
            mAlbumName = albumName;
            mAlbumArtistKey = artistKey;
            mAlbumKnown = true;
        }
        return mAlbumId;
    }
    const std::string& artistIdOf(const std::string& artistKey) {
        if (!mArtistKnown || artistKey != mArtistKey) {
            mArtistId = artistId(artistKey);
            mArtistKey = artistKey;
            mArtistKnown = true;
        }
        return mArtistId;
    }
    std::string songId() {
        if (mNextUuid == kUuidsPerFetch) {
            secureRandomBytes(mRandom, sizeof mRandom);
            mNextUuid = 0;
        }
        return uuidFromRandomBytes(mRandom[mNextUuid++], UuidCase::Upper);
    }

private:
    static constexpr size_t kUuidsPerFetch = 16;
    bool mAlbumKnown = false;
    std::string mAlbumName;
    std::string mAlbumArtistKey;
    std::string mAlbumId;
    bool mArtistKnown = false;
    std::string mArtistKey;
    std::string mArtistId;
    unsigned char mRandom[kUuidsPerFetch][16] = {};
    size_t mNextUuid = kUuidsPerFetch;
};

// What the scan's rules make of the files, taken up one at a time in walk order: the songs read,
// the files unchanged since the record, the files that could not be read, the songs staged in
// the sink, and the albums and artists they all form. Only the scanning thread touches it; it
// alone saves album art, so the first song of an album that carries art decides the cover.
class LibraryScanner::Tally {
public:
    /** `probesArt`: unchanged files are expected, whose albums' art files are probed. */
    Tally(const LibraryScanner& scanner, const ScanRecord& record, StagedSongsSink* sink,
          bool probesArt, size_t files, size_t toRead)
        : mScanner(scanner), mRecord(record), mPlacementIds(record.placements.size()),
          mArtFolder(probesArt ? ::open(scanner.mArtDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                               : -1) {
        // A file the record knows nothing of is most likely new: its song goes to the sink,
        // which stores it while the rest is read. The others stay here, to be matched with
        // their rows.
        if (sink != nullptr) {
            mFeed.emplace(*sink);
        } else {
            mResult.songs.reserve(toRead);
        }
        mResult.unchanged.reserve(files - toRead);
    }

    /**
     * A file read, or null when it could not be. `read` stays where it is: one another thread
     * made (`madeByReader`) is copied, to be freed by that thread later. `known`: the record
     * lists the file.
     */
    void takeUp(FileRead* read, bool madeByReader, bool known) {
        mLastPlacement.reset();
        if (read == nullptr) {
            ++mUnreadable;
            return;
        }
        try {
            if (mFeed && !known) {
                // Stored and freed within moments, wherever its memory lies.
                ScannedSong song = mScanner.finishSong(std::move(read->song), read->artwork, mArt);
                mCollected.add(songPlacing(song));
                mFeed->add(std::move(song));
                return;
            }
            ScannedSong song = madeByReader ? copiedHere(read->song) : std::move(read->song);
            mResult.songs.push_back(mScanner.finishSong(std::move(song), read->artwork, mArt));
            mCollected.add(songPlacing(mResult.songs.back()));
        } catch (const std::exception&) {
            // Counted as unreadable, as a file that cannot be read is; the scan goes on.
            logCaught("LibraryScanner", "skipping a file whose tags could not be stored");
            ++mUnreadable;
        }
    }

    /**
     * A file as it was when its tags were stored: its row already says what a read would give.
     * Only the ids are derived again, so a stale stored id is still put right. False when the
     * file must be read after all; `path` is taken over only on true.
     */
    bool takeUnchanged(std::string& path, const RecordedFile& recorded) {
        if (mLastPlacement == recorded.placement) {
            // The files of an album follow one another; each after the first only counts.
            mCollected.addAgain();
            mResult.unchanged.push_back({std::move(path), idsOf(recorded.placement).artistId,
                                         recorded.fileSize, recorded.lastModified});
            return true;
        }
        mLastPlacement.reset();
        if (recorded.placement >= mRecord.placements.size()) {
            return false;
        }
        const PlacementIds& ids = idsOf(recorded.placement);
        auto album = mArt.find(ids.albumId);
        std::optional<std::string> artPath = album != mArt.end() ? album->second
                                             : mArtFolder.fd >= 0
                                                 ? mScanner.artOnFile(mArtFolder.fd, ids.albumId)
                                                 : mScanner.saveAlbumArt(std::nullopt, ids.albumId);
        const RecordedPlacement& place = mRecord.placements[recorded.placement];
        if (!artPath && place.artPath) {
            return false; // the album's art file is gone: only the file itself can bring it back
        }
        const std::optional<std::string>& albumArt =
            mArt.insert_or_assign(ids.albumId, std::move(artPath)).first->second;
        mCollected.add(Placing{ids.albumId, place.albumName, place.artistKey, ids.artistId,
                               albumArt, place.year});
        mResult.unchanged.push_back(
            {std::move(path), ids.artistId, recorded.fileSize, recorded.lastModified});
        mLastPlacement = recorded.placement;
        return true;
    }

    /** Waits for the sink to store every staged song; the result. `taken` is emptied. */
    ScanResult finish(ScanRecord* taken) {
        if (mFeed) {
            mFeed->close();
            mResult.stagedCount = mFeed->count();
        }
        mResult.unreadableCount = mUnreadable;
        mCollected.moveInto(mResult);
        if (taken != nullptr) {
            *taken = ScanRecord();
        }
        return applyAlbumArt(std::move(mResult));
    }

private:
    struct PlacementIds {
        std::string albumId;
        std::string artistId;
    };

    // An album's files come one after another: their ids are worked out once per placement.
    const PlacementIds& idsOf(uint32_t placement) {
        std::optional<PlacementIds>& ids = mPlacementIds[placement];
        if (!ids) {
            const RecordedPlacement& place = mRecord.placements[placement];
            ids =
                PlacementIds{albumId(place.albumName, place.artistKey), artistId(place.artistKey)};
        }
        return *ids;
    }

    const LibraryScanner& mScanner;
    const ScanRecord& mRecord;
    ScanResult mResult;
    std::optional<SinkFeed> mFeed;
    // Albums and artists are named and ordered as if every file had been read.
    AlbumsAndArtists mCollected;
    int64_t mUnreadable = 0;
    ArtCache mArt;
    std::vector<std::optional<PlacementIds>> mPlacementIds;
    // Most albums of an unchanged library are probed for an art file once; relative to the
    // open art folder, each probe resolves only a name.
    OpenFolder mArtFolder;
    // The placement of the file last taken up, when that was an unchanged file.
    std::optional<uint32_t> mLastPlacement;
};

LibraryScanner::LibraryScanner(const AudioMetadataReading& reader, std::filesystem::path artDir,
                               unsigned readThreads)
    : mReader(reader), mArtDir(std::move(artDir)),
      mReadThreads(readThreads == 0 ? defaultReadThreads() : readThreads) {}

std::vector<std::filesystem::path> LibraryScanner::audioFiles(const std::filesystem::path& folder) {
    std::vector<std::string> found =
        FolderWalk(false)
            .run({folder.string()}, std::min(usableProcessors(), kMaxDefaultThreads))
            .paths;
    std::vector<std::filesystem::path> files;
    files.reserve(found.size());
    for (std::string& file : found) {
        files.emplace_back(std::move(file));
    }
    return files;
}

std::optional<std::string_view> LibraryScanner::mimeTypeFor(const std::filesystem::path& file) {
    return mimeTypeOfName(file.filename().native());
}

const RecordedFile* LibraryScanner::recordThatHolds(const std::string& file,
                                                    const std::optional<FileStamp>* walked,
                                                    const ScanRecord& record) {
    const RecordedFile* found = record.files.find(file);
    if (found == nullptr) {
        return nullptr;
    }
    std::optional<FileStamp> stamp = walked != nullptr ? *walked : stampAt(file);
    if (!stamp || stamp->modifiedMs != found->lastModified || stamp->sizeBytes != found->fileSize) {
        return nullptr;
    }
    return found;
}

std::vector<const RecordedFile*>
LibraryScanner::recordsThatHold(const std::vector<std::string>& files,
                                const std::vector<std::optional<FileStamp>>& stamps,
                                const ScanRecord& record) const {
    if (record.files.empty()) {
        return {};
    }
    std::vector<const RecordedFile*> held(files.size(), nullptr);
    // A stat per file is most of what an unchanged library costs; the stats of a large one run
    // on several threads, each taking a run of files at a time. Each file's answer has its own
    // place, so the order of the list is untouched.
    const size_t runs = (files.size() + kStampRun - 1) / kStampRun;
    const size_t threadCount = std::min<size_t>(mReadThreads, runs);
    std::atomic<size_t> nextRun{0};
    auto check = [&] {
        for (size_t run = nextRun++; run < runs; run = nextRun++) {
            const size_t end = std::min(files.size(), (run + 1) * kStampRun);
            for (size_t index = run * kStampRun; index < end; ++index) {
                held[index] = recordThatHolds(files[index],
                                              stamps.empty() ? nullptr : &stamps[index], record);
            }
        }
    };
    if (threadCount <= 1) {
        check();
        return held;
    }
    std::vector<std::jthread> checkers;
    checkers.reserve(threadCount - 1);
    for (size_t i = 1; i < threadCount; ++i) {
        checkers.emplace_back([&] {
            ::pthread_setname_np(::pthread_self(), "scan:stat");
            check();
        });
    }
    check();
    checkers.clear(); // joins
    return held;
}

LibraryScanner::FileRead LibraryScanner::readFile(std::string file, ReadCache& cache) const {
    FileRead read;
    ScannedSong& song = read.song;
    const std::filesystem::path path(file);
    FileStamp stamp;
    AudioFileMetadata tags = mReader.readStamped(path, stamp);
    MetadataLookup::clipTextFields(tags);
    song.title = tags.title ? std::move(*tags.title) : path.stem().string();
    song.artistName = tags.artist ? std::move(*tags.artist) : std::string(kUnknownArtist);
    song.albumName = tags.album ? std::move(*tags.album) : std::string(kUnknownAlbum);
    const std::string& artistKey = tags.albumArtist ? *tags.albumArtist : song.artistName;
    song.albumId = cache.albumIdOf(song.albumName, artistKey);
    song.artistId = cache.artistIdOf(artistKey);
    song.albumArtist = std::move(tags.albumArtist);
    song.trackNumber = tags.trackNumber;
    song.discNumber = tags.discNumber;
    song.durationMs = tags.durationMs;
    if (auto mimeType = mimeTypeFor(path)) {
        song.mimeType = std::string(*mimeType);
    }
    song.filePath = std::move(file);
    song.dateAdded = stamp.modifiedMs;
    song.lastModified = stamp.modifiedMs;
    song.bitrate = tags.bitrate;
    song.genre = std::move(tags.genre);
    song.composer = std::move(tags.composer);
    song.year = tags.year;
    song.sampleRate = tags.sampleRate;
    song.fileSize = stamp.sizeBytes;
    song.lyrics = std::move(tags.lyrics);
    song.id = cache.songId();
    read.artwork = std::move(tags.artwork);
    return read;
}

std::unique_ptr<LibraryScanner::FileRead> LibraryScanner::readOrSkip(std::string file,
                                                                     ReadCache& cache) const {
    try {
        // The song takes the path over: a large library's paths are not held twice.
        return std::make_unique<FileRead>(readFile(std::move(file), cache));
    } catch (const std::exception&) {
        // Counted as unreadable, as a file gone since the walk is; the scan goes on.
        logCaught("LibraryScanner", "skipping an unreadable file");
        return nullptr;
    }
}

ScannedSong LibraryScanner::finishSong(ScannedSong song, const std::optional<std::string>& artwork,
                                       ArtCache& art) const {
    // Art files are never rewritten and only this scan adds them, so what an earlier song of the
    // album found holds, unless this song brings a picture to an album that had none.
    auto album = art.find(song.albumId);
    const bool bringsArt = artwork && !artwork->empty();
    std::optional<std::string> artPath;
    if (album != art.end() && (album->second || !bringsArt)) {
        artPath = album->second;
    } else {
        artPath = saveAlbumArt(artwork, song.albumId);
    }
    art.insert_or_assign(song.albumId, artPath);
    song.albumArtPath = std::move(artPath);
    return song;
}

ScannedSong LibraryScanner::scanFile(const std::filesystem::path& file) const {
    ArtCache art;
    ReadCache cache;
    FileRead read = readFile(file.string(), cache);
    return finishSong(std::move(read.song), read.artwork, art);
}

std::optional<std::string> LibraryScanner::artOnFile(int artFolder,
                                                     const std::string& albumId) const {
    for (std::string_view extension : kArtExtensions) {
        std::string name = albumId + "." + std::string(extension);
        if (::faccessat(artFolder, name.c_str(), F_OK, 0) == 0) {
            return (mArtDir / name).string();
        }
    }
    return std::nullopt;
}

std::optional<std::string> LibraryScanner::saveAlbumArt(const std::optional<std::string>& artwork,
                                                        const std::string& albumId) const {
    for (std::string_view extension : kArtExtensions) {
        std::filesystem::path existing = mArtDir / (albumId + "." + std::string(extension));
        if (::access(existing.c_str(), F_OK) == 0) {
            return existing.string();
        }
    }
    if (!artwork || artwork->empty()) {
        return std::nullopt;
    }
    std::filesystem::path target =
        mArtDir / (albumId + "." + std::string(imageFileExtension(*artwork)));
    try {
        // A crash mid-write must not leave a truncated cover: a file under this name is never
        // written again, so it would stay broken for good.
        writeFileAtomically(target, *artwork);
    } catch (const std::exception&) {
        // The album is stored without a cover; a later scan writes it.
        logCaught("LibraryScanner", "writing the cover " + target.string() + " failed");
        return std::nullopt;
    }
    return target.string();
}

ScanResult LibraryScanner::collectAlbumsAndArtists(std::vector<ScannedSong> songs,
                                                   int64_t unreadableCount) {
    ScanResult result;
    result.songs = std::move(songs);
    result.unreadableCount = unreadableCount;
    AlbumsAndArtists collected;
    for (const ScannedSong& song : result.songs) {
        collected.add(songPlacing(song));
    }
    collected.moveInto(result);
    return result;
}

ScanResult LibraryScanner::applyAlbumArt(ScanResult result) {
    std::unordered_map<std::string_view, const std::optional<std::string>*> artByAlbum;
    for (const ScannedAlbum& album : result.albums) {
        artByAlbum.emplace(album.id, &album.artPath);
    }
    for (ScannedSong& song : result.songs) {
        auto found = artByAlbum.find(song.albumId);
        if (found != artByAlbum.end()) {
            song.albumArtPath = *found->second;
        }
    }
    return result;
}

ScanResult LibraryScanner::scan(const std::vector<std::filesystem::path>& folders,
                                const ScanRecord& record, StagedSongsSink* sink) const {
    std::vector<std::optional<FileStamp>> stamps;
    std::vector<std::string> files = walkFolders(folders, record.files.empty() ? nullptr : &stamps);
    return scanFiles(std::move(files), std::move(stamps), record, nullptr, sink);
}

ScanResult LibraryScanner::scan(const std::vector<std::filesystem::path>& folders,
                                ScanRecord&& record, StagedSongsSink* sink) const {
    std::vector<std::optional<FileStamp>> stamps;
    std::vector<std::string> files = walkFolders(folders, record.files.empty() ? nullptr : &stamps);
    return scanFiles(std::move(files), std::move(stamps), record, &record, sink);
}

ScanResult LibraryScanner::scanInto(LibraryDatabase& library,
                                    const std::vector<std::filesystem::path>& folders) const {
    ScanStore scans(library);
    StagedSongs staged(library);
    // The library's record is read on this thread while others walk the folders. Each file's
    // stamp is taken on the way, before it is known whether the record is empty: beside a first
    // scan's reads that costs little.
    ScanRecord record;
    std::vector<std::optional<FileStamp>> stamps;
    std::vector<std::string> files =
        walkFolders(folders, &stamps, [&] { record = scans.scanRecord(); });
    if (record.files.empty()) {
        std::vector<std::optional<FileStamp>>().swap(stamps);
    }
    ScanResult result = scanFiles(std::move(files), std::move(stamps), record, &record, &staged);
    scans.applyScan(result, staged);
    return result;
}

std::vector<std::string>
LibraryScanner::walkFolders(const std::vector<std::filesystem::path>& folders,
                            std::vector<std::optional<FileStamp>>* stamps,
                            const std::function<void()>& meanwhile) const {
    std::error_code ignored;
    std::filesystem::create_directories(mArtDir, ignored);

    std::vector<std::string> roots;
    roots.reserve(folders.size());
    for (const auto& folder : folders) {
        roots.push_back(folder.string());
    }
    FolderWalk walk(stamps != nullptr);
    const unsigned processors = std::min(usableProcessors(), mReadThreads);
    if (meanwhile) {
        // One processor is left to the work beside the walk.
        walk.start(roots, std::max(1u, processors - 1));
        meanwhile();
    } else {
        walk.start(roots, processors - 1);
        walk.work();
    }
    WalkedFiles walked = walk.finish();
    // What the listing threads held is freed by now; left in their heaps, it would stay resident
    // beside everything the rest of the scan holds.
    ::malloc_trim(0);
    if (stamps != nullptr) {
        *stamps = std::move(walked.stamps);
    }
    return std::move(walked.paths);
}

ScanResult LibraryScanner::scanFiles(std::vector<std::string> files,
                                     std::vector<std::optional<FileStamp>> stamps,
                                     const ScanRecord& record, ScanRecord* taken,
                                     StagedSongsSink* sink) const {
    // Files whose record still holds are taken up on this thread without any hand-over; only
    // the others go to the readers, so an unchanged library costs a stat per file.
    ScanPlan plan(files, recordsThatHold(files, stamps, record), record);
    std::vector<std::optional<FileStamp>>().swap(stamps);
    if (plan.usesRecord() && taken != nullptr) {
        taken->files = RecordedFiles(); // the plan holds what the scan needs of it
    }
    Tally tally(*this, record, plan.toRead.empty() ? nullptr : sink, plan.usesRecord(),
                files.size(), plan.toRead.size());

    ReadCache hereCache;
    size_t next = 0; // the first file in walk order not yet taken up
    auto takeUpHere = [&](size_t index) {
        const RecordedFile* recorded = plan.recordOf(index);
        if (recorded != nullptr && tally.takeUnchanged(files[index], *recorded)) {
            return;
        }
        std::unique_ptr<FileRead> read = readOrSkip(std::move(files[index]), hereCache);
        tally.takeUp(read.get(), false, plan.knows(index));
    };
    const size_t threadCount = std::min<size_t>(mReadThreads, plan.toRead.size());
    if (threadCount > 1) {
        // The i-th file to read is taken up once the files before it in walk order are.
        (void)orderedParallelMap(
            plan.toRead.size(),
            {threadCount, threadCount * kFilesAheadPerThread, kRunPerClaim, "scan:read"}, {},
            [&] {
                return [this, &files, &plan, cache = ReadCache()](size_t i) mutable {
                    return readOrSkip(std::move(files[plan.toRead[i]]), cache);
                };
            },
            [&](size_t i, std::unique_ptr<FileRead>& read) {
                for (const size_t index = plan.toRead[i]; next < index; ++next) {
                    takeUpHere(next);
                }
                // The read stays in place, to be freed on a reader thread: the scanning thread
                // never reuses a reader's memory for what it keeps.
                tally.takeUp(read.get(), true, plan.knows(next++));
            });
    }
    for (; next < files.size(); ++next) {
        takeUpHere(next);
    }
    std::vector<std::string>().swap(files);
    plan = ScanPlan();
    return tally.finish(taken);
}

} // namespace vorrata
