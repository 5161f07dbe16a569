// How a scan runs: the walk lists every audio file of the folders first. Reader threads then
// read tags and file stamps and work out titles and ids, at most a bounded number of files
// ahead of the scanning thread, which takes the results up strictly in walk order: it alone
// saves album art, so the first song of an album (in walk order) that carries art decides the
// album's cover, exactly as a one-file-at-a-time scan would. Albums and artists are collected
// from the ordered songs at the end.
#include "media/LibraryScanner.h"

#include "base/AtomicFile.h"
#include "base/FileTime.h"
#include "base/SecureRandom.h"
#include "database/ImageFormat.h"
#include "database/LibraryIds.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <stop_token>
#include <exception>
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
constexpr size_t kFilesAheadPerThread = 4;

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return lower;
}

bool isAdmitted(const char* name) {
    std::string_view view(name);
    if (view.starts_with(LibraryScanner::kTemporaryPrefix)) {
        return false;
    }
    return LibraryScanner::mimeTypeFor(std::filesystem::path(view)).has_value();
}

// Depth first, each folder's entries in the order the file system lists them, descending into
// a folder where it is met.
void walk(const std::string& folder, std::vector<std::filesystem::path>& files) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        std::string path = prefix + entry->d_name;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0) {
                continue;
            }
            type = S_ISDIR(info.st_mode)   ? DT_DIR
                   : S_ISREG(info.st_mode) ? DT_REG
                   : S_ISLNK(info.st_mode) ? DT_LNK
                                           : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            walk(path, files);
        } else if (type == DT_REG || type == DT_LNK) {
            if (!isAdmitted(entry->d_name)) {
                continue;
            }
            // A link counts when it leads to a regular file; links to folders are never
            // followed, so a link loop cannot trap the walk.
            struct stat info {};
            if (type == DT_LNK && (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))) {
                continue;
            }
            files.emplace_back(std::move(path));
        }
    }
    ::closedir(dir);
}

unsigned defaultReadThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDefaultThreads);
}

} // namespace

// Everything about one file that does not depend on the files before it.
struct LibraryScanner::FileRead {
    ScannedSong song; // all but albumArtPath
    std::optional<std::string> artwork;
    // The song came from the library's record, so the file's picture was not looked at.
    bool known = false;
};

LibraryScanner::LibraryScanner(const AudioMetadataReading& reader, std::filesystem::path artDir,
                               unsigned readThreads)
    : mReader(reader), mArtDir(std::move(artDir)),
      mReadThreads(readThreads == 0 ? defaultReadThreads() : readThreads) {}

std::vector<std::filesystem::path> LibraryScanner::audioFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    walk(folder.string(), files);
    return files;
}

std::optional<std::string_view> LibraryScanner::mimeTypeFor(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    if (extension.size() < 2) {
        return std::nullopt;
    }
    extension = lowerAscii(std::string_view(extension).substr(1));
    for (const MimeType& row : kMimeTypes) {
        if (row.extension == extension) {
            return row.mimeType;
        }
    }
    return std::nullopt;
}

LibraryScanner::FileRead LibraryScanner::readFile(const std::filesystem::path& file,
                                                  const KnownSongs& known) const {
    FileRead read;
    ScannedSong& song = read.song;
    auto record = known.empty() ? known.end() : known.find(file.string());
    if (record != known.end()) {
        std::optional<FileStamp> stamp = readFileStamp(file);
        if (stamp && stamp->modifiedMs == record->second.lastModified &&
            stamp->sizeBytes == record->second.fileSize) {
            // The file is as it was when its tags were stored: the record is what a read would
            // give. Only the ids are derived again, so a stale stored id is still put right.
            song = record->second;
            const std::string& artistKey = song.albumArtist ? *song.albumArtist : song.artistName;
            song.albumId = albumId(song.albumName, artistKey);
            song.artistId = artistId(artistKey);
            song.filePath = file.string();
            song.dateAdded = stamp->modifiedMs;
            song.mimeType.reset();
            if (auto mimeType = mimeTypeFor(file)) {
                song.mimeType = std::string(*mimeType);
            }
            song.id = randomUuid(UuidCase::Upper);
            read.known = true;
            return read;
        }
    }

    AudioFileMetadata tags = mReader.read(file);
    std::optional<FileStamp> stamp = readFileStamp(file);
    if (!stamp) {
        throw std::system_error(errno, std::generic_category(), file.string());
    }
    song.title = tags.title ? std::move(*tags.title) : file.stem().string();
    song.artistName = tags.artist ? std::move(*tags.artist) : std::string(kUnknownArtist);
    song.albumName = tags.album ? std::move(*tags.album) : std::string(kUnknownAlbum);
    const std::string& artistKey = tags.albumArtist ? *tags.albumArtist : song.artistName;
    song.albumId = albumId(song.albumName, artistKey);
    song.artistId = artistId(artistKey);
    song.albumArtist = std::move(tags.albumArtist);
    song.trackNumber = tags.trackNumber;
    song.discNumber = tags.discNumber;
    song.durationMs = tags.durationMs;
    song.filePath = file.string();
    song.dateAdded = stamp->modifiedMs;
    song.lastModified = stamp->modifiedMs;
    if (auto mimeType = mimeTypeFor(file)) {
        song.mimeType = std::string(*mimeType);
    }
    song.bitrate = tags.bitrate;
    song.genre = std::move(tags.genre);
    song.composer = std::move(tags.composer);
    song.year = tags.year;
    song.sampleRate = tags.sampleRate;
    song.fileSize = stamp->sizeBytes;
    song.lyrics = std::move(tags.lyrics);
    song.id = randomUuid(UuidCase::Upper);
    read.artwork = std::move(tags.artwork);
    return read;
}

