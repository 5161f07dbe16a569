#pragma once

#include "audio/AudioFormat.h"
#include "audio/NormalizationGain.h"
#include "library/PlaybackContext.h"
#include "library/Track.h"
#include "library/TrackLoudness.h"
#include "playback/RepeatMode.h"
#include "playback/StoredPlayback.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace vorrata {

class AudioEngine;
class AudioFile;
class AudioOutput;
class LoopClock;
class LoopTimer;
class MeterTap;
class OpenWorker;
class PlayerDecks;
class RandomSource;
class SpectrumAnalyzer;
struct SyncedMeter;

/**
 * The one audio player: the queue in its natural and its played order, shuffle and repeat,
 * the transport, and the two decks under it that hand over gaplessly.
 *
 * Every schedule on the active deck carries a token (`epoch`); a deck's completion arrives
 * on the engine's event thread, hops to the main thread and is dropped unless it carries
 * the current token, so stopped, sought or replaced schedules never move the queue. While
 * a track plays the ticker (every 0.5 s) arms the next one on the idle deck, where it
 * starts at the exact sample the current one ends, and promotes it once it has started.
 * A fresh start (user skip, format change, refused arm) is the only place with a gap.
 *
 * Files are opened on a worker thread, never on the main thread: a start or an arm asks
 * for the open and carries on when the opened file comes back. Until then the current
 * track plays on and no state changes; an answer that a later start, stop, seek or queue
 * change made stale is dropped.
 *
 * Main thread only. Setting an observed property to an equal value emits nothing.
 */
