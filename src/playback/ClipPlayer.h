#pragma once

#include "audio/NormalizationStage.h"
#include "audio/PlayerNode.h"

#include <QObject>

#include <memory>
#include <optional>

namespace vorrata {

class AudioEngine;
class AudioFile;
class AudioOutput;

/**
 * One short file played once from its start on an engine and output of its own, beside the
 * main player and without touching its queue, volume or position. The volume is fixed when
 * the clip player is made. Main thread only.
 */
class ClipPlayer final : public QObject {
    Q_OBJECT

public:
    /** A clip player rendering into `output` at `volume` (0 to 1). */
    ClipPlayer(std::unique_ptr<AudioOutput> output, float volume, QObject* parent = nullptr);
    ~ClipPlayer() override;
    ClipPlayer(const ClipPlayer&) = delete;
    ClipPlayer& operator=(const ClipPlayer&) = delete;

    /**
     * Plays the whole of `file`, replacing what played. Throws the output's error when it
     * cannot start, FfmpegError when the file can no longer be read.
     */
    void play(const std::shared_ptr<AudioFile>& file);

    /** Seconds of the clip heard so far, 0 before it starts. */
    [[nodiscard]] double currentSeconds() const;
    /** The clip's length; none before `play`. */
    [[nodiscard]] std::optional<double> durationSeconds() const;

    [[nodiscard]] AudioEngine& engine() noexcept { return *mEngine; }

signals:
    /** The clip's last frame has been heard. */
    void ended();

private:
    std::unique_ptr<AudioEngine> mEngine;
    // After the engine, so they go first: nothing renders them once they are gone.
    PlayerNode mNode;
    NormalizationStage mStage;
    std::shared_ptr<AudioFile> mFile;
    uint64_t mGeneration = 0;
};

} // namespace vorrata
