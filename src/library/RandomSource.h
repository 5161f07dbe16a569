#pragma once

#include <cstdint>
#include <memory>

namespace vorrata {

/**
 * A source of uniform random bits behind the shuffles, exchangeable so that tests drive
 * them with a fixed seed. One thread at a time per object.
 */
class RandomSource {
public:
    virtual ~RandomSource() = default;

    /** 64 uniformly random bits. */
    [[nodiscard]] virtual uint64_t nextBits() = 0;

    /** A uniform integer in [0, bound), without modulo bias; 0 when bound is 0. */
    [[nodiscard]] uint64_t below(uint64_t bound);

    /** A uniform real in [0, 1): 53 random bits times 2^-53. */
    [[nodiscard]] double unitReal();
};

/**
 * A fast generator (xoshiro256**) started from `seed`. The same seed gives the same
 * sequence on every machine.
 */
[[nodiscard]] std::unique_ptr<RandomSource> makeSeededRandom(uint64_t seed);

/** The same generator, seeded from the kernel's secure random source. Throws on error. */
[[nodiscard]] std::unique_ptr<RandomSource> makeSystemRandom();

} // namespace vorrata
