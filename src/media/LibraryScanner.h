#pragma once

#include "base/FileTime.h"
#include "library/ScanResult.h"
#include "media/AudioFileMetadata.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorrata {

class LibraryDatabase;
struct CoverWrite;
struct WalkedFiles;

/**
 * Turns the music folders into a ScanResult: one song per readable audio file, the albums and
 * artists they form, and the count of files it could not read. Embedded cover art is stored
 * once per album as <albumId>.<jpg|png|webp> in the art folder. Touches no database.
 *
 * Tags are read as parallel work, but every result is taken up in walk order, so which
 * song of an album writes its art, and the order of the lists, are those of a one-at-a-time
 * scan. The scanner holds no mutable state; one object may run several scans at once, on
 * any threads other than one that must stay responsive.
 */
class LibraryScanner {
public:
    /** Art file extensions, probed in this order. */
    static constexpr std::string_view kArtExtensions[] = {"jpg", "png", "webp"};

    /**
     * `reader` must outlive the scanner. `readThreads` tag reads run at once (at least one);
     * 0 picks one per processor, at most eight. Never throws but bad_alloc.
     */
    LibraryScanner(const AudioMetadataReading& reader, std::filesystem::path artDir,
                   unsigned readThreads = 0);

    /**
     * Scans the folders in the given order. A folder given twice, or one inside another, yields
     * its files twice. Creates the art folder first (a failure only means no art is saved).
     * A file whose size and modification time equal those of its entry in `record` is not read
     * again: it is listed as unchanged (its ids re-derived from its recorded names), unless its
     * album's recorded art file is gone, when only the file can bring it back. Never throws but
     * bad_alloc: a file that cannot be read is counted in unreadableCount.
     *
     * With a `sink`, the songs of files that `record` does not list go to it while the scan
     * still reads, instead of into the result's songs; it has stored them all when scan
     * returns. Such a song's art path is the one its album had when the song was taken up
     * (none, where a later song of the album brought the first picture); the album's is right.
     */
    [[nodiscard]] ScanResult scan(const std::vector<std::filesystem::path>& folders,
                                  const ScanRecord& record = {},
                                  StagedSongsSink* sink = nullptr) const;

    /**
     * As above, but `record` is emptied as soon as the scan no longer needs it, so a large
     * library's record is not held beside the result.
     */
    [[nodiscard]] ScanResult scan(const std::vector<std::filesystem::path>& folders,
                                  ScanRecord&& record, StagedSongsSink* sink = nullptr) const;

    /**
     * The library refresh: scans the folders against the library's record and stores what the
     * scan found (ScanStore::applyScan), the songs of new files while the others are
     * still read. `inside` are music folders of their own that lie inside `folders` (walked
     * with them, MusicFolders::insideOthers): each is away, as a folder of `folders` is, when it
     * is not there or holds nothing. Returns the scan's result. Throws SqliteError (or
     * std::system_error) when storing fails; the library then holds nothing of this scan.
     */
    ScanResult scanInto(LibraryDatabase& library, const std::vector<std::filesystem::path>& folders,
                        const std::vector<std::string>& inside = {}) const;

    /**
     * The audio files under `folder`, recursively, in the order the walk meets them (unsorted):
     * regular files, or links to them, whose lower-cased extension is admitted, minus tag-write
     * temporaries; those of exactly our naming whose writer is gone are deleted on the way
     * (removeAbandonedTagWriteTemporaries). Hidden files and folders (a name that begins with a
     * dot) are left out, and the closed folders (MusicFolders::closedFolders: the Trash, the
     * caches, our data folder) are never entered, nor is a `folder` inside one. A folder met
     * again under another path (the same device and inode: a second mount) is left out with
     * what it holds, and so is a link to a file listed itself or reached by an earlier link.
     * Links to folders are not followed; an entry that cannot be read is skipped; a folder that
     * cannot be opened gives nothing. Never throws but bad_alloc. Any thread.
     */
    [[nodiscard]] static std::vector<std::filesystem::path>
    audioFiles(const std::filesystem::path& folder);

