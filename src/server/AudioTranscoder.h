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
 * song id), one copy per song. Beside it an empty "K.<rate>kbps" says the bit rate the copy was
 * made at; a copy is served only for that rate, and only while it is not older than its source.
 * A copy without such a mark (made before rates were recorded, or cut off between its move and
 * its mark) is made again. Conversions run on a pool of max(1, cores/2) threads; one key
 * converts once at a time, and requests for a key at the rate it is converting at wait for that
 * conversion and share its result, while requests at another rate convert after it. Any thread.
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

    /** Whether "K.m4a" exists, was made at `bitrateKbps` and is not older than `sourceTime`. */
    [[nodiscard]] bool isCached(std::string_view key, int64_t bitrateKbps,
                                const timespec& sourceTime) const;
    /** The name of the mark that says "K.m4a" was made at `bitrateKbps`: "K.<rate>kbps". */
    [[nodiscard]] static std::string rateMarkName(std::string_view key, int64_t bitrateKbps);
    /** "K.m4a" in the cache folder (whether or not it exists). */
    [[nodiscard]] std::filesystem::path cachedFile(std::string_view key) const;
    [[nodiscard]] const std::filesystem::path& cacheDir() const noexcept { return mCacheDir; }
    /** How many conversions have started the encoder so far. */
    [[nodiscard]] int64_t encoderRuns() const noexcept { return mEncoderRuns.load(); }

private:
    struct Waiter {
        std::string source;
        int64_t bitrateKbps = 0;
        Done done;
    };

    void run(const std::string& key, const std::string& source, int64_t bitrateKbps);
    /** "K.m4a" from `temporary`, marked as made at `bitrateKbps` once it is in place. */
    void place(const std::string& key, const std::filesystem::path& temporary, int64_t bitrateKbps);
    void worker();

    std::filesystem::path mCacheDir;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mQueue;
    bool mQuit = false;
    // The waiters of every key being converted or queued, at any rate.
    std::map<std::string, std::vector<Waiter>, std::less<>> mInFlight;
    std::vector<std::thread> mThreads;
    std::atomic<int64_t> mEncoderRuns{0};
};

} // namespace vorrata
