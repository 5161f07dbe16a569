#pragma once

#include "audio/AudioFormat.h"
#include "audio/NormalizationStage.h"
#include "audio/PlayerNode.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorrata {

class AudioEngine;
class AudioFile;

/**
 * The two decks under the player. One deck is active (it plays the current track); for a
 * gapless hand-over the next file is armed on the idle deck to start at the engine sample
 * where the active file ends, corrected for the difference in limiter latency between the
 * two chains. Once the armed deck has started the player promotes it and the roles swap.
 * The decks know nothing of queues or tracks: files, frames and gains only.
 *
 * Main thread only. Completions run on the engine's event thread; callers hop to the main
 * thread before touching the decks.
 */
class PlayerDecks {
public:
    enum class ArmResult { Armed, NotYet, Refused };

    /** Two nodes and two stages at limiter off, 0 dB; deck 0 active; not armed. */
    PlayerDecks();
    PlayerDecks(const PlayerDecks&) = delete;
    PlayerDecks& operator=(const PlayerDecks&) = delete;

    /** Puts deck 0 then deck 1 (node and stage) into `engine`'s graph. */
    void attach(AudioEngine& engine);

    /**
     * Connects both chains at `format` (stopping the engine if it runs) and records it,
     * also when it is none. The caller starts the engine again.
     */
    void connect(const std::optional<AudioFormat>& format);

    /** True when connected with exactly this sample rate and channel count. */
    [[nodiscard]] bool formatMatches(const AudioFormat& format) const noexcept;

    [[nodiscard]] PlayerNode& activePlayer() noexcept { return mPlayers[mActiveIndex]; }
    [[nodiscard]] NormalizationStage& activeStage() noexcept { return mStages[mActiveIndex]; }

    /**
     * Stops both decks and schedules `file` from `startFrame` on the active deck (the whole
     * file when `startFrame` ≤ 0); does not start it. Throws FfmpegError when the file can no
     * longer be opened.
     */
    void schedule(const std::shared_ptr<AudioFile>& file, int64_t startFrame,
                  std::function<void()> completion = {});

    /**
     * Schedules the whole of `file` on the idle deck to start where the active deck ends.
     * NotYet while the active deck has no render time, or has not yet taken up its last
     * schedule; Refused when already armed, the formats differ, or less than `leadSeconds` of
     * the active file remain. A NotYet or Refused arm changes nothing. Throws FfmpegError
     * when the file can no longer be opened.
     */
    ArmResult arm(const std::shared_ptr<AudioFile>& file, bool limiterOn, double gainDb,
                  double leadSeconds, std::function<void()> completion = {});

    /**
     * True when armed and the idle deck's player time has passed 0, or passed
     * `heardDelayFrames` when the caller goes by what is heard (the output's latency).
     */
    [[nodiscard]] bool armedHasStarted(int64_t heardDelayFrames = 0) const noexcept;

    /** When armed: stops the active deck and swaps the roles. */
    void promote();

    /** When armed: stops the idle deck; the roles stay. */
    void disarm();

    /** Stops both decks; not armed afterwards. */
    void stopAll();

    /** Applies a gain to the active deck's stage. */
    void setActiveGain(bool limiterOn, double gainDb) noexcept;

    [[nodiscard]] int activeIndex() const noexcept { return mActiveIndex; }
    [[nodiscard]] int64_t activeEndFrame() const noexcept { return mActiveEndFrame; }
    [[nodiscard]] int64_t armedEndFrame() const noexcept { return mArmedEndFrame; }
    [[nodiscard]] bool isArmed() const noexcept { return mIsArmed; }
    [[nodiscard]] const std::optional<AudioFormat>& connectedFormat() const noexcept {
        return mConnectedFormat;
    }
    [[nodiscard]] PlayerNode& player(int index) noexcept { return mPlayers[index]; }
    [[nodiscard]] NormalizationStage& stage(int index) noexcept { return mStages[index]; }

private:
    PlayerNode& idlePlayer() noexcept { return mPlayers[1 - mActiveIndex]; }
    NormalizationStage& idleStage() noexcept { return mStages[1 - mActiveIndex]; }

    std::array<PlayerNode, 2> mPlayers;
    std::array<NormalizationStage, 2> mStages;
    int mActiveIndex = 0;
    std::optional<AudioFormat> mConnectedFormat;
    int64_t mActiveEndFrame = 0;
    int64_t mArmedEndFrame = 0;
    bool mIsArmed = false;
};

} // namespace vorrata
