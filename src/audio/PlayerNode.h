#pragma once

#include "audio/AudioFormat.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vorrata {

class AudioEngine;
class AudioFile;
struct DeckSegment;

/**
 * A deck's player: plays one scheduled stretch of an audio file, decoded ahead on its own
 * decoder thread ("deck-decoder") into a preallocated ring of about two seconds.
 *
 * Player time counts the frames since the node started playing (negative before a
 * `playAt` start time, still counting after the data ran out, frozen while paused); it is
 * tied to engine time by the start time, so `playerTimeForNodeTime` and
 * `nodeTimeForPlayerTime` are exact. Frame k of the scheduled stretch is rendered at player
 * time k; a decoder that falls behind costs silence, never timing.
 *
 * Control methods run on the main thread. Each publishes a new program that the render
 * thread adopts at the start of its next chunk (or at once when nothing renders
 * concurrently); the render thread reports back through atomics only.
 */
class PlayerNode {
public:
    PlayerNode();
    ~PlayerNode();
    PlayerNode(const PlayerNode&) = delete;
    PlayerNode& operator=(const PlayerNode&) = delete;

    /** Joins `engine`'s graph; called by `AudioEngine::attachDeck`. */
    void attach(AudioEngine& engine) noexcept { mEngine = &engine; }

    /** Sizes the node for `format` while the engine is stopped; drops anything scheduled. */
    void prepare(const AudioFormat& format);

    /**
     * Schedules `count` frames of `file` from `startFrame` (the whole file by default),
     * replacing anything scheduled before; playback waits for `play` or `playAt`.
     * `completion` runs on the engine's event thread once the last frame has been heard.
     * Throws FfmpegError when the file can no longer be opened.
     */
    void schedule(const std::shared_ptr<AudioFile>& file, int64_t startFrame, int64_t count,
                  std::function<void()> completion);

    /** Starts (or resumes) playing at the next rendered frame. */
    void play();

    /** Starts playing so that player time 0 falls on engine time `engineTime`. */
    void playAt(int64_t engineTime);

    /** Pauses; player time stops until `play`. */
    void pause();

    /** Stops and drops what was scheduled; player time returns to 0. */
    void stop();

    [[nodiscard]] bool isPlaying() const noexcept { return mPlaying; }

    /** Engine time at the start of the last chunk this node rendered; none before any. Any thread.
     */
    [[nodiscard]] std::optional<int64_t> lastRenderTime() const noexcept;

    /** Player time at engine time `nodeTime`; none unless playing with a known start. Any thread.
     */
    [[nodiscard]] std::optional<int64_t> playerTimeForNodeTime(int64_t nodeTime) const noexcept;

    /** Engine time of player time `playerTime`; none unless playing with a known start. Any thread.
     */
    [[nodiscard]] std::optional<int64_t> nodeTimeForPlayerTime(int64_t playerTime) const noexcept;

    /**
     * The player time a paused node holds once it has taken the pause (where its stretch
     * stands: 0 for one scheduled and not yet played); none while playing or stopped, and
     * until the pause is taken. Any thread.
     */
    [[nodiscard]] std::optional<int64_t> heldPlayerTime() const noexcept;

    /**
     * Whether the render thread has taken up the stretch last scheduled (or the last stop), so
     * that the timing read after this (playerTimeForNodeTime, heldPlayerTime) is of that
     * stretch; false from a `schedule` until then, while the timing is still the old stretch's.
     * Main thread.
     */
    [[nodiscard]] bool hasTakenSchedule() const noexcept;

    /**
     * Waits at most `timeout` until the scheduled stretch has `frames` frames decoded ahead
     * (or all of it), so that a start after a flush is not asked for audio its decoder has
     * not made yet. Main thread, before `play`.
     */
    void waitUntilBuffered(int64_t frames, std::chrono::milliseconds timeout);

    /**
     * Offline outputs only, on their rendering thread: waits until the decoder has `frames`
     * frames ready (or has finished), so on-demand rendering never outruns decoding.
     */
    void waitForDecodedFrames(int frames);

    /** Renders `frames` frames of the chain's channels into `out`. Render thread only. */
    void render(float* out, int frames, int64_t engineTime) noexcept;

private:
    enum class State { Stopped, Paused, Playing };
    struct Program {
        uint64_t sequence = 0;
        DeckSegment* segment = nullptr;
        State state = State::Stopped;
        bool startAtTime = false;
        int64_t startTime = 0;
    };

    void publish(Program program);
    void adopt(const Program* program, int64_t engineTime) noexcept;
    void collect();

    AudioEngine* mEngine = nullptr;
    int mChannels = 2;
    double mSampleRate = 48000;

    // Main thread: what was published and may still be in use by the render thread.
    std::deque<std::unique_ptr<Program>> mPrograms;
    std::deque<std::unique_ptr<DeckSegment>> mSegments;
    uint64_t mNextSequence = 1;
    uint64_t mScheduleSequence = 0; // the program the last schedule or stop published
    DeckSegment* mScheduled = nullptr;
    bool mPlaying = false;

    std::atomic<const Program*> mPublished{nullptr};
    // Sequence of the program the render thread holds, stored after that program's timing.
    std::atomic<uint64_t> mInUse{0};

    // Render thread (or the caller, when nothing renders concurrently).
    const Program* mCurrent = nullptr;
    int64_t mStartTime = 0; // engine time of player time 0 while playing
    int64_t mPausedAt = 0;  // player time kept while not playing
    int64_t mDebt = 0;      // frames rendered as silence that the decoder still owes
    bool mStartPending = false;

    // Published timing, read by any thread: the last render's engine time, the engine time
    // of player time 0 while playing (kNoAnchor otherwise), and the player time held while
    // paused (kNoAnchor otherwise). The held time is stored before the anchor, so a reader
    // that finds no anchor finds the held time of the same program or a later one.
    static constexpr int64_t kNoAnchor = INT64_MIN;
    std::atomic<int64_t> mLastRender{-1};
    std::atomic<int64_t> mAnchor{kNoAnchor};
    std::atomic<int64_t> mHeld{kNoAnchor};
};

} // namespace vorrata
