// How a scan runs, as one pipeline: the walk lists every audio file of the folders first; each
// file's stamp is checked against the record, and a file that is as recorded is listed as
// unchanged, with no song built for it. The tags of the others are read, and titles and ids
// worked out, as parallel work at most a bounded number of files ahead of the ordered stage,
// which takes every file up strictly in walk order: it alone decides album art, so the first
// song of an album (in walk order) that carries art decides the album's cover, exactly as a
// one-file-at-a-time scan would; the covers it decides on are written in parallel after it, each
// before the songs that carry it are stored. Albums and artists are collected as files are
// taken up, from every file that counts, read or unchanged, in walk order. Given a sink, the
// songs of files the record does not know go to it in batches, and the last stage stores each
// batch while the reads go on. Every parallel stage runs on the scan's own task arena.
#include "media/LibraryScanner.h"

#include "base/AtomicFile.h"
#include "base/FileTime.h"
#include "base/Log.h"
#include "database/ImageFormat.h"
#include "database/LibraryDatabase.h"
#include "database/LibraryIds.h"
#include "database/ScanStore.h"
#include "database/StagedSongs.h"
#include "media/MetadataLookup.h"
#include "media/OrderedStore.h"
#include "media/ScanCollect.h"
#include "media/ScanCovers.h"
#include "media/ScanPlan.h"
#include "media/ScanThreads.h"
#include "media/ScanWalk.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace vorrata {
namespace {

constexpr std::string_view kUnknownArtist = "Unknown Artist";
constexpr std::string_view kUnknownAlbum = "Unknown Album";
constexpr unsigned kMaxDefaultThreads = 8;
// Reads waiting for the ordered stage hold their cover bytes; this bounds that memory.
constexpr size_t kFilesAheadPerThread = 8;
// Files read as one piece of the pipeline's work.
constexpr size_t kRunPerClaim = 4;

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

// What the scan's rules make of the files, taken up one at a time in walk order: the songs read,
// the files unchanged since the record, the files that could not be read, the songs for the
// sink, and the albums and artists they all form. Only the ordered stage of the scan touches
// it; it alone saves album art, so the first song of an album that carries art decides the
// cover.
class LibraryScanner::Tally {
public:
    /** `probesArt`: unchanged files are expected, whose albums' art files are probed. */
    Tally(const LibraryScanner& scanner, const ScanRecord& record, bool staging, bool probesArt,
          size_t files, size_t toRead)
        : mScanner(scanner), mRecord(record), mStaging(staging),
          mPlacementIds(record.placements.size()),
          mArtFolder(probesArt ? ::open(scanner.mArtDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                               : -1) {
        // A file the record knows nothing of is most likely new: its song goes to the sink in
        // batches, stored while the rest is read. The others stay here, to be matched with
        // their rows.
        if (staging) {
            mBatch.reserve(kBatch);
        } else {
            mResult.songs.reserve(toRead);
        }
        mResult.unchanged.reserve(files - toRead);
    }

    /**
     * A file read, or null when it could not be. `read` stays where it is: one a reader made
     * (`madeByReader`) is copied, to be freed with its piece of work later. `known`: the record
     * lists the file.
     */
    void takeUp(FileRead* read, bool madeByReader, bool known) {
        mLastPlacement.reset();
        if (read == nullptr) {
            ++mUnreadable;
            return;
        }
        try {
            if (mStaging && !known) {
                // Stored and freed within moments, wherever its memory lies.
                ScannedSong song =
                    mScanner.finishSong(std::move(read->song), read->artwork, mArt, &mCovers);
                mCollected.add(songPlacing(song));
                mBatch.push_back(std::move(song));
                ++mStagedCount;
                return;
            }
            ScannedSong song = madeByReader ? copiedHere(read->song) : std::move(read->song);
            mResult.songs.push_back(
                mScanner.finishSong(std::move(song), read->artwork, mArt, &mCovers));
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

    /** The songs for the sink taken up since the last batch: all of them with `whole`, else
     * none until a batch is full. */
    std::vector<ScannedSong> batch(bool whole = false) {
        if (mBatch.empty() || (!whole && mBatch.size() < kBatch)) {
            return {};
        }
        std::vector<ScannedSong> full = std::move(mBatch);
        mBatch = {};
        mBatch.reserve(kBatch);
        return full;
    }

    /** The covers decided on since the last call, to be written before their songs are stored. */
    std::vector<CoverWrite> covers() {
        mCoversDecided += mCovers.size();
        return std::exchange(mCovers, {});
    }

    [[nodiscard]] size_t coversDecided() const { return mCoversDecided; }

    /** The result, once every batch has gone to the sink and every cover is written (the
     * `lost` ones not). `taken` is emptied. */
    ScanResult finish(ScanRecord* taken, const LostCovers& lost) {
        if (mStaging) {
            mResult.stagedCount = mStagedCount;
        }
        mResult.unreadableCount = mUnreadable;
        mCollected.moveInto(mResult);
        if (taken != nullptr) {
            *taken = ScanRecord();
        }
        lost.strip(mResult);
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

    static constexpr size_t kBatch = 256;

    const LibraryScanner& mScanner;
    const ScanRecord& mRecord;
    const bool mStaging;
    ScanResult mResult;
    std::vector<ScannedSong> mBatch;
    int64_t mStagedCount = 0;
    // Albums and artists are named and ordered as if every file had been read.
    AlbumsAndArtists mCollected;
    int64_t mUnreadable = 0;
    ArtCache mArt;
    std::vector<CoverWrite> mCovers;
    size_t mCoversDecided = 0;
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
      mReadThreads(readThreads == 0 ? machineProcessors(kMaxDefaultThreads) : readThreads) {}

std::vector<std::filesystem::path> LibraryScanner::audioFiles(const std::filesystem::path& folder) {
    ScanThreads threads(std::min(usableProcessors(), kMaxDefaultThreads));
    std::vector<std::string> found =
        threads.run([&] { return walkMusicFolders({folder.string()}, false).paths; });
    std::vector<std::filesystem::path> files;
    files.reserve(found.size());
    for (std::string& file : found) {
        files.emplace_back(std::move(file));
    }
    return files;
}

std::optional<std::string_view> LibraryScanner::mimeTypeFor(const std::filesystem::path& file) {
    return audioMimeTypeOfName(file.filename().native());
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

ScannedSong LibraryScanner::finishSong(ScannedSong song, std::optional<std::string>& artwork,
                                       ArtCache& art, std::vector<CoverWrite>* deferred) const {
    // Art files are never rewritten and only this scan adds them, so what an earlier song of the
    // album found holds, unless this song brings a picture to an album that had none.
    auto album = art.find(song.albumId);
    const bool bringsArt = artwork && !artwork->empty();
    std::optional<std::string> artPath;
    if (album != art.end() && (album->second || !bringsArt)) {
        artPath = album->second;
    } else if (auto existing = existingArt(song.albumId)) {
        artPath = std::move(existing);
    } else if (bringsArt && deferred != nullptr) {
        // Written before the song is stored, while the files after it are taken up.
        artPath =
            (mArtDir / (song.albumId + "." + std::string(imageFileExtension(*artwork)))).string();
        deferred->push_back({song.albumId, *artPath, std::move(*artwork)});
        artwork.reset();
    } else if (bringsArt) {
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

std::optional<std::string> LibraryScanner::existingArt(const std::string& albumId) const {
    for (std::string_view extension : kArtExtensions) {
        std::filesystem::path existing = mArtDir / (albumId + "." + std::string(extension));
        if (::access(existing.c_str(), F_OK) == 0) {
            return existing.string();
        }
    }
    return std::nullopt;
}

std::optional<std::string> LibraryScanner::saveAlbumArt(const std::optional<std::string>& artwork,
                                                        const std::string& albumId) const {
    if (auto existing = existingArt(albumId)) {
        return existing;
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

namespace {

std::vector<std::string> spelledAsGiven(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::string> roots;
    roots.reserve(folders.size());
    for (const auto& folder : folders) {
        roots.push_back(folder.string());
    }
    return roots;
}

// What the walk tells of the folders themselves, beside the files it found. Taken before the
// scan gives up the record, whose mount points it reads.
struct WalkedFolders {
    std::vector<std::string> away;
    std::vector<std::string> roots;
    std::vector<std::string> mountPoints;
    std::vector<std::string> links;

    WalkedFolders(WalkedFiles& walked, std::vector<std::string> given,
                  const std::vector<std::string>& inside, const ScanRecord& record)
        : away(awayFolders(walked, given, inside, record.mountPoints)), roots(std::move(given)),
          mountPoints(std::move(walked.mountPoints)), links(std::move(walked.folderLinks)) {}

    void moveInto(ScanResult& result) {
        result.emptyFolders = std::move(away);
        result.walkedFolders = std::move(roots);
        result.mountPoints = std::move(mountPoints);
        result.folderLinks = std::move(links);
    }
};

} // namespace

ScanResult LibraryScanner::scan(const std::vector<std::filesystem::path>& folders,
                                const ScanRecord& record, StagedSongsSink* sink) const {
    return scanFiles(walkFolders(folders, !record.files.empty()), folders, {}, record, nullptr,
                     sink);
}

ScanResult LibraryScanner::scan(const std::vector<std::filesystem::path>& folders,
                                ScanRecord&& record, StagedSongsSink* sink) const {
    return scanFiles(walkFolders(folders, !record.files.empty()), folders, {}, record, &record,
                     sink);
}

ScanResult LibraryScanner::scanInto(LibraryDatabase& library,
                                    const std::vector<std::filesystem::path>& folders,
                                    const std::vector<std::string>& inside) const {
    ScanStore scans(library);
    StagedSongs staged(library);
    // The library's record is read beside the walk of the folders. Each file's
    // stamp is taken on the way, before it is known whether the record is empty: beside a first
    // scan's reads that costs little.
    ScanRecord record;
    WalkedFiles walked = walkFolders(folders, true, [&] { record = scans.scanRecord(); });
    ScanResult result = scanFiles(std::move(walked), folders, inside, record, &record, &staged);
    scans.applyScan(result, staged);
    return result;
}

WalkedFiles LibraryScanner::walkFolders(const std::vector<std::filesystem::path>& folders,
                                        bool withStamps,
                                        const std::function<void()>& meanwhile) const {
    std::error_code ignored;
    std::filesystem::create_directories(mArtDir, ignored);

    const std::vector<std::string> roots = spelledAsGiven(folders);
    WalkedFiles walked;
    ScanThreads(std::min(usableProcessors(), mReadThreads))
        .runBeside([&] { walked = walkMusicFolders(roots, withStamps); }, meanwhile);
    // What the listing held is freed by now; left in the workers' heaps, it would stay resident
    // beside everything the rest of the scan holds.
    ::malloc_trim(0);
    return walked;
}

ScanResult LibraryScanner::scanFiles(WalkedFiles walked,
                                     const std::vector<std::filesystem::path>& folders,
                                     const std::vector<std::string>& inside,
                                     const ScanRecord& record, ScanRecord* taken,
                                     StagedSongsSink* sink) const {
    WalkedFolders walkedFolders(walked, spelledAsGiven(folders), inside, record);
    std::vector<std::string> files = std::move(walked.paths);
    std::vector<std::optional<FileStamp>> stamps = std::move(walked.stamps);
    if (record.files.empty()) {
        // Nothing recorded to compare them with.
        std::vector<std::optional<FileStamp>>().swap(stamps);
    }
    ScanThreads threads(mReadThreads);
    // Files whose record still holds are taken up in the ordered stage without being handed
    // to a reader, so an unchanged library costs a stat per file.
    ScanPlan plan = threads.run([&] { return ScanPlan(files, stamps, record); });
    std::vector<std::optional<FileStamp>>().swap(stamps);
    if (plan.usesRecord() && taken != nullptr) {
        taken->files = RecordedFiles(); // the plan holds what the scan needs of it
    }
    StagedSongsSink* const staging = plan.toRead.empty() ? nullptr : sink;
    Tally tally(*this, record, staging != nullptr, plan.usesRecord(), files.size(),
                plan.toRead.size());
    auto store = [staging](std::vector<ScannedSong> batch) noexcept {
        if (staging != nullptr && !batch.empty()) {
            staging->stage(batch);
        }
    };

    ReadCache orderedCache; // the ordered stage's, for the rare file it reads itself
    size_t next = 0;        // the first file in walk order not yet taken up
    auto takeUpHere = [&](size_t index) {
        const RecordedFile* recorded = plan.recordOf(index);
        if (recorded != nullptr && tally.takeUnchanged(files[index], *recorded)) {
            return;
        }
        std::unique_ptr<FileRead> read = readOrSkip(std::move(files[index]), orderedCache);
        tally.takeUp(read.get(), false, plan.knows(index));
    };

    // Walk order → reads in parallel → taken up in order → covers written in parallel → stored.
    // A piece of work is a run of files to read; the files before each in walk order are taken
    // up first.
    struct Made {
        std::array<std::unique_ptr<FileRead>, kRunPerClaim> reads;
        std::vector<ScannedSong> batch;
        std::vector<CoverWrite> covers;
        std::vector<std::string> lostCovers;
    };
    using Run = ScanRun<Made>;
    LostCovers lost; // the last stage's, then the scanning thread's
    // Stored in the last stage itself, a batch's inserts would hold every run behind it, and
    // the readers with them.
    OrderedStore storing(store);
    threads.runInOrder<Made, ReadCache>(
        plan.toRead.size(), kRunPerClaim, mReadThreads * kFilesAheadPerThread / kRunPerClaim + 2,
        [&](Run& run, ReadCache& cache) {
            for (size_t k = 0; k < run.count; ++k) {
                run.made.reads[k] = readOrSkip(std::move(files[plan.toRead[run.first + k]]), cache);
            }
        },
        [&](Run& run) {
            for (size_t k = 0; k < run.count; ++k) {
                for (const size_t index = plan.toRead[run.first + k]; next < index; ++next) {
                    takeUpHere(next);
                }
                // The read itself goes with the run, freed where the run ends.
                tally.takeUp(run.made.reads[k].get(), true, plan.knows(next++));
            }
            run.made.batch = tally.batch();
            run.made.covers = tally.covers();
        },
        [&](Run& run) { run.made.lostCovers = writeCovers(run.made.covers); },
        [&](Run& run) {
            // Songs after this run's were given only covers decided by now.
            lost.add(run.made.lostCovers);
            lost.strip(run.made.batch);
            if (!run.made.batch.empty()) {
                storing.put(std::exchange(run.made.batch, {}));
            }
            for (auto& read : run.made.reads) {
                read.reset();
            }
        });
    threads.run([&] { storing.wait(); });
    for (; next < files.size(); ++next) {
        takeUpHere(next);
    }
    std::vector<std::string>().swap(files);
    plan = ScanPlan();
    std::vector<CoverWrite> covers = tally.covers();
    std::vector<std::string> lostCovers = writeCovers(covers);
    lost.add(lostCovers);
    if (tally.coversDecided() > 0) {
        syncArtFolder(mArtDir.string());
    }
    if (staging != nullptr) {
        std::vector<ScannedSong> last = tally.batch(true);
        lost.strip(last);
        store(std::move(last));
        staging->finish();
    }
    ScanResult result = tally.finish(taken, lost);
    walkedFolders.moveInto(result);
    return result;
}

} // namespace vorrata
