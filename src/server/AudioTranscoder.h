#pragma once

#include "lib/ffmpeg/AacTranscode.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vorrata {

/** No room for a converted copy: the disk stayed full after the cache gave up what it could. */
class ConversionNoRoom : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/**
 * AAC copies of lossless songs for phones that convert, cached in one folder as
 * "K.<rate>kbps.m4a" (K the song id): one copy per song and bit rate, served while it is not
 * older than its source. The folder is held to a byte budget: once a new copy passes it, the
 * oldest copies go first (never one that is being converted or handed out). When the disk
 * itself is full a conversion gives up the oldest copies and tries again, but only when giving
 * them up makes room for the copy it makes (about its rate times its length); otherwise, or
 * with nothing left to give up, it fails with ConversionNoRoom and every copy stays. Conversions run on a pool of max(1, cores/2)
 * threads; one key converts once at a time, and requests for a key at the rate it is
 * converting at wait for that conversion and share its result, while requests at another rate
 * convert after it. Any thread.
 */
class AudioTranscoder {
public:
    /** The converted file, or why there is none. Called once, on a pool thread. */
    using Done =
        std::function<void(std::optional<std::filesystem::path> file, std::exception_ptr error)>;

    /** The folder's budget unless one is given: a few thousand songs at the usual rates. */
    static constexpr uint64_t kDefaultMaxBytes = uint64_t{8} << 30;

    /**
     * Creates `cacheDir` (a failure shows later, as failed conversions), removes the ".tmp"
     * files an earlier run left there, takes over the copies of the one-copy-per-song layout
     * whose rate was recorded (the rest go), and holds what is there to `maxBytes`.
     * `threads` 0: default.
     */
    explicit AudioTranscoder(std::filesystem::path cacheDir, int threads = 0,
                             uint64_t maxBytes = kDefaultMaxBytes);
    /** Lets running conversions finish; queued ones fail with a shutdown error. */
    ~AudioTranscoder();
    AudioTranscoder(const AudioTranscoder&) = delete;
    AudioTranscoder& operator=(const AudioTranscoder&) = delete;

    /** Lossless for conversion: MIME "audio/flac" or "audio/x-flac" (any case), else a ".flac"
     * path. */
    [[nodiscard]] static bool needsConversion(const std::optional<std::string>& mimeType,
                                              std::string_view filePath);

    /**
     * Lossless for conversion: what needsConversion accepts, and an MP4 file (MIME "audio/mp4"
     * or "audio/x-m4a", any case, else an ".m4a" or ".mp4" path) whose sound track is Apple
     * Lossless. That track is read from the file once, and known while the file keeps its
     * size and time. Any thread.
     */
    [[nodiscard]] bool isLossless(const std::optional<std::string>& mimeType,
                                  const std::string& filePath) const;

    /**
     * Whether `key` may name a cache file: not empty, ".", "..", no "/" or NUL, and its
     * temporary file's name at any rate within 255 bytes. Other keys are never converted.
     */
    [[nodiscard]] static bool isUsableKey(std::string_view key) noexcept;

    /**
     * The fresh copy of `source` under `key`, converting at `bitrateKbps` when there is none.
     * `done` gets the file (complete, ready to send) or the error: TranscodeError,
     * FfmpegError, ConversionNoRoom, std::system_error (the move into place) or
     * std::invalid_argument (a key that cannot name a file). After a failure no temporary file
     * is left, and an older copy stays where it was. The file stays while `done` runs.
     */
    void convert(std::string key, std::string source, int64_t bitrateKbps, Done done);
    /** convert, waiting for it. Throws its error. Not on a pool thread. */
    [[nodiscard]] std::filesystem::path
    convertAndWait(const std::string& key, const std::string& source, int64_t bitrateKbps);

    /** Whether the copy of `key` at `bitrateKbps` exists and is not older than `sourceTime`. */
    [[nodiscard]] bool isCached(std::string_view key, int64_t bitrateKbps,
                                const timespec& sourceTime) const;
    /** The name of the copy of `key` at `bitrateKbps`: "K.<rate>kbps.m4a". */
    [[nodiscard]] static std::string cacheFileName(std::string_view key, int64_t bitrateKbps);
    /** That copy in the cache folder (whether or not it exists). */
    [[nodiscard]] std::filesystem::path cachedFile(std::string_view key, int64_t bitrateKbps) const;
    [[nodiscard]] const std::filesystem::path& cacheDir() const noexcept { return mCacheDir; }
    /** How many conversions have started the encoder so far, tries after a full disk included. */
    [[nodiscard]] int64_t encoderRuns() const noexcept { return mEncoderRuns.load(); }
    /** The bytes of the copies the cache holds now. */
    [[nodiscard]] uint64_t cachedBytes() const;

private:
    struct Waiter {
        std::string source;
        int64_t bitrateKbps = 0;
        Done done;
    };

    /** A copy the budget counts. */
    struct Entry {
        std::string key;
        uint64_t bytes = 0;
        timespec made{};
        /** Breaks ties of `made`: later placed, younger. */
        uint64_t order = 0;
    };

    /** What the sound track of one MP4 file was found to be, and the file then. */
    struct TrackProbe {
        off_t size = 0;
        timespec modified{};
        bool lossless = false;
    };

    void run(const std::string& key, const std::string& source, int64_t bitrateKbps);
    /** Converts into `temporary`, giving up old copies and trying again while the disk is full. */
    void convertMakingRoom(const std::string& key, const std::string& source, int64_t bitrateKbps,
                           const std::filesystem::path& temporary);
    /** What the file system holding the cache has free for us; 0 when it cannot tell. */
    [[nodiscard]] uint64_t freeBytes() const;
    /** The bytes of the copies of keys nobody holds. Under mMutex. */
    [[nodiscard]] uint64_t releasableBytes() const;
    /** About what a copy of `source` at `bitrateKbps` takes: its rate times its length. */
    [[nodiscard]] static uint64_t expectedCopyBytes(const std::string& source,
                                                    int64_t bitrateKbps);
    /** The copy from `temporary` moved into place, counted, and the budget kept. */
    void place(const std::string& key, const std::filesystem::path& temporary, int64_t bitrateKbps);
    /** Takes over the folder an earlier run left and counts its copies. Constructor only. */
    void adoptFolder();
    /**
     * Removes the oldest copies of keys nobody holds until `enough` says so; how many bytes
     * went. Under mMutex.
     */
    uint64_t dropOldest(const std::function<bool(uint64_t dropped)>& enough);
    void worker();

    std::filesystem::path mCacheDir;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mQueue;
    bool mQuit = false;
    // The waiters of every key being converted or queued, at any rate.
    std::map<std::string, std::vector<Waiter>, std::less<>> mInFlight;
    // Keys whose copies must stay: being converted, or being handed to their waiters.
    std::map<std::string, int, std::less<>> mHeld;
    // The copies by file name, and what they add up to.
    std::map<std::string, Entry, std::less<>> mEntries;
    uint64_t mBytes = 0;
    uint64_t mMaxBytes;
    uint64_t mPlaced = 0;
    // The MP4 files whose sound track has been read, by path.
    mutable std::mutex mProbesMutex;
    mutable std::unordered_map<std::string, TrackProbe> mProbes;
    std::vector<std::thread> mThreads;
    std::atomic<int64_t> mEncoderRuns{0};
};

} // namespace vorrata
