#pragma once

#include "audio/LoudnessMeter.h"

#include <filesystem>
#include <stdexcept>
#include <stop_token>

namespace vorrata {

/** A loudness measurement failed because the file holds no audio that can be decoded. */
class LoudnessMeasureError : public std::runtime_error {
public:
    enum class Case { Unreadable };

    explicit LoudnessMeasureError(Case errorCase);

    [[nodiscard]] Case errorCase() const noexcept { return mCase; }

private:
    Case mCase;
};

/** A loudness measurement was stopped through its stop token before it finished. */
class LoudnessMeasureCancelled : public std::runtime_error {
public:
    LoudnessMeasureCancelled();
};

/**
 * Measures whole audio files: decodes the first audio track to interleaved float at the
 * file's own rate, as two channels whatever the file holds (mono on both at full level, as
 * it is heard), and feeds every buffer to a fresh LoudnessMeter. Holds no state.
 */
namespace LoudnessFileMeasurer {

/**
 * The loudness and true peak of the audio file at `path`. A track that decodes to nothing
 * gives a result with both values absent. Throws LoudnessMeasureError (Unreadable) when the
 * file cannot be opened or has no decodable audio, FfmpegError when reading fails midway,
 * and LoudnessMeasureCancelled when `stop` is requested; the token is checked once per
 * decoded buffer, so a stop takes effect within about 100 ms of audio. Any thread; calls
 * on different threads run in parallel.
 */
[[nodiscard]] LoudnessResult measure(const std::filesystem::path& path, std::stop_token stop = {});

} // namespace LoudnessFileMeasurer
} // namespace vorrata