class Player final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isStopped READ isStopped NOTIFY isStoppedChanged)
    Q_PROPERTY(double positionSec READ positionSec NOTIFY positionSecChanged)
    Q_PROPERTY(double durationSec READ durationSec NOTIFY durationSecChanged)
    Q_PROPERTY(int seekCount READ seekCount NOTIFY seekCountChanged)
    Q_PROPERTY(bool shuffleEnabled READ shuffleEnabled NOTIFY shuffleEnabledChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(float volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(QList<float> meterLevels READ meterLevelsList NOTIFY meterLevelsChanged)

public:
    static constexpr int kMeterBands = 16;
    static constexpr int kMeterFftSize = 1024;
    static constexpr double kMeterSampleRate = 44100;
    static constexpr double kArmLeadSeconds = 1.0;
    static constexpr double kRestartAfterSeconds = 3.0;

    using FavoriteIds = std::unordered_set<std::string>;
    /** Opens a file for playing; runs on the player's worker thread and throws on failure. */
    using FileOpener = std::function<std::shared_ptr<AudioFile>(const std::filesystem::path&)>;

    /**
     * A player rendering into `output`, its loops timed by `clock` (which must outlive it),
     * shuffling with draws from `random` (none: the system's secure source). Attaches both
     * decks to a new engine, connected with no format until the first track. Main thread.
     */
    Player(std::unique_ptr<AudioOutput> output, LoopClock& clock,
           std::unique_ptr<RandomSource> random = nullptr, QObject* parent = nullptr);
    ~Player() override;
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Observed state.
    [[nodiscard]] const std::optional<Track>& currentTrack() const noexcept {
        return mCurrentTrack;
    }
    [[nodiscard]] bool isPlaying() const noexcept { return mIsPlaying; }
    [[nodiscard]] bool isStopped() const noexcept { return mIsStopped; }
    [[nodiscard]] double positionSec() const noexcept { return mPositionSec; }
    [[nodiscard]] double durationSec() const noexcept { return mDurationSec; }
    [[nodiscard]] int seekCount() const noexcept { return mSeekCount; }
    [[nodiscard]] RepeatMode repeatMode() const noexcept { return mRepeatMode; }
    [[nodiscard]] bool shuffleEnabled() const noexcept { return mShuffleEnabled; }
    [[nodiscard]] const std::vector<Track>& queue() const noexcept { return mQueue; }
    [[nodiscard]] const std::vector<Track>& naturalQueue() const noexcept { return mNaturalQueue; }
    [[nodiscard]] const std::vector<int64_t>& shuffleOrder() const noexcept {
        return mShuffleOrder;
    }
    [[nodiscard]] int currentIndex() const noexcept { return mCurrentIndex; }
    [[nodiscard]] const std::vector<float>& meterLevels() const noexcept { return mMeterLevels; }
    [[nodiscard]] const std::optional<PlaybackContext>& activeContext() const noexcept {
        return mActiveContext;
    }
    [[nodiscard]] float volume() const noexcept { return mVolume; }
    [[nodiscard]] std::optional<double> pendingResumeSec() const noexcept {
        return mPendingResumeSec;
    }

    // Hooks, set once by the application; each may be absent. All run on the main thread.
    void setOnStateChange(std::function<void()> hook) { mOnStateChange = std::move(hook); }
    void setOnPositionTick(std::function<void()> hook) { mOnPositionTick = std::move(hook); }
    void setOnPlay(std::function<void(const Track&, const PlaybackContext&)> hook) {
        mOnPlay = std::move(hook);
    }
    void setOnLyricsPriority(std::function<void(const std::vector<std::string>&)> hook) {
        mOnLyricsPriority = std::move(hook);
    }
    /** Favourite ids for the weighted shuffle; none from the hook means a plain shuffle. */
    void setFavoritesForShuffle(std::function<std::optional<FavoriteIds>()> hook) {
        mFavoritesForShuffle = std::move(hook);
    }
    /** The normalisation switch; without the hook normalisation is on. */
    void setNormalizationEnabled(std::function<bool()> hook) {
        mNormalizationEnabled = std::move(hook);
    }
    /** The stored loudness of a song; none falls back to the figures in the `Track`. */
    void setLoudnessLookup(std::function<std::optional<TrackLoudness>(const std::string&)> hook) {
        mLoudnessLookup = std::move(hook);
    }
    void setOnMeterLevels(std::function<void(const std::vector<float>&)> hook) {
        mOnMeterLevels = std::move(hook);
    }
    /**
     * Whether anything shows the meter (true at first). While nothing does, the meter loop
     * rests even during playback; shown again, it takes up the levels of what is heard then,
     * or falls back to zero when nothing plays.
     */
    void setMeterShown(bool shown);
    /** How files are opened; without it `AudioFile::open`. Opens already asked for keep theirs. */
    void setFileOpener(FileOpener opener);

    // Transport. Every operation runs on the main thread and throws nothing but what a hook
    // throws; failures to open files or start the engine are logged ("[Player] ...").

    /**
     * Starts a new queue from `tracks` at `startIndex` (clamped), or from a random first
     * track in the shuffle order when `randomStart`. An empty list changes nothing.
     */
    void play(const std::vector<Track>& tracks, int64_t startIndex, bool randomStart,
              const std::optional<PlaybackContext>& context);

    /** Pauses, resumes, or starts the current track anew when stopped. False on an empty queue. */
    bool togglePlayPause();
    /** Pauses when playing; otherwise nothing. */
    void pause();
    /** The user's skip: on to the next position (wrapping with repeat one or all), else stop. */
    void next();
    /** Back one track, or to the start of this one after more than 3 s. */
    void previous();
    /**
     * Plays the queue's track at `index` (play order) from its start; the queue, its order and
     * the shuffle stay as they are. An index outside the queue changes nothing.
     */
    void playAt(int64_t index);
    void toggleShuffle();
    /**
     * Sets the shuffle flag for the next `play` (a screen's shuffle button sets it before
     * playing); the current queue's order is left as it is.
     */
    void setShuffleEnabled(bool value);
    /** Off → all → one → off. */
    void cycleRepeat();
    /** Sets the repeat mode directly (the desktop's media controls name the mode they want). */
    void selectRepeat(RepeatMode mode);
    /** Clamps to 0 ... 1, stores it and sets the engine's output volume. */
    void setVolume(float value);
    /** Puts `tracks` right after the current track (or plays them when nothing is queued). */
    void playNext(const std::vector<Track>& tracks, const std::optional<PlaybackContext>& context);
    /** Puts `tracks` at the end of the queue (or plays them when nothing is queued). */
    void addToQueue(const std::vector<Track>& tracks,
                    const std::optional<PlaybackContext>& context);
    /** Drops the armed next track unless it is still the next track with the same gain rule. */
    void rearm();

    /** Moves within the current track to `seconds` (clamped); at or past its end, `next`. */
    void seek(double seconds);
    /** Seconds into the current track as the active deck plays it now. */
    [[nodiscard]] double currentPosition() const;
    /** The queue and where it stands, for playback_state.json; none without a current track. */
    [[nodiscard]] std::optional<StoredPlayback> snapshot() const;
    /**
     * Rebuilds the queue from saved `tracks` (play order) without opening a file; the next
     * `togglePlayPause` starts the track at `index` and resumes at `positionSec`.
     */
    void restore(const std::vector<Track>& tracks, int64_t index, bool shuffle, RepeatMode repeat,
                 const std::optional<PlaybackContext>& context, double positionSec);
    /** Applies the normalisation setting to the current track at once. */
    void refreshNormalization();

    /** The band levels of what is heard now, before the user's volume; none without audio. */
    [[nodiscard]] std::optional<std::vector<float>> sampleMeterLevels();
    /** The same levels into `levels` (kept buffers, nothing allocated); false without audio. */
    bool sampleMeterLevels(std::vector<float>& levels);
    /**
     * Whether the position ticker or the meter loop will wake again: true while playing and
     * while the meter still falls back after a pause or stop, false once both rest.
     */
    [[nodiscard]] bool areLoopsRunning() const;
    /** Whether the meter loop will wake again (a part of `areLoopsRunning`). */
    [[nodiscard]] bool isMeterRunning() const;

    // The engine's side, for the application's diagnostics and for tests.
    [[nodiscard]] AudioEngine& engine() noexcept { return *mEngine; }
    [[nodiscard]] PlayerDecks& decks() noexcept { return *mDecks; }
    /** True while a next track waits on the idle deck. */
    [[nodiscard]] bool hasArmedTrack() const noexcept { return mArmed.has_value(); }
    /** True from asking for a start's or an arm's file until its answer was handled. */
    [[nodiscard]] bool isOpening() const noexcept {
        return mPendingStart.has_value() || mPendingArm.has_value();
    }

signals:
    /**
     * A track of the queue could not be started: its file is gone (`missing`) or does not play.
     * Said once the player has stopped on it, as the current track.
     */
    void trackFailed(const vorrata::Track& track, bool missing);
    void currentTrackChanged();
    void isPlayingChanged();
    void isStoppedChanged();
    void positionSecChanged();
    void durationSecChanged();
    void seekCountChanged();
    void repeatModeChanged();
    void shuffleEnabledChanged();
    void queueChanged();
    void currentIndexChanged();
    void meterLevelsChanged();
    void activeContextChanged();
    void volumeChanged();

private:
    struct Armed {
        int64_t token = 0;
        int64_t index = 0;
        Track track;
        std::shared_ptr<AudioFile> file;
        bool usesAlbumGain = false;
    };
    struct Unarmable {
        int64_t epoch = 0;
        std::string trackId;
    };
    /** A start whose file is being opened; `token` tells it from starts asked for since. */
    struct PendingStart {
        int64_t token = 0;
        int64_t index = 0;
        std::string trackId;
        std::optional<double> resumeSec;
    };
    /** An arm whose file is being opened while `epoch` was current. */
    struct PendingArm {
        int64_t token = 0;
        int64_t epoch = 0;
        int64_t index = 0;
        std::string trackId;
    };
    /** An opened next track the decks were not ready for yet (notYet); kept for the next tick. */
    struct ArmCandidate {
        int64_t epoch = 0;
        int64_t index = 0;
        std::string trackId;
        std::shared_ptr<AudioFile> file;
    };
    enum class StartResult { Started, Unreadable, Abandoned };

    void startTrack(int64_t index, std::optional<double> resumeSec = {});
    void startOpened(int64_t token, const std::shared_ptr<AudioFile>& file,
                     const std::string& failure);
    StartResult startOpenedTrack(int64_t index, const std::shared_ptr<AudioFile>& file);
    /** Opens `path` on the worker and hands the file or the failure to `done` on this thread. */
    void
    openOnWorker(const std::string& path,
                 std::function<void(const std::shared_ptr<AudioFile>&, const std::string&)> done);
    /** The index the transport steps from: where a start under way goes, else the current. */
    [[nodiscard]] int64_t transportIndex() const noexcept;
    void stop();
    void deckFinished(int64_t token);
    void didStartTrack(const Track& track, int64_t index, const std::shared_ptr<AudioFile>& file,
                       bool usesAlbumGain);
    void promoteArmed();
    void armNext();
    void armOpened(int64_t token, const std::shared_ptr<AudioFile>& file);
    void armWith(int64_t index, const std::shared_ptr<AudioFile>& file);
    [[nodiscard]] bool isNextTrack(int64_t index, const std::string& trackId) const;
    void handOverCheck();
    /** Frames between rendering and hearing, by the output's latency now. */
    [[nodiscard]] int64_t heardDelayFrames() const;
    [[nodiscard]] int64_t nextToken();
    [[nodiscard]] std::function<void()> completionFor(int64_t token);
    [[nodiscard]] NormalizationGain normalizationGain(const Track& track, bool albumGain) const;
    [[nodiscard]] bool usesAlbumGainAt(int64_t index) const;
    [[nodiscard]] std::vector<int64_t> makeShuffleOrder(const std::vector<Track>& tracks,
                                                        int64_t start, bool randomStart);
    void insertTracks(const std::vector<Track>& tracks, int64_t after);
    void readOutputConfiguration();

    void startTicker();
    void startMeterLoop();
    void tickerPass();
    void meterPass();

    void notifyStateChange();
    /** Stores `value` and emits `changed`, unless it equals what is stored. */
    template <typename T> void assign(T& field, const T& value, void (Player::*changed)());
    void setCurrentTrack(const std::optional<Track>& track);
    void setIsPlaying(bool value);
    void setIsStopped(bool value);
    void setPositionSec(double value);
    void setDurationSec(double value);
    void setRepeatMode(RepeatMode value);
    void setQueue(std::vector<Track> queue);
    void setCurrentIndex(int64_t value);
    void setActiveContext(const std::optional<PlaybackContext>& context);
    [[nodiscard]] QList<float> meterLevelsList() const;

    LoopClock& mClock;
    std::unique_ptr<RandomSource> mRandom;

    std::optional<Track> mCurrentTrack;
    bool mIsPlaying = false;
    double mPositionSec = 0;
    double mDurationSec = 0;
    int mSeekCount = 0;
    RepeatMode mRepeatMode = RepeatMode::Off;
    bool mShuffleEnabled = false;
    std::vector<Track> mQueue;
    int mCurrentIndex = -1;
    std::vector<float> mMeterLevels;
    std::optional<PlaybackContext> mActiveContext;
    float mVolume = 1.0f;

    std::function<void()> mOnStateChange;
    std::function<void()> mOnPositionTick;
    std::function<void(const Track&, const PlaybackContext&)> mOnPlay;
    std::function<void(const std::vector<std::string>&)> mOnLyricsPriority;
    std::function<std::optional<FavoriteIds>()> mFavoritesForShuffle;
    std::function<bool()> mNormalizationEnabled;
    std::function<std::optional<TrackLoudness>(const std::string&)> mLoudnessLookup;
    std::function<void(const std::vector<float>&)> mOnMeterLevels;

    // Torn down in the destructor in this order: decks (they stop the engine), engine (its
    // event thread, the only source of completions, is joined), then the tap it fed.
    std::unique_ptr<AudioEngine> mEngine;
    std::unique_ptr<MeterTap> mMeterTap;
    std::unique_ptr<PlayerDecks> mDecks;

    FileOpener mOpener;
    std::optional<PendingStart> mPendingStart;
    std::optional<PendingArm> mPendingArm;
    std::optional<ArmCandidate> mArmCandidate;

    std::shared_ptr<AudioFile> mCurrentFile;
    std::optional<Armed> mArmed;
    std::optional<Unarmable> mUnarmable;
    bool mCurrentUsesAlbumGain = false;
    double mSeekOffsetSec = 0;
    // What had been rendered when the current track was last paused: after a resume the
    // listener hears on from there, once the resumed audio has come through the output.
    double mHeardFloorSec = 0;
    int64_t mEpoch = 0;
    int64_t mLastToken = 0;
    std::vector<Track> mNaturalQueue;
    std::vector<int64_t> mShuffleOrder;

    bool mTickerRunning = false;
    int64_t mTickerPasses = 0;
    bool mMeterShown = true;
    std::chrono::steady_clock::duration mMeterLast{};
    std::unique_ptr<SyncedMeter> mMeter;
    std::unique_ptr<SpectrumAnalyzer> mMeterAnalyzer;
    std::vector<int> mDrawnLit;
    // The meter pass's own storage, kept so that a pass allocates nothing.
    std::unique_ptr<LoopTimer> mMeterTimer;
    std::vector<float> mMeterSamples;
    std::optional<std::vector<float>> mMeterInput;
    std::vector<int> mLit;

    double mOutputSampleRate = 0;
    double mOutputLatencySec = 0;
    bool mIsStopped = false;
    std::optional<double> mPendingResumeSec;

    // Destroyed first: its thread posts to this player until it is joined.
    std::unique_ptr<OpenWorker> mWorker;
};

} // namespace vorrata
