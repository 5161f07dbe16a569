/*
 * Works out which play position follows or precedes the current one, and builds shuffled
 * permutations of the positions 0 to count - 1. The two step functions keep no state and clamp the
 * position before using it. The shuffledOrder overload without a source makes a system one and
 * hands over to the other.
 */
#include "playback/QueueOps.h"

#include "library/RandomSource.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace vorrata::QueueOps {

std::optional<int64_t> nextIndex(int64_t current, int64_t count, RepeatMode repeat,
                                 bool userInitiated) noexcept {
    if (count <= 0) {
        return std::nullopt;
    }
    const int64_t i = std::clamp<int64_t>(current, 0, count - 1);
    // Tested before the end of the queue, so a track that ends by itself repeats even at the last
    // position.
    if (repeat == RepeatMode::One && !userInitiated) {
        return i;
    }
    if (i + 1 < count) {
        return i + 1;
    }
    if (repeat == RepeatMode::Off) {
        return std::nullopt;
    }
    return 0;
}

std::optional<int64_t> previousIndex(int64_t current, int64_t count, RepeatMode repeat,
                                     double secondsPlayed) noexcept {
    if (count <= 0) {
        return 0;
    }
    const int64_t i = std::clamp<int64_t>(current, 0, count - 1);
    if (secondsPlayed > 3.0) {
        return std::nullopt;
    }
    if (i > 0) {
        return i - 1;
    }
    return repeat == RepeatMode::All ? count - 1 : 0;
}

namespace {

void shuffleFrom(std::vector<int64_t>& order, size_t first, RandomSource& random) {
    const size_t m = order.size() - first;
    // With count 1 and a fixed start, m is 0; j + 1 < m then simply fails, where m - 1 would wrap
    // around.
    for (size_t j = 0; j + 1 < m; ++j) {
        const auto r = static_cast<size_t>(random.below(m - j));
        std::swap(order[first + j], order[first + j + r]);
    }
}

} // namespace

std::vector<int64_t> shuffledOrder(int64_t count, int64_t start, bool randomStart,
                                   RandomSource& random) {
    if (count <= 0) {
        return {};
    }
    std::vector<int64_t> order(static_cast<size_t>(count));
    if (!randomStart && start >= 0 && start < count) {
        order[0] = start;
        int64_t next = 0;
        // Lists the other positions in ascending order, stepping over start: count 5 and start 2
        // give 2, 0, 1, 3, 4 before the shuffle.
        for (size_t k = 1; k < order.size(); ++k, ++next) {
            if (next == start) {
                ++next;
            }
            order[k] = next;
        }
        shuffleFrom(order, 1, random);
        return order;
    }
    std::iota(order.begin(), order.end(), int64_t{0});
    shuffleFrom(order, 0, random);
    return order;
}

std::vector<int64_t> shuffledOrder(int64_t count, int64_t start, bool randomStart) {
    auto random = makeSystemRandom();
    return shuffledOrder(count, start, randomStart, *random);
}

} // namespace vorrata::QueueOps
