#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorrata {

/**
 * One audio file as a folder scan found it, before it is stored. The id is new on every scan;
 * the database keeps a stored song's own id for a file it already knows.
 */
struct ScannedSong {
    std::string id; // upper-case UUID
    std::string title;
    std::string artistName;
    std::string albumName;
    std::string albumId;
    std::string artistId; // of the album artist, else the track artist
    std::optional<std::string> albumArtist;
    std::optional<int64_t> trackNumber;
    std::optional<int64_t> discNumber;
    int64_t durationMs = 0;
    std::string filePath; // absolute; the bytes the file system gave
    std::optional<std::string> albumArtPath;
    int64_t dateAdded = 0;    // the file's modification time, ms since 1970
    int64_t lastModified = 0; // the same value
    std::optional<std::string> mimeType;
    std::optional<int64_t> bitrate; // bits per second
    std::optional<std::string> genre;
    std::optional<std::string> composer;
    std::optional<int64_t> year;
    std::optional<int64_t> sampleRate;
    int64_t fileSize = 0;
    std::optional<std::string> lyrics;

    bool operator==(const ScannedSong&) const = default;
};

/** An album as the scan's songs form it; named after its first song. */
struct ScannedAlbum {
    std::string id;
    std::string name;
    std::string artistName;
    std::optional<std::string> artPath;
    int64_t trackCount = 0;
    std::optional<int64_t> year;

    bool operator==(const ScannedAlbum&) const = default;
};

/** A library artist (an album artist, else a track artist) as the scan's songs form it. */
struct ScannedArtist {
    std::string id;
    std::string name;
    int64_t albumCount = 0;
    int64_t trackCount = 0;

    bool operator==(const ScannedArtist&) const = default;
};

/**
 * A file the scan found exactly as the library's record has it (same size and time), so its
 * stored row already holds what its tags say; only its artist id is derived again.
 */
struct UnchangedFile {
    std::string filePath;
    std::string artistId;
    int64_t fileSize = 0;
    int64_t lastModified = 0;

    bool operator==(const UnchangedFile&) const = default;
};

/**
 * What one scan of the music folders found. Every song's album and artist id names an entry
 * of the lists, the counts are those of the songs and unchanged files together, and every song
 * carries its album's art path. Songs and unchanged files are each in walk order; albums and
 * artists in first-seen order over both.
 */
struct ScanResult {
    std::vector<ScannedSong> songs; // files read
    std::vector<UnchangedFile> unchanged;
    std::vector<ScannedAlbum> albums;
    std::vector<ScannedArtist> artists;
    int64_t unreadableCount = 0; // files found but not read; they are not in songs
    int64_t stagedCount = 0;     // files read and handed to a StagedSongsSink, not in songs
    /**
     * The folders that are away (a disk unplugged, a share not mounted; awayFolders): music
     * folders, listed on their own or inside another, that could not be opened or hold nothing
     * (but hidden entries), and folders where an earlier scan met a disk that holds none now.
     * The songs stored under such a folder stay as they are until it is back or no longer a
     * music folder, or are found under a folder new to the library (the disk back under
     * another path).
     */
    std::vector<std::string> emptyFolders;
    std::vector<std::string> folderLinks; // links to folders met and not followed, walk order
    /** The folders walked, as given. */
    std::vector<std::string> walkedFolders;
    /**
     * Where the walk met a disk of its own: the folders on another device than the folder that
     * holds them, in walk order. Such a folder that holds no disk at a later scan is away.
     */
    std::vector<std::string> mountPoints;

    /** The files the scan found and could use: read, staged or unchanged. */
    [[nodiscard]] int64_t usableCount() const {
        return static_cast<int64_t>(songs.size() + unchanged.size()) + stagedCount;
    }

    /** Whether the scan found no file it could use. */
    [[nodiscard]] bool empty() const { return usableCount() == 0; }
};

/**
 * Takes read songs off a scan while it still reads, so that they are stored as they come and
 * not held until its end. A scan hands over only files its record knows nothing of, each path
 * once at most in a batch but possibly again in a later one, in walk order, on one thread of its
 * own; songs handed over are counted in ScanResult::stagedCount and left out of its songs.
 */
class StagedSongsSink {
public:
    virtual ~StagedSongsSink() = default;

    /**
     * Keeps the batch (its songs may be moved from). Never throws: a failure is kept for the
     * one who applies the scan.
     */
    virtual void stage(std::vector<ScannedSong>& batch) noexcept = 0;

    /** The last batch was handed over. Never throws, as stage. */
    virtual void finish() noexcept = 0;
};

/** What places a recorded file in its album: many files share one. */
struct RecordedPlacement {
    std::string albumName;
    std::string artistKey; // the album artist, else the track artist
    std::optional<int64_t> year;
    std::optional<std::string> artPath;

    bool operator==(const RecordedPlacement&) const = default;
};

/** One file as the library last stored it from its tags. */
struct RecordedFile {
    int64_t fileSize = 0;
    int64_t lastModified = 0;
    uint32_t placement = 0; // index into ScanRecord::placements

    bool operator==(const RecordedFile&) const = default;
};

/**
 * Recorded files by path. A large library's record is read on every refresh and held while its
 * folders are walked: its paths lie packed in a few large blocks under one open-addressed index,
 * so that it costs a fraction of a map with a node and a string per file to build, hold and free.
 */
class RecordedFiles {
public:
    RecordedFiles() = default;
    RecordedFiles(RecordedFiles&&) noexcept = default;
    RecordedFiles& operator=(RecordedFiles&&) noexcept = default;
    RecordedFiles(const RecordedFiles& other);
    RecordedFiles& operator=(const RecordedFiles& other);

    [[nodiscard]] bool empty() const { return mEntries.empty(); }
    [[nodiscard]] size_t size() const { return mEntries.size(); }

    /** The file at `path`; null when none is recorded there. */
    [[nodiscard]] const RecordedFile* find(std::string_view path) const;
    [[nodiscard]] bool contains(std::string_view path) const { return find(path) != nullptr; }
    /** The file at `path`; throws std::out_of_range when none is recorded there. */
    [[nodiscard]] const RecordedFile& at(std::string_view path) const;
    /** The file at `path`, recorded as a default one first when absent. The reference holds
     * until the next file is added. */
    RecordedFile& operator[](std::string_view path);
    /** Records `file` at `path`, in place of what was recorded there. */
    void insert_or_assign(std::string_view path, const RecordedFile& file) { (*this)[path] = file; }

private:
    struct Entry {
        const char* path;
        uint32_t pathSize;
        RecordedFile file;
    };
    [[nodiscard]] size_t slotOf(std::string_view path) const;
    const char* keep(std::string_view path);

    std::vector<std::unique_ptr<char[]>> mBlocks;
    size_t mBlockLeft = 0;
    char* mBlockEnd = nullptr;
    std::vector<Entry> mEntries;
    std::vector<uint32_t> mSlots; // 0 for none, else an index into mEntries plus one
};

/**
 * The library's record of the files whose rows hold what their tags said when last scanned:
 * just enough to tell an unchanged file and to place it in its album, so that a large library
 * costs little to hold.
 */
struct ScanRecord {
    RecordedFiles files; // by path
    std::vector<RecordedPlacement> placements;
    /** Where earlier scans met a disk of its own (ScanResult::mountPoints) that is still waited for. */
    std::vector<std::string> mountPoints;
};

} // namespace vorrata
