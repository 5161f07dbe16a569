#pragma once

#include "audio/OfflineOutput.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace vorrata {

/**
 * The WAV-file sink: an offline output that also writes everything it renders to a 32-bit
 * float stereo WAV file. The header is completed by `close` (or the destructor).
 * One thread uses it.
 */
class WavFileOutput : public OfflineOutput {
public:
    /** Creates (truncates) `path`. Throws std::runtime_error when it cannot be written. */
    explicit WavFileOutput(const std::filesystem::path& path);
    ~WavFileOutput() override;

    /** Throws std::runtime_error when frames at another rate were already written. */
    void start(AudioEngine& engine, int sampleRate) override;

    /** Writes the final sizes into the header and closes the file. Throws on a write error. */
    void close();

    [[nodiscard]] int64_t framesWritten() const noexcept { return mFrames; }

protected:
    void rendered(const float* interleaved, int frames) override;

private:
    void writeHeader();

    std::filesystem::path mPath;
    std::ofstream mFile;
    int mRate = 48000;
    int64_t mFrames = 0;
};

} // namespace vorrata