ScannedSong LibraryScanner::finishSong(FileRead read) const {
    if (read.known) {
        std::optional<std::string> artPath = saveAlbumArt(std::nullopt, read.song.albumId);
        if (!artPath && read.song.albumArtPath) {
            // The album's art file is gone: only the file itself can bring it back.
            return finishSong(readFile(read.song.filePath, {}));
        }
        read.song.albumArtPath = std::move(artPath);
        return std::move(read.song);
    }
    read.song.albumArtPath = saveAlbumArt(read.artwork, read.song.albumId);
    return std::move(read.song);
}

ScannedSong LibraryScanner::scanFile(const std::filesystem::path& file) const {
    return finishSong(readFile(file, {}));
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
        return std::nullopt;
    }
    return target.string();
}

ScanResult LibraryScanner::collectAlbumsAndArtists(std::vector<ScannedSong> songs,
                                                   int64_t unreadableCount) {
    ScanResult result;
    std::unordered_map<std::string, size_t> albumIndex;
    std::unordered_map<std::string, size_t> artistIndex;
    std::vector<std::unordered_set<std::string>> artistAlbums;
    for (const ScannedSong& song : songs) {
        const std::string& albumArtistName = song.albumArtist ? *song.albumArtist : song.artistName;

        auto [album, newAlbum] = albumIndex.try_emplace(song.albumId, result.albums.size());
        if (newAlbum) {
            result.albums.push_back(
                {song.albumId, song.albumName, albumArtistName, song.albumArtPath, 0, song.year});
        }
        ScannedAlbum& albumEntry = result.albums[album->second];
        ++albumEntry.trackCount;
        if (!albumEntry.artPath && song.albumArtPath) {
            albumEntry.artPath = song.albumArtPath;
        }
        if (!albumEntry.year && song.year) {
            albumEntry.year = song.year;
        }

        auto [artist, newArtist] = artistIndex.try_emplace(song.artistId, result.artists.size());
        if (newArtist) {
            result.artists.push_back({song.artistId, albumArtistName, 0, 0});
            artistAlbums.emplace_back();
        }
        ++result.artists[artist->second].trackCount;
        artistAlbums[artist->second].insert(song.albumId);
    }
    for (size_t i = 0; i < result.artists.size(); ++i) {
        result.artists[i].albumCount = static_cast<int64_t>(artistAlbums[i].size());
    }
    result.songs = std::move(songs);
    result.unreadableCount = unreadableCount;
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
                                const KnownSongs& known) const {
    std::error_code ignored;
    std::filesystem::create_directories(mArtDir, ignored);

    std::vector<std::filesystem::path> files;
    for (const auto& folder : folders) {
        std::vector<std::filesystem::path> found = audioFiles(folder);
        files.insert(files.end(), std::make_move_iterator(found.begin()),
                     std::make_move_iterator(found.end()));
    }

    std::vector<ScannedSong> songs;
    songs.reserve(files.size());
    int64_t unreadable = 0;
    const size_t threadCount = std::min<size_t>(mReadThreads, files.size());

    if (threadCount <= 1) {
        for (const auto& file : files) {
            try {
                songs.push_back(finishSong(readFile(file, known)));
            } catch (const std::exception&) {
                ++unreadable;
            }
        }
        return applyAlbumArt(collectAlbumsAndArtists(std::move(songs), unreadable));
    }

    // Reader threads claim files in walk order; slot i holds file i's read until the scanning
    // thread takes it. A failed read leaves an empty slot marked done.
    struct Slot {
        std::optional<FileRead> read;
        bool done = false;
    };
    std::vector<Slot> slots(files.size());
    std::mutex mutex; // guards slots, next and taken
    std::condition_variable_any changed;
    size_t next = 0;
    size_t taken = 0;
    const size_t window = threadCount * kFilesAheadPerThread;

    // The readers stop when the scanning thread leaves early (only bad_alloc can make it).
    auto readLoop = [&](std::stop_token stop) {
        ::pthread_setname_np(::pthread_self(), "scan:read");
        for (;;) {
            size_t index = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, stop,
                             [&] { return next >= files.size() || next < taken + window; });
                if (stop.stop_requested() || next >= files.size()) {
                    return;
                }
                index = next++;
            }
            std::optional<FileRead> read;
            try {
                read = readFile(files[index], known);
            } catch (const std::exception&) {
            }
            {
                std::lock_guard lock(mutex);
                slots[index].read = std::move(read);
                slots[index].done = true;
            }
            changed.notify_all();
        }
    };

    {
        std::vector<std::jthread> readers;
        readers.reserve(threadCount);
        for (size_t i = 0; i < threadCount; ++i) {
            readers.emplace_back(readLoop);
        }
        for (size_t index = 0; index < files.size(); ++index) {
            std::optional<FileRead> read;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return slots[index].done; });
                read = std::move(slots[index].read);
                slots[index].read.reset();
                taken = index + 1;
            }
            changed.notify_all();
            try {
                if (!read) {
                    throw AudioMetadataError(files[index].string());
                }
                songs.push_back(finishSong(std::move(*read)));
            } catch (const std::exception&) {
                ++unreadable;
            }
        }
    }
    return applyAlbumArt(collectAlbumsAndArtists(std::move(songs), unreadable));
}

} // namespace vorrata
