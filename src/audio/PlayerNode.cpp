#include "audio/PlayerNode.h"

#include "audio/AudioEngine.h"
#include "audio/AudioFile.h"
#include "audio/SpscRing.h"
#include "audio/Wakeup.h"
#include "base/Log.h"
#include "lib/dbus/ThreadPriority.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace vorrata {

namespace {
constexpr double kDecodeAheadSeconds = 2.0;
constexpr size_t kDecodeChunkFrames = 4096;
// Above the desktop's busy work but time-shared: a decoder never needs the processor long.
constexpr int kDecoderNice = -10;

// Said once per run, not once per track.
std::atomic<bool> gDecoderPrioritySaid{false};

void raiseDecoderPriority() {
    const PriorityOutcome outcome = raiseNice(currentThreadId(), kDecoderNice);
    if (!gDecoderPrioritySaid.exchange(true)) {
        log("PlayerNode", outcome.level == PriorityLevel::Normal
                              ? "decoders at normal priority: " + outcome.how
                              : "decoders at raised priority (" + outcome.how + ")");
    }
}
} // namespace

/**
 * One scheduled stretch of a file and the thread that decodes it ahead into `ring`.
 * Created and destroyed on the main thread; the ring's consumer is the render thread.
 *
 * A full ring puts the decoder to sleep until the consumer has drained it to half, so it
 * wakes about once per half ring of playback (and not at all while paused) and then refills
 * in one run of chunks, instead of polling for room.
 */
struct DeckSegment {
    DeckSegment(std::unique_ptr<AudioStreamReader> reader, std::string name, int64_t startFrame,
                int64_t frameCount, int channelCount, double sampleRate, uint64_t completion)
        : channels(channelCount), count(frameCount), completionId(completion),
          ring(static_cast<size_t>(kDecodeAheadSeconds * sampleRate) * channelCount) {
        decoder =
            std::jthread([this, r = std::move(reader), name = std::move(name), startFrame](
                             std::stop_token stop) mutable { decode(stop, *r, name, startFrame); });
    }

    ~DeckSegment() {
        decoder.request_stop();
        if (decoder.joinable()) {
            decoder.join();
        }
    }

    void decode(std::stop_token stop, AudioStreamReader& reader, const std::string& name,
                int64_t startFrame) {
        pthread_setname_np(pthread_self(), "deck-decoder");
        std::stop_callback wakeOnStop(stop, [this] { space.signal(); });
        std::vector<float> buffer(kDecodeChunkFrames * channels);
        try {
            reader.seek(startFrame);
            int64_t produced = 0;
            while (produced < count && !stop.stop_requested()) {
                const size_t room = ring.writable() / channels;
                const size_t want = std::min<size_t>(
                    {kDecodeChunkFrames, room, static_cast<size_t>(count - produced)});
                if (want < std::min<size_t>(kDecodeChunkFrames, count - produced)) {
                    waitForSpace(stop);
                    continue;
                }
                size_t got = reader.read(buffer.data(), want);
                if (got == 0) {
                    // The reader pads to its length, so this only happens past the end of
                    // a segment that asked for more than the file has.
                    std::fill_n(buffer.data(), want * channels, 0.0f);
                    got = want;
                }
                ring.write(buffer.data(), got * channels);
                if (produced == 0) {
                    // After the first chunk, so asking (a D-Bus round trip at worst) never
                    // holds up the start of a track.
                    raiseDecoderPriority();
                }
                produced += static_cast<int64_t>(got);
                wake();
            }
        } catch (const std::exception& e) {
            log("PlayerNode", "decoding " + name + " failed: " + e.what());
        }
        decoded.store(true, std::memory_order_release);
        wake();
    }

    void wake() {
        { std::lock_guard lock(waitMutex); }
        waitCondition.notify_all();
    }

    // Decoder: sleeps until the ring is at most half full (or the decoder is stopped).
    void waitForSpace(const std::stop_token& stop) {
        spaceWanted.store(true, std::memory_order_relaxed);
        // Pairs with the fence in `consumed`: either the consumer sees the request, or this
        // thread sees the room the consumer made.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (ring.readable() > ring.capacity() / 2 && !stop.stop_requested()) {
            space.wait();
        }
    }

    // Consumer, after taking from the ring: wakes a waiting decoder once the ring is down to
    // half. Render thread safe: one non-blocking write, once per refill.
    void consumed() noexcept {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (spaceWanted.load(std::memory_order_relaxed) &&
            ring.readable() <= ring.capacity() / 2 &&
            spaceWanted.exchange(false, std::memory_order_relaxed)) {
            space.signal();
        }
    }

    const int channels;
    const int64_t count;
    const uint64_t completionId;
    SpscRing<float> ring;
    std::atomic<bool> decoded{false};

    // The decoder asks for room by setting `spaceWanted` before it sleeps on `space`.
    std::atomic<bool> spaceWanted{false};
    Wakeup space;

    // Guards nothing but the waits of offline rendering on `waitCondition`.
    std::mutex waitMutex;
    std::condition_variable waitCondition;

    // Render thread only.
    bool completionPosted = false;

    std::jthread decoder; // last: it uses everything above
};

