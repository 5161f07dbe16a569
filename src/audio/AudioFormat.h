#pragma once

namespace vorrata {

/**
 * The processing format of a deck chain: 32-bit float samples at this rate with this many
 * channels (1 or 2). Two formats match only with exactly equal rates and channel counts.
 */
struct AudioFormat {
    double sampleRate = 0;
    int channels = 0;

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

} // namespace vorrata
