#include "server/AudioTranscoder.h"

#include "base/Log.h"
#include "server/ArtResolver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <iterator>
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

// Whether `name` is a rate mark of `key`: the key, ".", one or more digits, "kbps".
bool isRateMarkOf(std::string_view name, std::string_view key) {
    constexpr std::string_view kSuffix = "kbps";
    if (name.size() <= key.size() + 1 + kSuffix.size() || name.substr(0, key.size()) != key ||
        name[key.size()] != '.' || name.substr(name.size() - kSuffix.size()) != kSuffix) {
        return false;
    }
    std::string_view digits =
        name.substr(key.size() + 1, name.size() - key.size() - 1 - kSuffix.size());
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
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
    std::map<std::string, std::vector<Waiter>, std::less<>> waiting;
    {
        std::lock_guard lock(mMutex);
        waiting.swap(mInFlight);
    }
    auto error = std::make_exception_ptr(std::runtime_error("the transcoder is shutting down"));
    for (auto& [key, waiters] : waiting) {
        for (Waiter& waiter : waiters) {
            waiter.done(std::nullopt, error);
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

std::string AudioTranscoder::rateMarkName(std::string_view key, int64_t bitrateKbps) {
    return std::string(key) + "." + std::to_string(bitrateKbps) + "kbps";
}

bool AudioTranscoder::isCached(std::string_view key, int64_t bitrateKbps,
                               const timespec& sourceTime) const {
    std::optional<timespec> cached = ArtResolver::modificationDate(cachedFile(key));
    if (!cached || !notOlder(*cached, sourceTime)) {
        return false;
    }
    struct stat mark {};
    return ::lstat((mCacheDir / rateMarkName(key, bitrateKbps)).c_str(), &mark) == 0 &&
           S_ISREG(mark.st_mode);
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
            // Served when the conversion under way is at this rate, else converted after it.
            running->second.push_back(Waiter{std::move(source), bitrateKbps, std::move(done)});
            return;
        }
        mInFlight[key].push_back(Waiter{source, bitrateKbps, std::move(done)});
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
        if (sourceTime && isCached(key, bitrateKbps, *sourceTime)) {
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
            place(key, temporary, bitrateKbps);
            file = final;
        }
    } catch (...) {
        error = std::current_exception();
        file.reset();
    }
    std::vector<Waiter> served;
    bool more = false;
    {
        std::lock_guard lock(mMutex);
        auto found = mInFlight.find(key);
        if (found != mInFlight.end()) {
            auto& waiters = found->second;
            auto asked =
                std::stable_partition(waiters.begin(), waiters.end(), [&](const Waiter& w) {
                    return w.bitrateKbps != bitrateKbps;
                });
            std::move(asked, waiters.end(), std::back_inserter(served));
            waiters.erase(asked, waiters.end());
            if (waiters.empty()) {
                mInFlight.erase(found);
            } else if (!mQuit) {
                // The key stays in flight: the next rate converts once this one is answered.
                const Waiter& next = waiters.front();
                mQueue.push_back([this, key, source = next.source, rate = next.bitrateKbps] {
                    run(key, source, rate);
                });
                more = true;
            }
        }
    }
    if (more) {
        mWake.notify_one();
    }
    for (Waiter& waiter : served) {
        waiter.done(file, error);
    }
}

void AudioTranscoder::place(const std::string& key, const std::filesystem::path& temporary,
                            int64_t bitrateKbps) {
    const std::filesystem::path final = cachedFile(key);
    // The old marks go before the copy they describe: a run cut off here leaves a copy
    // without a mark, which is made again rather than served at a rate it was not made at.
    std::error_code ignored;
    for (std::filesystem::directory_iterator it(mCacheDir, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
        if (isRateMarkOf(it->path().filename().native(), key)) {
            ::unlink(it->path().c_str());
        }
    }
    // rename replaces the old copy in one step, so a reader never sees no file.
    if (::rename(temporary.c_str(), final.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        throw std::system_error(code, std::generic_category(),
                                "cannot move the converted file into place");
    }
    const std::filesystem::path mark = mCacheDir / rateMarkName(key, bitrateKbps);
    int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int code = errno;
        // The copy is whole and is served now; without its mark it is made again next time.
        log("AudioTranscoder", "cannot mark " + key + ".m4a with its bit rate: " +
                                   std::generic_category().message(code));
        return;
    }
    ::close(fd);
}

} // namespace vorrata
