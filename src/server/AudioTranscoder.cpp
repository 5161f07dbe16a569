/*
 * Turns songs into AAC copies in a cache folder, one file for each key and rate, and gives up the
 * oldest copies when they outgrow a byte limit. A request goes from convert into a queue; a worker
 * takes it through run, which reuses a fresh copy or encodes into a temporary file that place
 * renames, then answers the waiters. mMutex guards the queue, the waiters, the held keys and the
 * tally of copies, and is free while encoding and answering. Apart from that, isLossless tells
 * lossless sources by type, name or codec and remembers the codec answers under its own mutex.
 */
#include "server/AudioTranscoder.h"

#include "base/Log.h"
#include "lib/ffmpeg/FfmpegError.h"
#include "lib/ffmpeg/FormatProbe.h"
#include "media/Mp4Stream.h"
#include "server/ArtResolver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <iterator>
#include <pthread.h>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace vorrata {
namespace {

// Called for every song of a manifest, so it compares in place instead of lowering a copy.
bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lower) {
    // Only `text` is folded, so `lower` must hold no capitals: "Audio/FLAC" matches "audio/flac",
    // but not the other way round. Equal lengths also keep lower[i] in range below.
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

// Equal times count as not older, so a copy stamped at the very time of its source still passes as
// fresh in isCached.
bool notOlder(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

// The longest rate text a name can hold: "-9223372036854775808".
constexpr size_t kLongestRate = 20;
constexpr std::string_view kRateSuffix = "kbps";
constexpr std::string_view kCopySuffix = "kbps.m4a";
// Encoder runs one conversion gets on a full disk: room may be made after the first and the
// second, and a third that fills the disk ends in ConversionNoRoom.
constexpr int kRoomTries = 3;
// MP4 files whose sound track is known at once: far more than a library holds.
constexpr size_t kMostProbes = 1 << 20;

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The key of a copy's name "K.<digits>kbps.m4a"; absent for any other name.
std::optional<std::string_view> keyOfCopy(std::string_view name) {
    if (name.size() <= kCopySuffix.size() ||
        name.substr(name.size() - kCopySuffix.size()) != kCopySuffix) {
        return std::nullopt;
    }
    std::string_view rest = name.substr(0, name.size() - kCopySuffix.size());
    // The last dot parts key from rate, so a key may hold dots itself: "a.b.128kbps.m4a" gives
    // "a.b". "128kbps.m4a" has no dot left and ".128kbps.m4a" has an empty key, so both are
    // refused.
    const size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || !isDigits(rest.substr(dot + 1))) {
        return std::nullopt;
    }
    // This is a view into `name` and lives no longer than that string; adoptFolder copies it into
    // the entry.
    return rest.substr(0, dot);
}

// Whether `name` is a rate mark of the one-copy-per-song layout: "K.<digits>kbps".
bool isOldRateMark(std::string_view name) {
    // "song.192kbps" is a mark, while "song.192kbps.m4a" ends differently and so is never taken
    // for one.
    if (name.size() <= kRateSuffix.size() ||
        name.substr(name.size() - kRateSuffix.size()) != kRateSuffix) {
        return false;
    }
    std::string_view rest = name.substr(0, name.size() - kRateSuffix.size());
    const size_t dot = rest.rfind('.');
    return dot != std::string_view::npos && dot != 0 && isDigits(rest.substr(dot + 1));
}

bool olderThan(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// The size of a regular file, without following a link; 0 also stands for a missing file or
// anything that is not a regular file.
uint64_t sizeOf(const std::filesystem::path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)
               ? static_cast<uint64_t>(info.st_size)
               : 0;
}

int defaultThreads() {
    // The standard lets this be 0 when the count is unknown; with 0 or 1 the half is 0, and the
    // maximum below still gives one thread. Eight cores give four.
    unsigned cores = std::thread::hardware_concurrency();
    return std::max(1, static_cast<int>(cores / 2));
}

} // namespace