PlayerNode::PlayerNode() = default;

PlayerNode::~PlayerNode() {
    // A node leaving a running graph would be rendered after its death.
    if (mEngine && mEngine->isRunning()) {
        mEngine->stop();
    }
    mPublished.store(nullptr);
    mCurrent = nullptr;
    for (auto& segment : mSegments) {
        if (mEngine) {
            mEngine->forgetCompletion(segment->completionId);
        }
    }
}

void PlayerNode::prepare(const AudioFormat& format) {
    mChannels = format.channels;
    mSampleRate = format.sampleRate;
    stop();
    mLastRender.store(-1);
}

void PlayerNode::schedule(const std::shared_ptr<AudioFile>& file, int64_t startFrame, int64_t count,
                          std::function<void()> completion) {
    uint64_t id = mEngine ? mEngine->registerCompletion(std::move(completion)) : 0;
    std::unique_ptr<DeckSegment> segment;
    try {
        segment =
            std::make_unique<DeckSegment>(file->openReader(), file->path().string(), startFrame,
                                          std::max<int64_t>(0, count), mChannels, mSampleRate, id);
    } catch (...) {
        if (mEngine) {
            mEngine->forgetCompletion(id);
        }
        throw;
    }
    mScheduled = segment.get();
    mSegments.push_back(std::move(segment));
    mPlaying = false;
    mScheduleSequence = mNextSequence;
    publish(Program{0, mScheduled, State::Paused, false, 0});
}

void PlayerNode::play() {
    mPlaying = true;
    publish(Program{0, mScheduled, State::Playing, false, 0});
}

void PlayerNode::playAt(int64_t engineTime) {
    mPlaying = true;
    publish(Program{0, mScheduled, State::Playing, true, engineTime});
}

void PlayerNode::pause() {
    mPlaying = false;
    publish(Program{0, mScheduled, State::Paused, false, 0});
}

void PlayerNode::stop() {
    mPlaying = false;
    mScheduled = nullptr;
    mScheduleSequence = mNextSequence;
    publish(Program{0, nullptr, State::Stopped, false, 0});
}

void PlayerNode::publish(Program program) {
    program.sequence = mNextSequence++;
    mPrograms.push_back(std::make_unique<Program>(program));
    const Program* latest = mPrograms.back().get();
    mPublished.store(latest, std::memory_order_release);
    if (!mEngine || !mEngine->rendersConcurrently()) {
        // Nothing renders meanwhile, so this thread may stand in for the render thread.
        adopt(latest, mEngine ? mEngine->nextRenderTime() : 0);
    }
    collect();
}

void PlayerNode::collect() {
    const uint64_t inUse = mInUse.load(std::memory_order_acquire);
    while (mPrograms.size() > 1 && mPrograms.front()->sequence < inUse) {
        mPrograms.pop_front();
    }
    for (auto it = mSegments.begin(); it != mSegments.end();) {
        DeckSegment* segment = it->get();
        bool referenced = segment == mScheduled ||
                          std::any_of(mPrograms.begin(), mPrograms.end(),
                                      [&](const auto& p) { return p->segment == segment; });
        if (referenced) {
            ++it;
            continue;
        }
        if (mEngine) {
            mEngine->forgetCompletion(segment->completionId);
        }
        it = mSegments.erase(it);
    }
}

void PlayerNode::adopt(const Program* program, int64_t engineTime) noexcept {
    const Program* previous = mCurrent;
    const bool sameSegment = previous && program && previous->segment == program->segment;
    const bool wasPlaying = previous && previous->state == State::Playing;
    if (!sameSegment) {
        mPausedAt = 0;
        mDebt = 0;
    }
    bool anchored = false;
    if (program) {
        switch (program->state) {
        case State::Stopped:
            mPausedAt = 0;
            break;
        case State::Paused:
            if (sameSegment && wasPlaying) {
                mPausedAt = engineTime - mStartTime;
            }
            break;
        case State::Playing:
            if (program->startAtTime) {
                mStartTime = program->startTime;
            } else if (!(sameSegment && wasPlaying)) {
                mStartTime = engineTime - mPausedAt;
            }
            anchored = true;
            break;
        }
    }
    mCurrent = program;
    const bool held = program && program->state == State::Paused;
    mHeld.store(held ? mPausedAt : kNoAnchor, std::memory_order_release);
    mAnchor.store(anchored ? mStartTime : kNoAnchor, std::memory_order_release);
    // Last: a reader that finds this program taken up finds its timing (or a later one's).
    mInUse.store(program ? program->sequence : 0, std::memory_order_release);
}