    /** The MIME type of an admitted file name, by its lower-cased extension; else absent. */
    [[nodiscard]] static std::optional<std::string_view>
    mimeTypeFor(const std::filesystem::path& file);

    /**
     * One file to its song, art saved: the tag read (its text fields clipped,
     * MetadataLookup::clipTextFields), the file's size and time, then finishSong. Throws
     * AudioMetadataError (or std::system_error when the file cannot be examined). Any thread, but
     * art saving assumes the files of one album come one at a time.
     */
    [[nodiscard]] ScannedSong scanFile(const std::filesystem::path& file) const;

    /**
     * The path of the album's art file: an existing <albumId>.<ext> wins (never rewritten);
     * otherwise non-empty `artwork` is written atomically under the extension its first bytes
     * say. Absent when there is none or the write fails. Never throws but bad_alloc.
     */
    [[nodiscard]] std::optional<std::string> saveAlbumArt(const std::optional<std::string>& artwork,
                                                          const std::string& albumId) const;

    /** Albums and artists of the songs, in first-seen order, with their counts. */
    [[nodiscard]] static ScanResult collectAlbumsAndArtists(std::vector<ScannedSong> songs,
                                                            int64_t unreadableCount);

    /** Gives every song its album's art path. Never throws but bad_alloc. */
    [[nodiscard]] static ScanResult applyAlbumArt(ScanResult result);

private:
    struct FileRead;
    class ReadCache;
    class Tally;
    /** Album id to the art file found or written earlier in one scan, or to none found. */
    using ArtCache = std::unordered_map<std::string, std::optional<std::string>>;
    /**
     * The walk of the folders (walkMusicFolders), with each file's stamp when `withStamps`.
     * Creates the art folder first. `meanwhile`, when given, runs beside the walk.
     */
    [[nodiscard]] WalkedFiles walkFolders(const std::vector<std::filesystem::path>& folders,
                                          bool withStamps,
                                          const std::function<void()>& meanwhile = {}) const;
    /**
     * Scans what the walk of `folders` found against `record`, and tells of the folders
     * themselves: those away (`inside` being music folders of their own within them), the
     * folders walked, their mount points and the links not followed. The walk's stamps are
     * used where it took them, else read here. With `taken`, the record is emptied once the
     * scan no longer needs it.
     */
    [[nodiscard]] ScanResult scanFiles(WalkedFiles walked,
                                       const std::vector<std::filesystem::path>& folders,
                                       const std::vector<std::string>& inside,
                                       const ScanRecord& record, ScanRecord* taken,
                                       StagedSongsSink* sink) const;
    /** What saveAlbumArt finds without artwork, probed in `artFolder`, the art folder open. */
    [[nodiscard]] std::optional<std::string> artOnFile(int artFolder,
                                                       const std::string& albumId) const;
    [[nodiscard]] FileRead readFile(std::string file, ReadCache& cache) const;
    /** readFile, or null (logged) when the file cannot be read. */
    [[nodiscard]] std::unique_ptr<FileRead> readOrSkip(std::string file, ReadCache& cache) const;
    /**
     * The song with its album's art path, art saved as saveAlbumArt does; with `deferred`, a
     * cover to write is added there, its path given at once, and `artwork` taken.
     */
    [[nodiscard]] ScannedSong finishSong(ScannedSong song, std::optional<std::string>& artwork,
                                         ArtCache& art,
                                         std::vector<CoverWrite>* deferred = nullptr) const;
    /** The album's art file already there, of any extension. */
    [[nodiscard]] std::optional<std::string> existingArt(const std::string& albumId) const;

    const AudioMetadataReading& mReader;
    std::filesystem::path mArtDir;
    unsigned mReadThreads;
};

} // namespace vorrata
