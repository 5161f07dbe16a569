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
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vorrata {

/**
 * AAC copies of lossless songs for phones that convert, cached as "K.m4a" in one folder (K the
 * song id). A copy is fresh while it is not older than its source; the bit rate is not part of
 * the name, so the first conversion's rate stays until the source changes. Conversions run on
 * a pool of max(1, cores/2) threads; one key converts once at a time, and requests for a key
 * that is converting wait for that conversion and share its result. Any thread.
 */
class AudioTranscoder {
public:
    /** The converted file, or why there is none. Called once, on a pool thread. */
    using Done =
        std::function<void(std::optional<std::filesystem::path> file, std::exception_ptr error)>;

    /**
     * Creates `cacheDir` (a failure shows later, as failed conversions) and removes the ".tmp"
     * files an earlier run left there. `threads` 0: default.
     */
    explicit AudioTranscoder(std::filesystem::path cacheDir, int threads = 0);
    /** Lets running conversions finish; queued ones fail with a shutdown error. */
    ~AudioTranscoder();
    AudioTranscoder(const AudioTranscoder&) = delete;
    AudioTranscoder& operator=(const AudioTranscoder&) = delete;

    /** Lossless for conversion: MIME "audio/flac" or "audio/x-flac" (any case), else a ".flac"
     * path. */
    [[nodiscard]] static bool needsConversion(const std::optional<std::string>& mimeType,
                                              std::string_view filePath);

    /**
     * Whether `key` may name a cache file: not empty, ".", "..", no "/" or NUL, and "K.m4a.tmp"
     * within 255 bytes. Other keys are never converted.
     */
    [[nodiscard]] static bool isUsableKey(std::string_view key) noexcept;

    /**
     * The fresh copy of `source` under `key`, converting at `bitrateKbps` when there is none.
     * `done` gets the file (complete, ready to send) or the error: TranscodeError,
     * FfmpegError, std::system_error (the move into place) or std::invalid_argument (a key
     * that cannot name a file). After a failure no temporary file is left, and an older copy
     * stays where it was.
     */
    void convert(std::string key, std::string source, int64_t bitrateKbps, Done done);
    /** convert, waiting for it. Throws its error. Not on a pool thread. */
    [[nodiscard]] std::filesystem::path
    convertAndWait(const std::string& key, const std::string& source, int64_t bitrateKbps);

    /** Whether "K.m4a" exists and is not older than `sourceTime`. */
    [[nodiscard]] bool isCached(std::string_view key, const timespec& sourceTime) const;
    /** "K.m4a" in the cache folder (whether or not it exists). */
    [[nodiscard]] std::filesystem::path cachedFile(std::string_view key) const;
    [[nodiscard]] const std::filesystem::path& cacheDir() const noexcept { return mCacheDir; }
    /** How many conversions have started the encoder so far. */
    [[nodiscard]] int64_t encoderRuns() const noexcept { return mEncoderRuns.load(); }

private:
    void run(const std::string& key, const std::string& source, int64_t bitrateKbps);
    void worker();

    std::filesystem::path mCacheDir;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mQueue;
    bool mQuit = false;
    // The waiters of every key being converted or queued.
    std::map<std::string, std::vector<Done>, std::less<>> mInFlight;
    std::vector<std::thread> mThreads;
    std::atomic<int64_t> mEncoderRuns{0};
};

} // namespace vorrata