void PlayerNode::render(float* out, int frames, int64_t engineTime) noexcept {
    const Program* published = mPublished.load(std::memory_order_acquire);
    if (published != mCurrent) {
        adopt(published, engineTime);
    }
    std::fill_n(out, static_cast<size_t>(frames) * mChannels, 0.0f);
    mLastRender.store(engineTime, std::memory_order_release);
    if (!mCurrent || mCurrent->state != State::Playing || !mCurrent->segment) {
        return;
    }
    DeckSegment& segment = *mCurrent->segment;
    const int64_t first = std::clamp<int64_t>(mStartTime - engineTime, 0, frames);
    const int64_t position = engineTime + first - mStartTime; // player time of frame `first`
    if (position < segment.count && first < frames) {
        const int64_t n = std::min<int64_t>(frames - first, segment.count - position);
        if (mDebt > 0) {
            mDebt -= static_cast<int64_t>(segment.ring.discard(mDebt * mChannels) / mChannels);
        }
        int64_t got = 0;
        if (mDebt == 0) {
            size_t ready = std::min<size_t>(segment.ring.readable() / mChannels, n);
            got = static_cast<int64_t>(
                segment.ring.read(out + first * mChannels, ready * mChannels) / mChannels);
        }
        // A late decoder costs silence, not timing: the frames it still owes are dropped
        // when they arrive.
        mDebt += n - got;
        segment.consumed();
    }
    const int64_t endTime = mStartTime + segment.count;
    if (!segment.completionPosted && engineTime + frames >= endTime && mEngine) {
        segment.completionPosted = true;
        mEngine->postCompletion(segment.completionId, endTime);
    }
}

void PlayerNode::waitUntilBuffered(int64_t frames, std::chrono::milliseconds timeout) {
    if (!mScheduled) {
        return;
    }
    DeckSegment& segment = *mScheduled;
    const auto wanted = static_cast<size_t>(std::max<int64_t>(0, std::min(frames, segment.count)));
    std::unique_lock lock(segment.waitMutex);
    segment.waitCondition.wait_for(lock, timeout, [&] {
        return segment.decoded.load(std::memory_order_acquire) ||
               segment.ring.readable() / static_cast<size_t>(mChannels) >= wanted;
    });
}

void PlayerNode::waitForDecodedFrames(int frames) {
    const Program* program = mPublished.load(std::memory_order_acquire);
    if (!program || program->state != State::Playing || !program->segment || !mEngine) {
        return;
    }
    if (program != mCurrent) {
        adopt(program, mEngine->nextRenderTime());
    }
    DeckSegment& segment = *program->segment;
    const int64_t from = std::max<int64_t>(0, mEngine->nextRenderTime() - mStartTime);
    const int64_t to =
        std::min<int64_t>(segment.count, mEngine->nextRenderTime() + frames - mStartTime);
    const int64_t needed = std::max<int64_t>(0, to - from) + mDebt;
    std::unique_lock lock(segment.waitMutex);
    segment.waitCondition.wait(lock, [&] {
        return segment.decoded.load(std::memory_order_acquire) ||
               static_cast<int64_t>(segment.ring.readable() / mChannels) >= needed;
    });
}

std::optional<int64_t> PlayerNode::lastRenderTime() const noexcept {
    int64_t t = mLastRender.load(std::memory_order_acquire);
    return t < 0 ? std::nullopt : std::optional<int64_t>(t);
}

std::optional<int64_t> PlayerNode::playerTimeForNodeTime(int64_t nodeTime) const noexcept {
    const int64_t start = mAnchor.load(std::memory_order_acquire);
    return start == kNoAnchor ? std::nullopt : std::optional<int64_t>(nodeTime - start);
}

std::optional<int64_t> PlayerNode::heldPlayerTime() const noexcept {
    if (mAnchor.load(std::memory_order_acquire) != kNoAnchor) {
        return std::nullopt; // playing again
    }
    const int64_t held = mHeld.load(std::memory_order_acquire);
    return held == kNoAnchor ? std::nullopt : std::optional<int64_t>(held);
}

bool PlayerNode::hasTakenSchedule() const noexcept {
    return mInUse.load(std::memory_order_acquire) >= mScheduleSequence;
}

std::optional<int64_t> PlayerNode::nodeTimeForPlayerTime(int64_t playerTime) const noexcept {
    auto zero = playerTimeForNodeTime(0);
    return zero ? std::optional<int64_t>(playerTime - *zero) : std::nullopt;
}

} // namespace vorrata
