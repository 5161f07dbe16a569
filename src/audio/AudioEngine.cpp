/*
 * Mixes the attached decks into one stereo stream for the output and reports when a scheduled
 * piece of sound has been heard. The output pulls audio through render, which runs each deck's
 * node and then its normalization stage, sums the results and applies the master volume. Finished
 * pieces travel as an id and an end time through a queue to the event thread, which waits out the
 * output's latency before running the callback. Format changes stop the output first, and the
 * caller starts it again.
 */
#include "audio/AudioEngine.h"

#include "audio/NormalizationStage.h"
#include "audio/PlayerNode.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vorrata {

namespace {
// A pending completion is looked at again when its end should have been heard, but not
// sooner than this, and less often while nothing renders (the estimate of what was heard
// moves only when the output renders).
constexpr auto kShortestRecheck = std::chrono::milliseconds(10);
constexpr auto kLongestRecheck = std::chrono::milliseconds(640);
} // namespace

AudioEngine::AudioEngine(std::unique_ptr<AudioOutput> output, MainPoster postToMain)
    : mOutput(std::move(output)), mPostToMain(std::move(postToMain)),
      mChain(static_cast<size_t>(kMaxChunk) * kOutputChannels) {
    mOutput->setConfigurationChangeHandler([this] {
        // The handler is looked up when the notice runs, not when it is posted, so one set in
        // between is the one called. Without a poster it runs on the thread that reported the
        // change.
        auto notice = [this] {
            if (mConfigurationChanged) {
                mConfigurationChanged();
            }
        };
        if (mPostToMain) {
            mPostToMain(notice);
        } else {
            notice();
        }
    });
    mEventThread = std::jthread([this](std::stop_token stop) { runEvents(stop); });
}

AudioEngine::~AudioEngine() {
    // Rendering ends first, then the event thread is told to stop; the signal is needed because
    // that thread may be in a wait with no time limit. The jthread joins when it is destroyed.
    stop();
    mEventThread.request_stop();
    mEventWakeup.signal();
}

void AudioEngine::attachDeck(PlayerNode& node, NormalizationStage& stage) {
    mDecks.push_back({&node, &stage});
    node.attach(*this);
    stage.attach(*this);
}

void AudioEngine::connect(const std::optional<AudioFormat>& format) {
    for (auto& deck : mDecks) {
        connectChain(*deck.node, *deck.stage, format);
    }
    // With no deck, connectChain never runs, so the rate the output will start with is set here.
    if (mDecks.empty()) {
        stop();
        mFormat = format;
        mSampleRate = static_cast<int>(
            std::lround(format.value_or(AudioFormat{double(kDefaultSampleRate), 2}).sampleRate));
    }
}

void AudioEngine::connectChain(PlayerNode& node, NormalizationStage& stage,
                               const std::optional<AudioFormat>& format) {
    // Rendering uses the channel count and the buffers prepared below, so the output must be
    // stopped before they change.
    stop();
    mFormat = format;
    AudioFormat chain = format.value_or(AudioFormat{double(kDefaultSampleRate), 2});
    mSampleRate = static_cast<int>(std::lround(chain.sampleRate));
    mChainChannels = chain.channels;
    node.prepare(chain);
    stage.prepare(chain);
    // A negative time makes lastRenderTime empty until the first chunk in the new format.
    mLastRenderTime.store(-1);
}

void AudioEngine::start() {
    if (mRunning) {
        return;
    }
    mOutput->start(*this, mSampleRate.load());
    // Set only once the output has started, so if start throws the engine still counts as stopped.
    mRunning = true;
}

void AudioEngine::stop() noexcept {
    if (!mRunning) {
        return;
    }
    mOutput->stop();
    mRunning = false;
}

bool AudioEngine::addRenderNotify(RenderNotify notify, void* context) {
    for (auto& observer : mObservers) {
        if (!observer.notify.load()) {
            // The context is stored before the function is released, and renderChunk loads them in
            // the opposite order, so a visible function comes with its context. False means every
            // slot is taken.
            observer.context.store(context);
            observer.notify.store(notify, std::memory_order_release);
            return true;
        }
    }
    return false;
}

void AudioEngine::setConfigurationChangeHandler(std::function<void()> handler) {
    mConfigurationChanged = std::move(handler);
}

std::optional<int64_t> AudioEngine::lastRenderTime() const noexcept {
    int64_t t = mLastRenderTime.load(std::memory_order_acquire);
    return t < 0 ? std::nullopt : std::optional<int64_t>(t);
}

bool AudioEngine::rendersConcurrently() const noexcept {
    return mRunning && !mOutput->rendersOnCallerThread();
}

uint64_t AudioEngine::registerCompletion(std::function<void()> completion) {
    std::lock_guard lock(mCompletionMutex);
    uint64_t id = mNextCompletionId++;
    // An empty completion still gets an id but no entry; when that id comes due, the event thread
    // finds nothing to run.
    if (completion) {
        mCompletions.emplace(id, std::move(completion));
    }
    return id;
}

