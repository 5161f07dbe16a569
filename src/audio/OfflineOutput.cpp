/*
 * Renders audio on demand in a synchronous loop, using the engine that start stores and stop
 * clears. Each chunk is awaited from the decoders, rendered, then shown to the rendered hook
 * before the next begins.
 */
#include "audio/OfflineOutput.h"

#include "audio/AudioEngine.h"

#include <algorithm>
#include <stdexcept>

namespace vorrata {

void OfflineOutput::start(AudioEngine& engine, int sampleRate) {
    mEngine = &engine;
    mSampleRate = sampleRate;
}

void OfflineOutput::stop() noexcept {
    mEngine = nullptr;
}

std::vector<float> OfflineOutput::render(int64_t frames) {
    if (!mEngine) {
        throw std::logic_error("the offline output renders only while its engine runs");
    }
    std::vector<float> out(static_cast<size_t>(frames) * AudioEngine::kOutputChannels);
    for (int64_t done = 0; done < frames;) {
        // The last chunk may be shorter: 1200 frames render as 512, 512 and 176.
        const int chunk = static_cast<int>(std::min<int64_t>(kQuantum, frames - done));
        float* at = out.data() + done * AudioEngine::kOutputChannels;
        mEngine->waitForDecoders(chunk);
        mEngine->render(at, chunk);
        rendered(at, chunk);
        done += chunk;
    }
    return out;
}

} // namespace vorrata
