#include "server/AudioTranscoder.h"

#include "server/ArtResolver.h"

#include <cerrno>
#include <cstdio>
#include <future>
#include <pthread.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vorrata {
namespace {

// Called for every song of a manifest, so it compares in place instead of lowering a copy.
bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

bool notOlder(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

int defaultThreads() {
    unsigned cores = std::thread::hardware_concurrency();
    return std::max(1, static_cast<int>(cores / 2));
}

} // namespace

AudioTranscoder::AudioTranscoder(std::filesystem::path cacheDir, int threads)
    : mCacheDir(std::move(cacheDir)) {
    std::error_code ignored;
    std::filesystem::create_directories(mCacheDir, ignored);
    // A conversion cut off by a crash or a kill leaves its temporary file; nothing converts
    // yet, so every one left is stale.
    for (std::filesystem::directory_iterator it(mCacheDir, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
        if (it->path().extension() == ".tmp") {
            std::error_code notRemoved;
            std::filesystem::remove(it->path(), notRemoved);
        }
    }
    ignored.clear();
    int count = threads > 0 ? threads : defaultThreads();
    for (int i = 0; i < count; ++i) {
        mThreads.emplace_back([this] { worker(); });
    }
}

AudioTranscoder::~AudioTranscoder() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mMutex);
        mQuit = true;
        dropped.swap(mQueue);
    }
    mWake.notify_all();
    for (std::thread& thread : mThreads) {
        thread.join();
    }
    // Queued keys never started: their waiters learn so rather than wait forever.
    std::map<std::string, std::vector<Done>, std::less<>> waiting;
    {
        std::lock_guard lock(mMutex);
        waiting.swap(mInFlight);
    }
    auto error = std::make_exception_ptr(std::runtime_error("the transcoder is shutting down"));
    for (auto& [key, waiters] : waiting) {
        for (Done& done : waiters) {
            done(std::nullopt, error);
        }
    }
}

bool AudioTranscoder::needsConversion(const std::optional<std::string>& mimeType,
                                      std::string_view filePath) {
    if (mimeType && (equalsIgnoringAsciiCase(*mimeType, "audio/flac") ||
                     equalsIgnoringAsciiCase(*mimeType, "audio/x-flac"))) {
        return true;
    }
    std::string_view name = filePath.substr(filePath.rfind('/') + 1);
    size_t dot = name.rfind('.');
    return dot != std::string_view::npos && equalsIgnoringAsciiCase(name.substr(dot + 1), "flac");
}

bool AudioTranscoder::isUsableKey(std::string_view key) noexcept {
    return !key.empty() && key != "." && key != ".." && key.find('/') == std::string_view::npos &&
           key.find('\0') == std::string_view::npos && key.size() + 8 <= 255;
}

std::filesystem::path AudioTranscoder::cachedFile(std::string_view key) const {
    return mCacheDir / (std::string(key) + ".m4a");
}

bool AudioTranscoder::isCached(std::string_view key, const timespec& sourceTime) const {
    std::optional<timespec> cached = ArtResolver::modificationDate(cachedFile(key));
    return cached && notOlder(*cached, sourceTime);
}

void AudioTranscoder::convert(std::string key, std::string source, int64_t bitrateKbps, Done done) {
    if (!isUsableKey(key)) {
        done(std::nullopt, std::make_exception_ptr(std::invalid_argument(
                               "the song id cannot name a file in the conversion cache")));
        return;
    }
    {
        std::lock_guard lock(mMutex);
        auto running = mInFlight.find(key);
        if (running != mInFlight.end()) {
            running->second.push_back(std::move(done));
            return;
        }
        mInFlight[key].push_back(std::move(done));
        mQueue.push_back([this, key, source = std::move(source), bitrateKbps] {
            run(key, source, bitrateKbps);
        });
    }
    mWake.notify_one();
}

std::filesystem::path AudioTranscoder::convertAndWait(const std::string& key,
                                                      const std::string& source,
                                                      int64_t bitrateKbps) {
    std::promise<std::filesystem::path> result;
    std::future<std::filesystem::path> answer = result.get_future();
    convert(key, source, bitrateKbps,
            [&result](std::optional<std::filesystem::path> file, std::exception_ptr error) {
                if (error) {
                    result.set_exception(error);
                } else {
                    result.set_value(*file);
                }
            });
    return answer.get();
}

void AudioTranscoder::worker() {
    pthread_setname_np(pthread_self(), "vorrata-aac");
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(mMutex);
            mWake.wait(lock, [this] { return mQuit || !mQueue.empty(); });
            if (mQuit) {
                return;
            }
            task = std::move(mQueue.front());
            mQueue.pop_front();
        }
        task();
    }
}

void AudioTranscoder::run(const std::string& key, const std::string& source, int64_t bitrateKbps) {
    std::optional<std::filesystem::path> file;
    std::exception_ptr error;
    const std::filesystem::path final = cachedFile(key);
    const std::filesystem::path temporary = mCacheDir / (key + ".m4a.tmp");
    try {
        // A source whose time cannot be read is converted every time: no copy can be shown fresh.
        std::optional<timespec> sourceTime = ArtResolver::modificationDate(source);
        if (sourceTime && isCached(key, *sourceTime)) {
            file = final;
        } else {
            ::unlink(temporary.c_str());
            try {
                ++mEncoderRuns;
                transcodeToAac(source, temporary, bitrateKbps);
            } catch (...) {
                ::unlink(temporary.c_str());
                throw;
            }
            // rename replaces the old copy in one step, so a reader never sees no file.
            if (::rename(temporary.c_str(), final.c_str()) != 0) {
                int code = errno;
                ::unlink(temporary.c_str());
                throw std::system_error(code, std::generic_category(),
                                        "cannot move the converted file into place");
            }
            file = final;
        }
    } catch (...) {
        error = std::current_exception();
        file.reset();
    }
    std::vector<Done> waiters;
    {
        std::lock_guard lock(mMutex);
        auto found = mInFlight.find(key);
        if (found != mInFlight.end()) {
            waiters = std::move(found->second);
            mInFlight.erase(found);
        }
    }
    for (Done& done : waiters) {
        done(file, error);
    }
}

} // namespace vorrata