void AudioEngine::forgetCompletion(uint64_t id) {
    std::lock_guard lock(mCompletionMutex);
    // This has no effect once the event thread has taken the callback out of the map, so a
    // completion may still run after being forgotten.
    mCompletions.erase(id);
}

void AudioEngine::waitForDecoders(int frames) {
    for (auto& deck : mDecks) {
        deck.node->waitForDecodedFrames(frames);
    }
}

void AudioEngine::postCompletion(uint64_t id, int64_t endTime) noexcept {
    Finished finished{id, endTime};
    mFinished.write(&finished, 1);
    mEventWakeup.signal();
}

void AudioEngine::render(float* interleaved, int frames) noexcept {
    while (frames > 0) {
        // The scratch buffer holds kMaxChunk frames, so longer requests are split: 2 * kMaxChunk +
        // 1 frames become two full chunks and one of a single frame.
        const int chunk = std::min(frames, kMaxChunk);
        renderChunk(interleaved, chunk);
        interleaved += static_cast<size_t>(chunk) * kOutputChannels;
        frames -= chunk;
    }
}

void AudioEngine::renderChunk(float* out, int frames) noexcept {
    const int64_t now = mSampleTime;
    const size_t samples = static_cast<size_t>(frames) * kOutputChannels;
    std::fill_n(out, samples, 0.0f);
    for (auto& deck : mDecks) {
        float* chain = mChain.data();
        deck.node->render(chain, frames, now);
        deck.stage->process(chain, frames);
        if (mChainChannels == 1) {
            // Mono plays on both sides at full level.
            for (int f = 0; f < frames; ++f) {
                out[2 * f] += chain[f];
                out[2 * f + 1] += chain[f];
            }
        } else {
            for (size_t i = 0; i < samples; ++i) {
                out[i] += chain[i];
            }
        }
    }
    // Volume comes before the observers, which therefore see the mix as it goes to the output.
    const float volume = mMasterVolume.load(std::memory_order_relaxed);
    if (volume != 1.0f) {
        for (size_t i = 0; i < samples; ++i) {
            out[i] *= volume;
        }
    }
    for (auto& observer : mObservers) {
        if (RenderNotify notify = observer.notify.load(std::memory_order_acquire)) {
            notify(observer.context.load(std::memory_order_relaxed), out, kOutputChannels, frames);
        }
    }
    // Neither stop nor a new format resets this clock, so end times already queued stay comparable
    // with mRenderedEnd.
    mSampleTime = now + frames;
    mLastRenderTime.store(now, std::memory_order_release);
    mRenderedEnd.store(now + frames, std::memory_order_release);
}

void AudioEngine::runEvents(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "audio-events");
    std::vector<Finished> pending;
    int64_t lastHeard = INT64_MIN;
    auto recheck = kShortestRecheck;
    while (!stop.stop_requested()) {
        Finished finished;
        while (mFinished.read(&finished, 1) == 1) {
            pending.push_back(finished);
        }
        // "Heard" means rendered and then carried through the output's latency.
        const int rate = mSampleRate;
        // At 48000 Hz a latency of 0.02 s is 960 frames, so with 48000 frames rendered, those
        // before 47040 count as heard.
        const auto latency = static_cast<int64_t>(std::llround(mOutput->latencySeconds() * rate));
        const int64_t heard = mRenderedEnd.load(std::memory_order_acquire) - latency;
        int64_t nextDue = INT64_MAX;
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->endTime > heard) {
                nextDue = std::min(nextDue, it->endTime);
                ++it;
                continue;
            }
            // The callback is moved out under the lock and called after it is released, so it can
            // register or forget completions without deadlock.
            std::function<void()> completion;
            {
                std::lock_guard lock(mCompletionMutex);
                auto found = mCompletions.find(it->id);
                if (found != mCompletions.end()) {
                    completion = std::move(found->second);
                    mCompletions.erase(found);
                }
            }
            it = pending.erase(it);
            if (completion) {
                completion();
            }
        }
        if (pending.empty()) {
            mEventWakeup.wait();
            // Resetting this makes the next pending completion start again from the shortest
            // recheck.
            lastHeard = INT64_MIN;
            continue;
        }
        // While the output renders, what was heard moves on at the sample rate; while it
        // does not (stopped, suspended), looking again soon would find nothing new.
        recheck = heard == lastHeard ? std::min(recheck * 2, kLongestRecheck) : kShortestRecheck;
        lastHeard = heard;
        // With 4800 frames still to be heard at 48000 Hz the wait is 100 ms. If nothing renders,
        // the lower bound doubles from 10 ms at each look up to 640 ms; a new completion's signal
        // can end the wait early.
        const auto due = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(static_cast<double>(nextDue - heard) / std::max(rate, 1)));
        mEventWakeup.wait(std::clamp<std::chrono::nanoseconds>(due, recheck, kLongestRecheck));
    }
}

} // namespace vorrata
