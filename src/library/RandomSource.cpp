/*
 * Provides a xoshiro256** generator and shapes 64-bit draws into bounded integers and reals. Both
 * factories build the same class and differ only in the seed; below and unitReal rely on nextBits
 * alone, so they work over any RandomSource.
 */
#include "library/RandomSource.h"

#include "base/SecureRandom.h"

#include <array>

namespace vorrata {

namespace {

// `shift` must be 1 to 63, since shifting a 64-bit value by 64 is undefined.
uint64_t rotateLeft(uint64_t value, int shift) {
    return (value << shift) | (value >> (64 - shift));
}

class Xoshiro256 final : public RandomSource {
public:
    explicit Xoshiro256(uint64_t seed) {
        // splitmix64 spreads any seed, zero included, over the whole state.
        for (auto& word : mState) {
            seed += 0x9e3779b97f4a7c15ULL;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            word = z ^ (z >> 31);
        }
    }

    uint64_t nextBits() override {
        const uint64_t result = rotateLeft(mState[1] * 5, 7) * 9;
        const uint64_t t = mState[1] << 17;
        mState[2] ^= mState[0];
        mState[3] ^= mState[1];
        mState[1] ^= mState[2];
        mState[0] ^= mState[3];
        mState[2] ^= t;
        mState[3] = rotateLeft(mState[3], 45);
        return result;
    }

private:
    std::array<uint64_t, 4> mState{};
};

} // namespace

uint64_t RandomSource::below(uint64_t bound) {
    if (bound == 0) {
        return 0;
    }
    // Values below `threshold` would make the low residues more likely; draw again.
    const uint64_t threshold = (0 - bound) % bound;
    // `threshold` is 2^64 mod `bound`. For bound 10 it is 6, and the 2^64 - 6 values left split
    // evenly over the ten remainders.
    while (true) {
        const uint64_t bits = nextBits();
        if (bits >= threshold) {
            return bits % bound;
        }
    }
}

double RandomSource::unitReal() {
    // The 53 bits left fit a double exactly, so nothing rounds up to 1.
    return static_cast<double>(nextBits() >> 11) * 0x1.0p-53;
}

std::unique_ptr<RandomSource> makeSeededRandom(uint64_t seed) {
    return std::make_unique<Xoshiro256>(seed);
}

std::unique_ptr<RandomSource> makeSystemRandom() {
    uint64_t seed = 0;
    secureRandomBytes(&seed, sizeof seed);
    return std::make_unique<Xoshiro256>(seed);
}

} // namespace vorrata