AudioTranscoder::AudioTranscoder(std::filesystem::path cacheDir, int threads, uint64_t maxBytes)
    : mCacheDir(std::move(cacheDir)), mMaxBytes(maxBytes) {
    // Must come before the threads start: it changes mEntries and mBytes without the lock, and it
    // deletes every temporary file, which would hit a running conversion.
    adoptFolder();
    int count = threads > 0 ? threads : defaultThreads();
    for (int i = 0; i < count; ++i) {
        mThreads.emplace_back([this] { worker(); });
    }
}

AudioTranscoder::~AudioTranscoder() {
    // The queued tasks are taken out under the lock but destroyed only when this goes out of
    // scope, after the lock is released.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mMutex);
        mQuit = true;
        dropped.swap(mQueue);
    }
    mWake.notify_all();
    for (std::thread& thread : mThreads) {
        // Conversions under way are finished, not cut off. Joining comes before mInFlight is
        // emptied, because a running task still looks up its own waiters there and answers them
        // itself.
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
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    // Cutting at the slash first keeps a dot in a folder, as in "/a.flac/song", from passing for
    // an extension.
    std::string_view name = filePath.substr(filePath.rfind('/') + 1);
    size_t dot = name.rfind('.');
    return dot != std::string_view::npos && equalsIgnoringAsciiCase(name.substr(dot + 1), "flac");
}

