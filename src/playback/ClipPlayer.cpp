#include "playback/ClipPlayer.h"

#include "audio/AudioEngine.h"
#include "audio/AudioFile.h"
#include "audio/AudioOutput.h"

#include <algorithm>

namespace vorrata {

ClipPlayer::ClipPlayer(std::unique_ptr<AudioOutput> output, float volume, QObject* parent)
    : QObject(parent) {
    // The engine's notices come from its own threads; they only queue a call here, which Qt
    // drops once the clip player is gone.
    mEngine = std::make_unique<AudioEngine>(std::move(output), [this](std::function<void()> task) {
        QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
    });
    mEngine->attachDeck(mNode, mStage);
    mEngine->setMasterVolume(std::clamp(volume, 0.0F, 1.0F));
}

ClipPlayer::~ClipPlayer() {
    mEngine->stop();
    mNode.stop();
}

void ClipPlayer::play(const std::shared_ptr<AudioFile>& file) {
    const uint64_t generation = ++mGeneration;
    mNode.stop();
    mFile = file;
    mEngine->connect(file->processingFormat());
    mEngine->start();
    // The completion runs on the engine's event thread, which the engine joins before this
    // object is gone; a clip replaced since then says nothing.
    mNode.schedule(file, 0, file->length(), [this, generation] {
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == mGeneration) {
                    emit ended();
                }
            },
            Qt::QueuedConnection);
    });
    mNode.play();
}

double ClipPlayer::currentSeconds() const {
    if (!mFile) {
        return 0;
    }
    const double rate = mFile->processingFormat().sampleRate;
    const auto renderTime = mNode.lastRenderTime();
    if (!renderTime || !(rate > 0)) {
        return 0;
    }
    const auto playerTime = mNode.playerTimeForNodeTime(*renderTime);
    if (!playerTime) {
        return 0;
    }
    const double heard =
        static_cast<double>(*playerTime) / rate - std::max(0.0, mEngine->outputLatency());
    return std::clamp(heard, 0.0, *durationSeconds());
}

std::optional<double> ClipPlayer::durationSeconds() const {
    if (!mFile || !(mFile->processingFormat().sampleRate > 0)) {
        return std::nullopt;
    }
    return static_cast<double>(mFile->length()) / mFile->processingFormat().sampleRate;
}

} // namespace vorrata
