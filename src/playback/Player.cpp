#include "playback/Player.h"

#include "audio/AudioEngine.h"
#include "audio/AudioFile.h"
#include "audio/AudioOutput.h"
#include "audio/MeterTap.h"
#include "audio/PlayerDecks.h"
#include "audio/SpectrumAnalyzer.h"
#include "audio/SyncedMeter.h"
#include "base/Log.h"
#include "library/RandomSource.h"
#include "playback/LoopClock.h"
#include "playback/OpenWorker.h"
#include "playback/QueueEngine.h"
#include "playback/QueueOps.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>

namespace vorrata {

namespace {

constexpr std::string_view kLog = "Player";

std::string lastPathComponent(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

} // namespace

Player::Player(std::unique_ptr<AudioOutput> output, LoopClock& clock,
               std::unique_ptr<RandomSource> random, QObject* parent)
    : QObject(parent), mClock(clock), mRandom(random ? std::move(random) : makeSystemRandom()),
      mMeterLevels(kMeterBands, 0.0f), mMeterTap(std::make_unique<MeterTap>()),
      mDecks(std::make_unique<PlayerDecks>()), mMeter(std::make_unique<SyncedMeter>(kMeterBands)),
      mMeterAnalyzer(
          std::make_unique<SpectrumAnalyzer>(kMeterBands, kMeterFftSize, kMeterSampleRate)),
      mDrawnLit(kMeterBands, 0), mWorker(std::make_unique<OpenWorker>()) {
    // The engine's notices and the decks' completions come from its own threads; they only
    // queue a call here, which Qt drops if the player is gone by then.
    mEngine = std::make_unique<AudioEngine>(std::move(output), [this](std::function<void()> task) {
        QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
    });
    mDecks->attach(*mEngine);
    mDecks->connect(std::nullopt);
    mEngine->setConfigurationChangeHandler([this] { readOutputConfiguration(); });
}

Player::~Player() {
    mWorker.reset();
    mDecks.reset();
    mEngine.reset();
    mMeterTap.reset();
}

void Player::setFileOpener(FileOpener opener) {
    mOpener = std::move(opener);
}

// ---- Transport --------------------------------------------------------------------------

void Player::play(const std::vector<Track>& tracks, int64_t startIndex, bool randomStart,
                  const std::optional<PlaybackContext>& context) {
    if (tracks.empty()) {
        return;
    }
    const auto count = static_cast<int64_t>(tracks.size());
    mNaturalQueue = tracks;
    setActiveContext(context);
    setIsStopped(false);
    const int64_t clamped = std::clamp<int64_t>(startIndex, 0, count - 1);
    int64_t start = randomStart ? 0 : clamped;
    if (mShuffleEnabled) {
        mShuffleOrder = makeShuffleOrder(tracks, randomStart ? startIndex : clamped, randomStart);
        std::vector<Track> ordered;
        ordered.reserve(mShuffleOrder.size());
        for (int64_t natural : mShuffleOrder) {
            ordered.push_back(tracks[static_cast<size_t>(natural)]);
        }
        setQueue(std::move(ordered));
        start = 0;
    } else {
        setQueue(tracks);
        mShuffleOrder.resize(tracks.size());
        for (int64_t i = 0; i < count; ++i) {
            mShuffleOrder[static_cast<size_t>(i)] = i;
        }
    }
    setCurrentIndex(start);
    startTrack(start);
    startTicker();
}

bool Player::togglePlayPause() {
    if (mQueue.empty()) {
        return false;
    }
    handOverCheck();
    if (mIsPlaying) {
        // A pause also calls off a skip whose file is still opening.
        mPendingStart.reset();
        mDecks->disarm();
        mArmed.reset();
        mDecks->activePlayer().pause();
        setIsPlaying(false);
    } else if (mIsStopped) {
        const std::optional<double> resume = std::exchange(mPendingResumeSec, std::nullopt);
        // The resume is a seek once the track has started, as a user's seek would be.
        startTrack(std::max(mCurrentIndex, 0), resume && *resume > 0 ? resume : std::nullopt);
    } else {
        if (!mEngine->isRunning()) {
            try {
                mEngine->start();
            } catch (const std::exception&) {
                // Resuming tells the node to play regardless; a dead device shows up as
                // silence and the next fresh start reports it.
                logCaught(kLog, "engine start on resume failed");
            }
        }
        mHeardFloorSec = currentPosition();
        mDecks->activePlayer().play();
        setIsPlaying(true);
    }
    startTicker();
    notifyStateChange();
    return true;
}

void Player::pause() {
    if (!mIsPlaying) {
        return;
    }
    handOverCheck();
    mPendingStart.reset();
    mDecks->disarm();
    mArmed.reset();
    mDecks->activePlayer().pause();
    setIsPlaying(false);
    notifyStateChange();
}

void Player::next() {
    handOverCheck();
    const auto n = QueueOps::nextIndex(transportIndex(), static_cast<int64_t>(mQueue.size()),
                                       mRepeatMode, true);
    if (!n) {
        stop();
        return;
    }
    startTrack(*n);
}

void Player::previous() {
    handOverCheck();
    const auto count = static_cast<int64_t>(mQueue.size());
    if (count == 0) {
        startTrack(0);
        return;
    }
    // Skipping back again while a skip is still opening steps from where that one goes.
    const auto index =
        mPendingStart ? QueueOps::previousIndex(mPendingStart->index, count, mRepeatMode, 0.0)
                      : QueueOps::previousIndex(mCurrentIndex, count, mRepeatMode, mPositionSec);
    if (!index) {
        seek(0);
        return;
    }
    startTrack(*index);
}

void Player::playAt(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(mQueue.size())) {
        return;
    }
    handOverCheck();
    // A jump starts the chosen song from its beginning: a stored resume point was another's.
    mPendingResumeSec.reset();
    startTrack(index);
}

void Player::toggleShuffle() {
    handOverCheck();
    setShuffleEnabled(!mShuffleEnabled);
    mDecks->disarm();
    mArmed.reset();
    if (mQueue.empty() || mCurrentIndex < 0 ||
        mCurrentIndex >= static_cast<int64_t>(mShuffleOrder.size())) {
        return;
    }
    const int64_t current = mShuffleOrder[static_cast<size_t>(mCurrentIndex)];
    if (mShuffleEnabled) {
        mShuffleOrder = makeShuffleOrder(mNaturalQueue, current, false);
        std::vector<Track> ordered;
        ordered.reserve(mShuffleOrder.size());
        for (int64_t natural : mShuffleOrder) {
            ordered.push_back(mNaturalQueue[static_cast<size_t>(natural)]);
        }
        setQueue(std::move(ordered));
        setCurrentIndex(0);
    } else {
        setQueue(mNaturalQueue);
        mShuffleOrder.resize(mNaturalQueue.size());
        for (size_t i = 0; i < mShuffleOrder.size(); ++i) {
            mShuffleOrder[i] = static_cast<int64_t>(i);
        }
        setCurrentIndex(current);
    }
    notifyStateChange();
}

void Player::cycleRepeat() {
    switch (mRepeatMode) {
    case RepeatMode::Off:
        selectRepeat(RepeatMode::All);
        break;
    case RepeatMode::All:
        selectRepeat(RepeatMode::One);
        break;
    case RepeatMode::One:
        selectRepeat(RepeatMode::Off);
        break;
    }
}

void Player::selectRepeat(RepeatMode mode) {
    handOverCheck();
    setRepeatMode(mode);
    rearm();
    notifyStateChange();
}

void Player::setVolume(float value) {
    // NaN compares false both ways and would slip through std::clamp.
    const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    assign(mVolume, clamped, &Player::volumeChanged);
    mEngine->setMasterVolume(mVolume);
}

void Player::playNext(const std::vector<Track>& tracks,
                      const std::optional<PlaybackContext>& context) {
    if (tracks.empty()) {
        return;
    }
    if (mQueue.empty() || mCurrentIndex < 0) {
        play(tracks, 0, false, context);
        return;
    }
    handOverCheck();
    insertTracks(tracks, mCurrentIndex);
}

void Player::addToQueue(const std::vector<Track>& tracks,
                        const std::optional<PlaybackContext>& context) {
    if (tracks.empty()) {
        return;
    }
    if (mQueue.empty() || mCurrentIndex < 0) {
        play(tracks, 0, false, context);
        return;
    }
    insertTracks(tracks, static_cast<int64_t>(mQueue.size()) - 1);
}

void Player::insertTracks(const std::vector<Track>& tracks, int64_t after) {
    auto inserted = QueueEngine::insertNext<Track>(
        tracks, after, QueueEngine::Queue<Track>{mQueue, mNaturalQueue, mShuffleOrder});
    mNaturalQueue = std::move(inserted.natural);
    mShuffleOrder = std::move(inserted.shuffleOrder);
    setQueue(std::move(inserted.play));
    rearm();
    notifyStateChange();
}

void Player::rearm() {
    if (!mArmed) {
        return;
    }
    const auto n =
        QueueOps::nextIndex(mCurrentIndex, static_cast<int64_t>(mQueue.size()), mRepeatMode, false);
    const bool keep = n && *n == mArmed->index &&
                      mQueue[static_cast<size_t>(*n)].id == mArmed->track.id &&
                      usesAlbumGainAt(*n) == mArmed->usesAlbumGain;
    if (!keep) {
        mDecks->disarm();
        mArmed.reset();
    }
}

// ---- Track start, completion and hand-over ------------------------------------------------

void Player::startTrack(int64_t index, std::optional<double> resumeSec) {
    const auto count = static_cast<int64_t>(mQueue.size());
    if (count == 0 || index < 0 || index >= count) {
        return;
    }
    const Track& track = mQueue[static_cast<size_t>(index)];
    const int64_t token = nextToken();
    mPendingStart = PendingStart{token, index, track.id, resumeSec};
    openOnWorker(track.filePath,
                 [this, token](const std::shared_ptr<AudioFile>& file, const std::string& failure) {
                     startOpened(token, file, failure);
                 });
}

void Player::startOpened(int64_t token, const std::shared_ptr<AudioFile>& file,
                         const std::string& opened) {
    if (!mPendingStart || mPendingStart->token != token) {
        return; // a later start, a stop or a pause took over meanwhile
    }
    PendingStart pending = std::move(*mPendingStart);
    mPendingStart.reset();
    const auto count = static_cast<int64_t>(mQueue.size());
    if (pending.index >= count ||
        mQueue[static_cast<size_t>(pending.index)].id != pending.trackId) {
        // The queue was reordered or edited under the open: follow the track where it went,
        // or, when it left the queue, start what stands at its place now.
        const auto moved = std::find_if(mQueue.begin(), mQueue.end(), [&](const Track& track) {
            return track.id == pending.trackId;
        });
        if (moved == mQueue.end()) {
            startTrack(pending.index, pending.resumeSec);
            return;
        }
        pending.index = static_cast<int64_t>(moved - mQueue.begin());
    }
    std::string failure = opened;
    if (file) {
        switch (startOpenedTrack(pending.index, file)) {
        case StartResult::Started:
            if (pending.resumeSec && mCurrentIndex == pending.index && !mIsStopped) {
                seek(*pending.resumeSec);
            }
            return;
        case StartResult::Abandoned:
            return;
        case StartResult::Unreadable:
            failure = "the file can no longer be read";
            break;
        }
    }
    // The queue stops on the song that failed, whichever way it was reached: walking on would
    // pass over every song of a folder that went away one after another, and the window's
    // notice would name only the last. The panel and the position line name the failed song,
    // which a refresh plays on from once its file is found again.
    const Track failed = mQueue[static_cast<size_t>(pending.index)];
    log(kLog, "cannot open " + lastPathComponent(failed.filePath) + ": " + failure);
    setCurrentTrack(failed);
    setCurrentIndex(pending.index);
    setDurationSec(static_cast<double>(failed.durationMs) / 1000.0);
    stop();
    std::error_code error;
    emit trackFailed(failed, !std::filesystem::exists(failed.filePath, error));
}

void Player::openOnWorker(
    const std::string& path,
    std::function<void(const std::shared_ptr<AudioFile>&, const std::string&)> done) {
    FileOpener opener = mOpener;
    mWorker->post([this, opener = std::move(opener), path, done = std::move(done)]() mutable {
        std::shared_ptr<AudioFile> file;
        std::string failure;
        try {
            file = opener ? opener(path) : AudioFile::open(path);
            if (!file) {
                failure = "nothing was opened";
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // The worker is joined before the player goes, so `this` is alive here; Qt drops
        // the call if the player is destroyed before it runs.
        QMetaObject::invokeMethod(
            this,
            [done = std::move(done), file = std::move(file), failure = std::move(failure)] {
                done(file, failure);
            },
            Qt::QueuedConnection);
    });
}

int64_t Player::transportIndex() const noexcept {
    return mPendingStart ? mPendingStart->index : mCurrentIndex;
}

Player::StartResult Player::startOpenedTrack(int64_t index,
                                             const std::shared_ptr<AudioFile>& file) {
    const AudioFormat format = file->processingFormat();
    mEpoch = nextToken();
    mDecks->stopAll();
    mArmed.reset();
    if (!mDecks->formatMatches(format)) {
        mDecks->connect(format);
    }
    if (!mEngine->isRunning()) {
        try {
            mEngine->start();
        } catch (const std::exception& e) {
            log(kLog, std::string("engine start failed: ") + e.what());
            return StartResult::Abandoned;
        }
    }
    mMeterTap->attach(*mEngine);
    readOutputConfiguration();
    const bool albumGain = usesAlbumGainAt(index);
    const Track track = mQueue[static_cast<size_t>(index)];
    const NormalizationGain gain = normalizationGain(track, albumGain);
    mDecks->setActiveGain(gain.limiterOn, gain.gainDb);
    try {
        mDecks->schedule(file, 0, completionFor(mEpoch));
    } catch (const std::exception&) {
        logCaught(kLog, "scheduling " + file->path().filename().string() + " failed");
        return StartResult::Unreadable;
    }
    mDecks->activePlayer().play();
    didStartTrack(track, index, file, albumGain);
    return StartResult::Started;
}

void Player::stop() {
    mPendingStart.reset();
    mEpoch = nextToken();
    mDecks->stopAll();
    mArmed.reset();
    setIsPlaying(false);
    setIsStopped(true);
    setPositionSec(0);
    notifyStateChange();
}

void Player::deckFinished(int64_t token) {
    // While a start's file is opening, that start decides what plays next.
    if (token != mEpoch || mPendingStart) {
        return;
    }
    const auto n =
        QueueOps::nextIndex(mCurrentIndex, static_cast<int64_t>(mQueue.size()), mRepeatMode, false);
    if (!n) {
        stop();
        return;
    }
    if (mArmed && mArmed->index == *n && mQueue[static_cast<size_t>(*n)].id == mArmed->track.id) {
        promoteArmed();
        return;
    }
    startTrack(*n);
}

void Player::didStartTrack(const Track& track, int64_t index,
                           const std::shared_ptr<AudioFile>& file, bool usesAlbumGain) {
    const double rate = file->processingFormat().sampleRate;
    setDurationSec(rate > 0 ? static_cast<double>(file->length()) / rate
                            : static_cast<double>(track.durationMs) / 1000.0);
    mCurrentUsesAlbumGain = usesAlbumGain;
    mCurrentFile = file;
    setCurrentTrack(track);
    setCurrentIndex(index);
    mSeekOffsetSec = 0;
    mHeardFloorSec = 0;
    setPositionSec(0);
    setIsPlaying(true);
    setIsStopped(false);
    if (mActiveContext && mOnPlay) {
        mOnPlay(track, *mActiveContext);
    }
    if (mOnLyricsPriority) {
        std::vector<std::string> ids{track.id};
        const auto end = std::min<int64_t>(index + 4, static_cast<int64_t>(mQueue.size()));
        for (int64_t i = index + 1; i < end; ++i) {
            ids.push_back(mQueue[static_cast<size_t>(i)].id);
        }
        mOnLyricsPriority(ids);
    }
    startTicker();
    notifyStateChange();
}

void Player::promoteArmed() {
    if (!mArmed) {
        return;
    }
    Armed armed = std::move(*mArmed);
    mArmed.reset();
    mEpoch = armed.token;
    mDecks->promote();
    didStartTrack(armed.track, armed.index, armed.file, armed.usesAlbumGain);
}

void Player::armNext() {
    if (mArmed || !mIsPlaying || mIsStopped || mCurrentIndex < 0 || mPendingStart) {
        return;
    }
    const auto n =
        QueueOps::nextIndex(mCurrentIndex, static_cast<int64_t>(mQueue.size()), mRepeatMode, false);
    if (!n) {
        return;
    }
    const Track& track = mQueue[static_cast<size_t>(*n)];
    if (mUnarmable && mUnarmable->epoch == mEpoch && mUnarmable->trackId == track.id) {
        return;
    }
    if (mArmCandidate && mArmCandidate->epoch == mEpoch && mArmCandidate->index == *n &&
        mArmCandidate->trackId == track.id) {
        const std::shared_ptr<AudioFile> file = mArmCandidate->file;
        armWith(*n, file);
        return;
    }
    mArmCandidate.reset();
    if (mPendingArm && mPendingArm->epoch == mEpoch && mPendingArm->index == *n &&
        mPendingArm->trackId == track.id) {
        return; // its file is still opening
    }
    const int64_t token = nextToken();
    mPendingArm = PendingArm{token, mEpoch, *n, track.id};
    openOnWorker(track.filePath, [this, token](const std::shared_ptr<AudioFile>& file,
                                               const std::string&) { armOpened(token, file); });
}

bool Player::isNextTrack(int64_t index, const std::string& trackId) const {
    const auto n =
        QueueOps::nextIndex(mCurrentIndex, static_cast<int64_t>(mQueue.size()), mRepeatMode, false);
    return n && *n == index && mQueue[static_cast<size_t>(index)].id == trackId;
}

void Player::armOpened(int64_t token, const std::shared_ptr<AudioFile>& file) {
    if (!mPendingArm || mPendingArm->token != token) {
        return;
    }
    const PendingArm pending = std::move(*mPendingArm);
    mPendingArm.reset();
    // Late for a track that is no longer next, or for a schedule that was replaced, paused or
    // stopped meanwhile: dropped; the ticker asks again for whatever is next now.
    if (pending.epoch != mEpoch || mArmed || !mIsPlaying || mIsStopped || mPendingStart ||
        !isNextTrack(pending.index, pending.trackId)) {
        return;
    }
    if (!file || !mDecks->formatMatches(file->processingFormat())) {
        // The reason is said once, when the track's turn comes and it is started for real.
        mUnarmable = Unarmable{mEpoch, pending.trackId};
        return;
    }
    mArmCandidate = ArmCandidate{mEpoch, pending.index, pending.trackId, file};
    armWith(pending.index, file);
}

void Player::armWith(int64_t index, const std::shared_ptr<AudioFile>& file) {
    const Track& track = mQueue[static_cast<size_t>(index)];
    const bool albumGain = usesAlbumGainAt(index);
    const int64_t token = nextToken();
    const NormalizationGain gain = normalizationGain(track, albumGain);
    PlayerDecks::ArmResult result = PlayerDecks::ArmResult::Refused;
    try {
        result =
            mDecks->arm(file, gain.limiterOn, gain.gainDb, kArmLeadSeconds, completionFor(token));
    } catch (const std::exception&) {
        logCaught(kLog, "arming " + file->path().filename().string() + " failed");
        result = PlayerDecks::ArmResult::Refused;
    }
    switch (result) {
    case PlayerDecks::ArmResult::Armed:
        mArmCandidate.reset();
        mArmed = Armed{token, index, track, file, albumGain};
        break;
    case PlayerDecks::ArmResult::NotYet:
        break;
    case PlayerDecks::ArmResult::Refused:
        mArmCandidate.reset();
        mUnarmable = Unarmable{mEpoch, track.id};
        break;
    }
}

void Player::handOverCheck() {
    if (mArmed && mDecks->armedHasStarted(heardDelayFrames())) {
        promoteArmed();
    }
}

int64_t Player::heardDelayFrames() const {
    const auto& format = mDecks->connectedFormat();
    const double rate = format ? format->sampleRate : 0.0;
    return static_cast<int64_t>(std::llround(std::max(0.0, mEngine->outputLatency()) * rate));
}

int64_t Player::nextToken() {
    if (mLastToken == std::numeric_limits<int64_t>::max()) {
        std::terminate();
    }
    return ++mLastToken;
}

std::function<void()> Player::completionFor(int64_t token) {
    // Runs on the engine's event thread: touch nothing, only queue the call. The engine is
    // joined before the player goes, and Qt drops calls queued for a destroyed object.
    return [this, token] {
        QMetaObject::invokeMethod(
            this, [this, token] { deckFinished(token); }, Qt::QueuedConnection);
    };
}

NormalizationGain Player::normalizationGain(const Track& track, bool albumGain) const {
    if (mNormalizationEnabled && !mNormalizationEnabled()) {
        return NormalizationGain::unity();
    }
    TrackLoudness loudness = track.loudness();
    if (mLoudnessLookup) {
        if (auto stored = mLoudnessLookup(track.id)) {
            loudness = *stored;
        }
    }
    return Normalization::gain(loudness, albumGain, Normalization::kTargetLufs);
}

bool Player::usesAlbumGainAt(int64_t index) const {
    std::vector<QueueSlot> queueSlots;
    queueSlots.reserve(mQueue.size());
    for (const auto& track : mQueue) {
        queueSlots.push_back(track.queueSlot());
    }
    return Normalization::usesAlbumGain(queueSlots, index, mShuffleEnabled);
}

std::vector<int64_t> Player::makeShuffleOrder(const std::vector<Track>& tracks, int64_t start,
                                              bool randomStart) {
    if (mFavoritesForShuffle) {
        if (auto favorites = mFavoritesForShuffle()) {
            std::vector<bool> flags;
            flags.reserve(tracks.size());
            for (const auto& track : tracks) {
                flags.push_back(favorites->count(track.id) > 0);
            }
            return Track::shuffled(flags, start, randomStart, *mRandom);
        }
    }
    return QueueOps::shuffledOrder(static_cast<int64_t>(tracks.size()), start, randomStart,
                                   *mRandom);
}

void Player::readOutputConfiguration() {
    mOutputSampleRate = mEngine->sampleRate();
    mOutputLatencySec = mEngine->outputLatency();
}

// ---- Seek, snapshot and restore -----------------------------------------------------------

void Player::seek(double seconds) {
    if (!mCurrentFile || !(mDurationSec > 0)) {
        return;
    }
    double t = seconds > 0 ? seconds : 0;
    t = std::min(mDurationSec, t);
    const double rate = mCurrentFile->processingFormat().sampleRate;
    const auto startFrame = static_cast<int64_t>(rate * t);
    if (mCurrentFile->length() - startFrame < 1) {
        next();
        return;
    }
    mEpoch = nextToken();
    const bool wasPlaying = mIsPlaying;
    mArmed.reset();
    try {
        mDecks->schedule(mCurrentFile, startFrame, completionFor(mEpoch));
    } catch (const std::exception& e) {
        // The file went away under a paused or playing track: what was scheduled is gone,
        // so the track has ended here.
        log(kLog, "cannot open " + mCurrentFile->path().filename().string() + ": " + e.what());
        stop();
        return;
    }
    mSeekOffsetSec = t;
    mHeardFloorSec = t;
    setPositionSec(t);
    ++mSeekCount;
    emit seekCountChanged();
    setIsStopped(false);
    if (wasPlaying) {
        mDecks->activePlayer().play();
    } else {
        setIsPlaying(false);
    }
    notifyStateChange();
}

double Player::currentPosition() const {
    PlayerNode& node = mDecks->activePlayer();
    const auto& format = mDecks->connectedFormat();
    // Until the render thread takes up a new stretch (a seek's, a start's; a paused output may
    // not render for as long as the pause lasts) the node's clock is the old stretch's: the
    // position is where the new one begins.
    if (!node.hasTakenSchedule()) {
        return mSeekOffsetSec;
    }
    if (const auto renderTime = node.lastRenderTime(); renderTime && format) {
        // Once the render thread has taken a pause (and until it takes the resume), the node
        // maps no engine time to player time; it holds where it stopped, which is what was
        // heard last.
        auto playerTime = node.playerTimeForNodeTime(*renderTime);
        if (!playerTime) {
            playerTime = node.heldPlayerTime();
        }
        if (playerTime && format->sampleRate > 0) {
            const double rendered =
                std::max(0.0, static_cast<double>(*playerTime) / format->sampleRate) +
                mSeekOffsetSec;
            if (!node.isPlaying()) {
                return rendered; // paused: the listener hears up to there, then silence
            }
            // What is heard now was rendered the output's latency ago.
            return std::max(mHeardFloorSec, rendered - std::max(0.0, mEngine->outputLatency()));
        }
    }
    return mSeekOffsetSec;
}

std::optional<StoredPlayback> Player::snapshot() const {
    if (mQueue.empty() || mCurrentIndex < 0 ||
        mCurrentIndex >= static_cast<int64_t>(mQueue.size())) {
        return std::nullopt;
    }
    StoredPlayback stored;
    stored.songIds.reserve(mQueue.size());
    for (const auto& track : mQueue) {
        stored.songIds.push_back(track.id);
    }
    stored.index = mCurrentIndex;
    stored.positionSec = mPositionSec;
    stored.shuffle = mShuffleEnabled;
    stored.repeatMode = std::string(storedText(mRepeatMode));
    stored.contextType = std::string(storedTypeOf(mActiveContext));
    if (mActiveContext && mActiveContext->kind() != PlaybackContext::Kind::Songs) {
        stored.contextId = mActiveContext->id();
    }
    return stored;
}

void Player::restore(const std::vector<Track>& tracks, int64_t index, bool shuffle,
                     RepeatMode repeat, const std::optional<PlaybackContext>& context,
                     double positionSec) {
    if (tracks.empty()) {
        return;
    }
    mPendingStart.reset();
    mEpoch = nextToken();
    mDecks->stopAll();
    mArmed.reset();
    setQueue(tracks);
    if (shuffle) {
        auto deduped = QueueEngine::dedupe(tracks, [](const Track& track) { return track.id; });
        mNaturalQueue = std::move(deduped.distinct);
        mShuffleOrder = std::move(deduped.indexMap);
    } else {
        mNaturalQueue = tracks;
        mShuffleOrder.resize(tracks.size());
        for (size_t i = 0; i < tracks.size(); ++i) {
            mShuffleOrder[i] = static_cast<int64_t>(i);
        }
    }
    setActiveContext(context);
    setShuffleEnabled(shuffle);
    setRepeatMode(repeat);
    const int64_t current = std::clamp<int64_t>(index, 0, static_cast<int64_t>(tracks.size()) - 1);
    setCurrentIndex(current);
    setCurrentTrack(mQueue[static_cast<size_t>(current)]);
    // Written as a negated test so that NaN lands on 0 as well.
    const double position = positionSec >= 0 ? positionSec : 0;
    setPositionSec(position);
    setDurationSec(static_cast<double>(mQueue[static_cast<size_t>(current)].durationMs) / 1000.0);
    mPendingResumeSec = position > 0 ? std::optional<double>(position) : std::nullopt;
    setIsPlaying(false);
    setIsStopped(true);
    notifyStateChange();
}

void Player::refreshNormalization() {
    handOverCheck();
    if (!mCurrentTrack) {
        return;
    }
    mDecks->disarm();
    mArmed.reset();
    const NormalizationGain gain = normalizationGain(*mCurrentTrack, mCurrentUsesAlbumGain);
    mDecks->setActiveGain(gain.limiterOn, gain.gainDb);
}

// ---- Ticker and meter loops ---------------------------------------------------------------

// Both loops run only while they have something to do, and every start of playback passes
// through startTicker, so a paused or stopped player wakes nobody.

void Player::startTicker() {
    startMeterLoop();
    if (mTickerRunning) {
        return;
    }
    mTickerRunning = true;
    mClock.callAfter(std::chrono::milliseconds(0), this, [this] { tickerPass(); });
}

void Player::startMeterLoop() {
    if (!mMeterTimer) {
        mMeterSamples.reserve(kMeterFftSize);
        mMeterInput.emplace(kMeterBands, 0.0f);
        mLit.reserve(kMeterBands);
        mDrawnLit.reserve(kMeterBands);
        mMeterTimer = mClock.makeTimer(this, [this] { meterPass(); });
    }
    if (!mMeterShown || mMeterTimer->isActive()) {
        return;
    }
    // The first pass after a rest must not take the rest for one long frame.
    mMeterLast = mClock.now();
    mMeterTimer->setInterval(std::chrono::milliseconds(0));
}

bool Player::areLoopsRunning() const {
    return mTickerRunning || isMeterRunning();
}

bool Player::isMeterRunning() const {
    return mMeterTimer && mMeterTimer->isActive();
}

void Player::setMeterShown(bool shown) {
    if (shown == mMeterShown) {
        return;
    }
    mMeterShown = shown;
    if (!mMeterTimer) {
        return; // nothing has played yet: the first playback starts the loop
    }
    if (shown) {
        startMeterLoop();
    } else {
        mMeterTimer->stop();
    }
}

void Player::tickerPass() {
    if (!mIsPlaying) {
        // Paused or stopped: nothing to hand over, arm or publish until playback starts again.
        mTickerRunning = false;
        return;
    }
    // The armed track becomes current when it is heard, not when it is rendered.
    if (mArmed && mDecks->armedHasStarted(heardDelayFrames())) {
        promoteArmed();
    }
    armNext();
    setPositionSec(std::min(mDurationSec, currentPosition()));
    ++mTickerPasses;
    if (mTickerPasses % 2 == 0 && mOnPositionTick) {
        mOnPositionTick();
    }
    mClock.callAfter(std::chrono::milliseconds(500), this, [this] { tickerPass(); });
}

void Player::meterPass() {
    const auto now = mClock.now();
    const double dt = std::chrono::duration<double>(now - mMeterLast).count();
    mMeterLast = now;
    const bool dark = std::all_of(mDrawnLit.begin(), mDrawnLit.end(), [](int n) { return n == 0; });
    if (!mIsPlaying && dark) {
        // The meter has fallen back to nothing after a pause or stop: rest until playback.
        mMeterTimer->stop();
        return;
    }
    static const std::optional<std::vector<float>> kNoInput;
    const bool sampled = mIsPlaying && sampleMeterLevels(*mMeterInput);
    mMeter->advance(sampled ? mMeterInput : kNoInput, dt);
    mMeter->litSegments(mLit);
    if (mLit != mDrawnLit) {
        mDrawnLit.swap(mLit);
        if (mMeter->levels != mMeterLevels) {
            mMeterLevels = mMeter->levels;
            emit meterLevelsChanged();
        }
        if (mOnMeterLevels) {
            mOnMeterLevels(mMeter->levels);
        }
    }
    mMeterTimer->setInterval(std::chrono::milliseconds(33));
}

std::optional<std::vector<float>> Player::sampleMeterLevels() {
    std::vector<float> levels;
    if (!sampleMeterLevels(levels)) {
        return std::nullopt;
    }
    return levels;
}

bool Player::sampleMeterLevels(std::vector<float>& levels) {
    if (!(mOutputSampleRate > 0)) {
        return false;
    }
    // The latency now, not at the start: the server's figure moves with its buffer.
    mOutputLatencySec = mEngine->outputLatency();
    if (!mMeterTap->latestSamples(kMeterFftSize, mOutputLatencySec, mOutputSampleRate,
                                  mMeterSamples)) {
        return false;
    }
    // The tap listens after the master volume; take the user's volume back out so the meter
    // shows the programme level.
    const float volume = mEngine->masterVolume();
    const float factor = volume > 0.0001f ? 1.0f / volume : 0.0f;
    for (float& sample : mMeterSamples) {
        sample *= factor;
    }
    mMeterAnalyzer->analyze(mMeterSamples, levels);
    return true;
}

// ---- Observed properties ------------------------------------------------------------------

void Player::notifyStateChange() {
    if (mOnStateChange) {
        mOnStateChange();
    }
}

template <typename T> void Player::assign(T& field, const T& value, void (Player::*changed)()) {
    if (!(value == field)) {
        field = value;
        emit(this->*changed)();
    }
}

void Player::setCurrentTrack(const std::optional<Track>& track) {
    assign(mCurrentTrack, track, &Player::currentTrackChanged);
}

void Player::setIsPlaying(bool value) {
    assign(mIsPlaying, value, &Player::isPlayingChanged);
}

void Player::setIsStopped(bool value) {
    assign(mIsStopped, value, &Player::isStoppedChanged);
}

void Player::setPositionSec(double value) {
    assign(mPositionSec, value, &Player::positionSecChanged);
}

void Player::setDurationSec(double value) {
    assign(mDurationSec, value, &Player::durationSecChanged);
}

void Player::setRepeatMode(RepeatMode value) {
    assign(mRepeatMode, value, &Player::repeatModeChanged);
}

void Player::setShuffleEnabled(bool value) {
    assign(mShuffleEnabled, value, &Player::shuffleEnabledChanged);
}

void Player::setQueue(std::vector<Track> queue) {
    if (queue != mQueue) {
        mQueue = std::move(queue);
        emit queueChanged();
    }
}

void Player::setCurrentIndex(int64_t value) {
    assign(mCurrentIndex, static_cast<int>(value), &Player::currentIndexChanged);
}

void Player::setActiveContext(const std::optional<PlaybackContext>& context) {
    assign(mActiveContext, context, &Player::activeContextChanged);
}

QList<float> Player::meterLevelsList() const {
    return QList<float>(mMeterLevels.begin(), mMeterLevels.end());
}

} // namespace vorrata