bool AudioTranscoder::isLossless(const std::optional<std::string>& mimeType,
                                 const std::string& filePath) const {
    if (needsConversion(mimeType, filePath)) {
        return true;
    }
    const bool mp4 = mimeType ? equalsIgnoringAsciiCase(*mimeType, "audio/mp4") ||
                                    equalsIgnoringAsciiCase(*mimeType, "audio/x-m4a")
                              : false;
    std::string_view name = std::string_view(filePath).substr(filePath.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    // Either the type or the extension is enough to go on to the codec, since an MP4 file may hold
    // lossy or lossless sound. Other files are answered here without touching the disk.
    if (!mp4 && !equalsIgnoringAsciiCase(extension, "m4a") &&
        !equalsIgnoringAsciiCase(extension, "mp4")) {
        return false;
    }
    struct stat info {};
    if (::stat(filePath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    {
        std::lock_guard lock(mProbesMutex);
        auto known = mProbes.find(filePath);
        // A remembered answer holds only while size and modification time, to the nanosecond, are
        // unchanged; a replaced file is read again.
        if (known != mProbes.end() && known->second.size == info.st_size &&
            known->second.modified.tv_sec == info.st_mtim.tv_sec &&
            known->second.modified.tv_nsec == info.st_mtim.tv_nsec) {
            return known->second.lossless;
        }
    }
    // Read outside the lock: a manifest asks for many files from two threads at once.
    const bool lossless = readMp4SoundCodec(filePath) == std::optional<std::string>("alac");
    // Two threads may have read the same file meanwhile; the later one just overwrites the entry
    // with its own answer.
    std::lock_guard lock(mProbesMutex);
    if (mProbes.size() >= kMostProbes) {
        mProbes.clear(); // files long gone are not kept for ever
    }
    mProbes[filePath] = TrackProbe{info.st_size, info.st_mtim, lossless};
    return lossless;
}

bool AudioTranscoder::isUsableKey(std::string_view key) noexcept {
    // "K." + rate + "kbps.m4a.tmp"
    constexpr size_t kLongestSuffix = 1 + kLongestRate + kCopySuffix.size() + 4;
    // The suffix takes at most 1 + 20 + 8 + 4 = 33 bytes, so a key of up to 222 bytes keeps even
    // the temporary file's name within 255. Slashes are refused so that the name stays directly
    // inside the cache folder.
    return !key.empty() && key != "." && key != ".." && key.find('/') == std::string_view::npos &&
           key.find('\0') == std::string_view::npos && key.size() + kLongestSuffix <= 255;
}

// Key "song" at 128 gives "song.128kbps.m4a". keyOfCopy reads this form back at the next start, so
// the two must change together.
std::string AudioTranscoder::cacheFileName(std::string_view key, int64_t bitrateKbps) {
    std::string name(key);
    name += '.';
    name += std::to_string(bitrateKbps);
    name += kCopySuffix;
    return name;
}

std::filesystem::path AudioTranscoder::cachedFile(std::string_view key, int64_t bitrateKbps) const {
    return mCacheDir / cacheFileName(key, bitrateKbps);
}

bool AudioTranscoder::isCached(std::string_view key, int64_t bitrateKbps,
                               const timespec& sourceTime) const {
    // A missing or unreadable copy has no time and so counts as not cached. No lock is taken: the
    // answer comes from the file itself, not from mEntries.
    std::optional<timespec> cached = ArtResolver::modificationDate(cachedFile(key, bitrateKbps));
    return cached && notOlder(*cached, sourceTime);
}

uint64_t AudioTranscoder::cachedBytes() const {
    std::lock_guard lock(mMutex);
    return mBytes;
}

void AudioTranscoder::adoptFolder() {
    std::error_code ignored;
    std::filesystem::create_directories(mCacheDir, ignored);
    std::vector<std::string> names;
    // The names are gathered before anything is removed or renamed, so the listing is not
    // disturbed by its own changes. An error ends the listing, and the names read so far are used.
    for (std::filesystem::directory_iterator it(mCacheDir, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
        names.push_back(it->path().filename().native());
    }
    auto remove = [&](const std::string& name) { ::unlink((mCacheDir / name).c_str()); };
    std::set<std::string> present(names.begin(), names.end());
    for (const std::string& name : names) {
        // A conversion cut off by a crash or a kill leaves its temporary file; nothing converts
        // yet, so every one left is stale.
        if (name.size() > 4 && name.ends_with(".tmp")) {
            remove(name);
            present.erase(name);
        }
    }
    // The one-copy-per-song layout kept "K.m4a" beside a mark "K.<rate>kbps": the copy is the
    // one of that rate, which is the mark's name and ".m4a".
    for (const std::string& name : names) {
        // A mark is an empty file; one with content is something else and is left alone.
        if (!present.count(name) || !isOldRateMark(name) || sizeOf(mCacheDir / name) != 0) {
            continue;
        }
        const std::string key = name.substr(0, name.rfind('.'));
        const std::string copy = key + ".m4a";
        // "song.192kbps" beside "song.m4a" makes "song.192kbps.m4a". If that name is taken already
        // or the rename fails, "song.m4a" stays in `present` and the next loop removes it as a
        // copy without a rate.
        if (present.count(copy) && !present.count(name + ".m4a") &&
            ::rename((mCacheDir / copy).c_str(), (mCacheDir / (name + ".m4a")).c_str()) == 0) {
            present.erase(copy);
            present.insert(name + ".m4a");
        }
        remove(name);
        present.erase(name);
    }
    for (const std::string& name : std::set<std::string>(present)) {
        std::optional<std::string_view> key = keyOfCopy(name);
        if (!key && name.ends_with(".m4a")) {
            // A copy whose rate nobody recorded would never be served.
            remove(name);
            continue;
        }
        struct stat info {};
        // Files of other names, links and folders stay where they are but are not counted, so
        // dropOldest never removes them.
        if (!key || ::lstat((mCacheDir / name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        // mPlaced numbers the copies as they are entered, which settles the order of equal times;
        // here that is the order of names, as the set is sorted.
        mEntries[name] =
            Entry{std::string(*key), static_cast<uint64_t>(info.st_size), info.st_mtim, mPlaced++};
        mBytes += static_cast<uint64_t>(info.st_size);
    }
    (void)dropOldest([this](uint64_t) { return mBytes <= mMaxBytes; });
}

// Removes copies from the oldest on until `enough`, asked before each one with the bytes dropped
// so far, says stop. With sizes 40, 50 and 30 from old to new and a limit of 100, the 40 goes and
// 80 remain. The caller holds mMutex, except in the constructor, where no other thread runs yet.
uint64_t AudioTranscoder::dropOldest(const std::function<bool(uint64_t dropped)>& enough) {
    std::vector<const std::pair<const std::string, Entry>*> byAge;
    byAge.reserve(mEntries.size());
    for (const auto& entry : mEntries) {
        byAge.push_back(&entry);
    }
    std::sort(byAge.begin(), byAge.end(), [](const auto* a, const auto* b) {
        if (olderThan(a->second.made, b->second.made) || olderThan(b->second.made, a->second.made))
            return olderThan(a->second.made, b->second.made);
        return a->second.order < b->second.order;
    });
    uint64_t dropped = 0;
    std::vector<std::string> gone;
    for (const auto* entry : byAge) {
        if (enough(dropped)) {
            break;
        }
        // A held key is being converted or its waiters are being answered; removing its copies now
        // could take away the file they are about to be given.
        if (mHeld.count(entry->second.key)) {
            continue;
        }
        // A file already gone is struck from the tally like a removed one. On any other failure
        // the copy still takes up space, so it stays counted and the next oldest is tried.
        if (::unlink((mCacheDir / entry->first).c_str()) != 0 && errno != ENOENT) {
            continue;
        }
        dropped += entry->second.bytes;
        mBytes -= entry->second.bytes;
        gone.push_back(entry->first);
    }
    // Erased only after the walk, because byAge points into mEntries.
    for (const std::string& name : gone) {
        mEntries.erase(name);
    }
    return dropped;
}

void AudioTranscoder::convert(std::string key, std::string source, int64_t bitrateKbps, Done done) {
    // `done` is called on the caller's own thread here; for a usable key it is called later, from
    // a worker or from the destructor.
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
        // The key's presence in mInFlight is what marks it as taken, so it is entered in the same
        // locked step as the task. The waiter gets a copy of `source` because the task takes the
        // original.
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
    // The callback refers to the local promise, which is sound because get() below does not return
    // before the callback has run. Do not call this from a worker: with a single thread the task
    // it waits for could never start.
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
            // Quitting goes before the queue, so tasks still waiting are not begun; the destructor
            // answers their waiters.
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
    {
        std::lock_guard lock(mMutex);
        // Held from before the freshness check until the waiters are answered, so that no other
        // thread's dropOldest removes the copy in between. It is a count and not a flag because
        // the task for the key's next rate may start on another worker before this one has let go.
        ++mHeld[key];
    }
    std::optional<std::filesystem::path> file;
    std::exception_ptr error;
    const std::filesystem::path final = cachedFile(key, bitrateKbps);
    const std::filesystem::path temporary = final.native() + ".tmp";
    try {
        // A source whose time cannot be read is converted every time: no copy can be shown fresh.
        std::optional<timespec> sourceTime = ArtResolver::modificationDate(source);
        // Looked up when the task runs, not when it was asked for, so a copy made in the meantime
        // is used without encoding.
        if (sourceTime && isCached(key, bitrateKbps, *sourceTime)) {
            file = final;
        } else {
            convertMakingRoom(key, source, bitrateKbps, temporary);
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
            // Waiters of other rates move to the front in order of arrival, and those of this rate
            // are served together. From 128, 256, 128, 320 a run at 128 serves two and leaves 256,
            // 320, so 256 is next. When quitting, the rest stay in mInFlight for the destructor.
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
    // Called without the lock, so a callback may itself call convert. An error goes to every
    // waiter of this rate alike.
    for (Waiter& waiter : served) {
        waiter.done(file, error);
    }
    std::lock_guard lock(mMutex);
    if (auto held = mHeld.find(key); held != mHeld.end() && --held->second == 0) {
        mHeld.erase(held);
    }
}

void AudioTranscoder::convertMakingRoom(const std::string& key, const std::string& source,
                                        int64_t bitrateKbps,
                                        const std::filesystem::path& temporary) {
    std::optional<uint64_t> expected;
    for (int tries = 1;; ++tries) {
        ::unlink(temporary.c_str());
        try {
            ++mEncoderRuns;
            transcodeToAac(source, temporary, bitrateKbps);
            return;
        } catch (const TranscodeError& error) {
            // Measured before the file is removed, as it tells how much the disk took before it
            // was full.
            const uint64_t written = sizeOf(temporary);
            ::unlink(temporary.c_str());
            if (!error.isDiskFull()) {
                // A throw from this handler does not reach the catch (...) below, which is why the
                // temporary file has been removed here already.
                throw;
            }
            if (!expected) {
                expected = expectedCopyBytes(source, bitrateKbps);
            }
            // The copy is larger than what the disk took of it, and about the size its rate
            // gives its length. Copies are given up only when that much can be had, so a copy
            // that cannot fit costs the other phones nothing.
            const uint64_t needed = std::max(*expected, written + 1);
            if (tries >= kRoomTries) {
                throw ConversionNoRoom("no room on the disk for the converted copy of " + key);
            }
            std::lock_guard lock(mMutex);
            // Read after the temporary file is gone, so its space counts as free. The lock is held
            // from here until the copies are dropped, which keeps the sum of releasable bytes
            // true; it is released before the next encoder run.
            const uint64_t room = freeBytes();
            if (room >= needed) {
                continue; // another conversion's temporary file has gone meanwhile
            }
            if (room + releasableBytes() < needed) {
                throw ConversionNoRoom("no room on the disk for the converted copy of " + key);
            }
            const uint64_t dropped =
                dropOldest([&](uint64_t sum) { return room + sum >= needed; });
            log("AudioTranscoder", "the disk is full: gave up " + std::to_string(dropped) +
                                       " bytes of older copies to convert " + key);
        } catch (...) {
            ::unlink(temporary.c_str());
            throw;
        }
    }
}

uint64_t AudioTranscoder::freeBytes() const {
    struct statvfs info {};
    if (::statvfs(mCacheDir.c_str(), &info) != 0) {
        return 0;
    }
    // f_bavail counts blocks open to ordinary processes, in units of f_frsize. When the call
    // fails, the 0 above means that all the room must come from older copies.
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

uint64_t AudioTranscoder::releasableBytes() const {
    uint64_t bytes = 0;
    for (const auto& [name, entry] : mEntries) {
        // Leaves out the same keys as dropOldest, so the check in convertMakingRoom promises no
        // bytes that dropOldest would skip. The caller holds mMutex.
        if (!mHeld.count(entry.key)) {
            bytes += entry.bytes;
        }
    }
    return bytes;
}

uint64_t AudioTranscoder::expectedCopyBytes(const std::string& source, int64_t bitrateKbps) {
    double seconds = 0;
    try {
        seconds = probeAudioFile(source).durationSeconds;
    } catch (const FfmpegError&) {
        // Its length unknown, the copy is judged by what the disk took of it alone.
    }
    // Kilobits are 1000 bits: 240 s at 128 give 240 * 128 * 1000 / 8 = 3,840,000 bytes. An unknown
    // length gives 0, and then the bytes written plus one decide.
    return static_cast<uint64_t>(std::max(0.0, seconds) * static_cast<double>(bitrateKbps) *
                                 1000.0 / 8.0);
}

void AudioTranscoder::place(const std::string& key, const std::filesystem::path& temporary,
                            int64_t bitrateKbps) {
    const std::filesystem::path final = cachedFile(key, bitrateKbps);
    // rename replaces the old copy in one step, so a reader never sees no file.
    if (::rename(temporary.c_str(), final.c_str()) != 0) {
        // Saved at once, since the unlink below may overwrite errno.
        int code = errno;
        ::unlink(temporary.c_str());
        throw std::system_error(code, std::generic_category(),
                                "cannot move the converted file into place");
    }
    struct stat info {};
    if (::lstat(final.c_str(), &info) != 0) {
        // The copy is in place and is still served; it is only missing from the tally until the
        // folder is adopted again.
        return;
    }
    std::lock_guard lock(mMutex);
    const std::string name = final.filename().native();
    if (auto old = mEntries.find(name); old != mEntries.end()) {
        // A copy made anew under the same name replaces its entry, so the old size must leave the
        // sum first or it would be counted twice. The key is held by run, so the dropping below
        // spares the new copy even when it alone exceeds the limit.
        mBytes -= old->second.bytes;
    }
    mEntries[name] = Entry{key, static_cast<uint64_t>(info.st_size), info.st_mtim, mPlaced++};
    mBytes += static_cast<uint64_t>(info.st_size);
    (void)dropOldest([this](uint64_t) { return mBytes <= mMaxBytes; });
}

} // namespace vorrata
