#pragma once

#include "audio/AudioFormat.h"
#include "audio/AudioOutput.h"
#include "audio/SpscRing.h"
#include "audio/Wakeup.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vorrata {

class NormalizationStage;
class PlayerNode;

/**
 * The audio engine: a fixed graph of two deck chains (player node → normalisation stage),
 * summed, scaled by the master volume, shown to the render observers (the meter tap) and
 * handed to the output.
 *
 * The engine keeps a monotonic sample clock: engine time n is the n-th frame it ever
 * rendered. Nodes are started at engine times and map their own player time to it, which
 * is what makes a sample-exact hand-over between the decks possible. The render path
 * (`render` and all it calls) never allocates, locks, logs or waits: nodes receive their
 * programs through atomics, and finished segments come back through a lock-free ring to
 * the engine's event thread ("audio-events"), which runs the completions once the last
 * frame has been heard (rendered, plus the output latency). That thread sleeps until a
 * segment finishes or a pending completion falls due; it never polls.
 *
 * All methods but `render` are for the main thread unless they say otherwise.
 */
class AudioEngine {
public:
    /** Hands a task to the main thread (the application's event loop). */
    using MainPoster = std::function<void(std::function<void()>)>;

    /**
     * Called on the render thread after every rendered chunk with the final interleaved
     * stereo mix. Must not allocate, lock, log or wait.
     */
    using RenderNotify = void (*)(void* context, const float* interleaved, int channels,
                                  int frames) noexcept;

    static constexpr int kOutputChannels = 2;
    static constexpr int kMaxChunk = 1024;
    static constexpr int kDefaultSampleRate = 48000;

    /**
     * An engine rendering into `output`. `postToMain` delivers configuration-change notices
     * to the main thread; without it they run on the output's thread.
     */
    explicit AudioEngine(std::unique_ptr<AudioOutput> output, MainPoster postToMain = {});
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    /** Adds a deck chain to the graph (at most two). Call before the first `connect`. */
    void attachDeck(PlayerNode& node, NormalizationStage& stage);

    /**
     * Stops the engine when it runs and prepares every chain for `format` (none: 48 kHz
     * stereo). The output reopens at the new rate on the next `start`: the one place where
     * a gap is allowed. Anything scheduled on the nodes is dropped.
     */
    void connect(const std::optional<AudioFormat>& format);

    /** `connect` for one attached chain (the decks connect theirs one by one). */
    void connectChain(PlayerNode& node, NormalizationStage& stage,
                      const std::optional<AudioFormat>& format);

    /** The format of the last `connect`, if any. */
    [[nodiscard]] std::optional<AudioFormat> connectedFormat() const { return mFormat; }

    /** Starts the output; nothing when running. Throws the output's error. */
    void start();

    /** Stops the output; nothing when stopped. Never throws. */
    void stop() noexcept;

    [[nodiscard]] bool isRunning() const noexcept { return mRunning; }

    /** The rate the engine renders at (the connected format's, else 48 kHz). */
    [[nodiscard]] int sampleRate() const noexcept { return mSampleRate.load(); }

    /** Scales the summed decks (0 ... 1 and beyond). Any thread. */
    void setMasterVolume(float volume) noexcept { mMasterVolume.store(volume); }
    [[nodiscard]] float masterVolume() const noexcept { return mMasterVolume.load(); }

    /** Registers a render observer (up to four); false when no slot is free. */
    bool addRenderNotify(RenderNotify notify, void* context);

    /**
     * Called on the main thread when the output's device configuration changed (moved,
     * suspended, server lost); the owner restarts the engine (`stop`, `start`) to follow it.
     */
    void setConfigurationChangeHandler(std::function<void()> handler);

    /** Engine time at the start of the most recent rendered chunk; none before any. Any thread. */
    [[nodiscard]] std::optional<int64_t> lastRenderTime() const noexcept;

    /** Seconds from render to ear. Any thread. */
    [[nodiscard]] double outputLatency() const noexcept { return mOutput->latencySeconds(); }

    [[nodiscard]] AudioOutput& output() noexcept { return *mOutput; }

    /** Renders `frames` interleaved stereo frames. Render thread only; never blocks. */
    void render(float* interleaved, int frames) noexcept;

    // For the player nodes.

    /** True while a render thread other than the caller may be inside `render`. */
    [[nodiscard]] bool rendersConcurrently() const noexcept;

    /** Engine time of the next frame to be rendered. Meaningful when not rendering concurrently. */
    [[nodiscard]] int64_t nextRenderTime() const noexcept {
        return mRenderedEnd.load(std::memory_order_acquire);
    }

    /** Keeps `completion` until `postCompletion` or `forgetCompletion` with the id returned. */
    uint64_t registerCompletion(std::function<void()> completion);

    /** Drops a completion that must no longer run. Any thread but the render thread. */
    void forgetCompletion(uint64_t id);

    /** Render thread: the segment with `id` rendered its last frame just before `endTime`. */
    void postCompletion(uint64_t id, int64_t endTime) noexcept;

    /**
     * Offline outputs, before rendering `frames` frames on their thread: waits until every
     * playing node's decoder has them ready, so on-demand rendering never outruns decoding.
     */
    void waitForDecoders(int frames);

    /** Asks the output to drop what it buffered (a skip). */
    void flushOutput() noexcept { mOutput->flush(); }

private:
    struct Deck {
        PlayerNode* node = nullptr;
        NormalizationStage* stage = nullptr;
    };
    struct Finished {
        uint64_t id = 0;
        int64_t endTime = 0;
    };
    struct Observer {
        std::atomic<RenderNotify> notify{nullptr};
        std::atomic<void*> context{nullptr};
    };

    void renderChunk(float* out, int frames) noexcept;
    void runEvents(std::stop_token stop);

    std::unique_ptr<AudioOutput> mOutput;
    MainPoster mPostToMain;
    std::function<void()> mConfigurationChanged;
    std::vector<Deck> mDecks;
    std::optional<AudioFormat> mFormat;
    std::atomic<int> mSampleRate{kDefaultSampleRate};
    int mChainChannels = 2;
    bool mRunning = false;
    std::atomic<bool> mRenderThreadActive{false};
    std::atomic<float> mMasterVolume{1.0f};
    std::array<Observer, 4> mObservers;

    // Render thread only.
    std::vector<float> mChain; // one chain's chunk, sized at connect
    int64_t mSampleTime = 0;

    std::atomic<int64_t> mRenderedEnd{0};     // engine time after the last rendered frame
    std::atomic<int64_t> mLastRenderTime{-1}; // start of the last chunk, -1 before any

    SpscRing<Finished> mFinished{256}; // render thread → event thread
    Wakeup mEventWakeup;               // signalled with each record in mFinished

    // This lock guards mCompletions and mNextCompletionId.
    std::mutex mCompletionMutex;
    std::unordered_map<uint64_t, std::function<void()>> mCompletions;
    uint64_t mNextCompletionId = 1;

    std::jthread mEventThread; // last member: started after everything it uses exists
};

} // namespace vorrata
