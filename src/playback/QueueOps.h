#pragma once

#include "playback/RepeatMode.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vorrata {

class RandomSource;

/**
 * The index rules of the play queue. Positions are play positions; every rule clamps the
 * current position it is given (below 0 counts as 0, past the end as the last). Pure; any
 * thread (the player calls them on the main thread).
 */
namespace QueueOps {

/**
 * The position after `current` in a queue of `count`: the same one again for repeat-one
 * when the track simply ended; past the end, back to 0 with repeat-all (and with repeat-one
 * when the user asked), else none. None for an empty queue.
 */
[[nodiscard]] std::optional<int64_t> nextIndex(int64_t current, int64_t count, RepeatMode repeat,
                                               bool userInitiated) noexcept;

/**
 * The position before `current`, or none, meaning: restart the current track (more than
 * 3 s played). From position 0 it wraps to the end only with repeat-all. 0 for an empty
 * queue.
 */
[[nodiscard]] std::optional<int64_t>
previousIndex(int64_t current, int64_t count, RepeatMode repeat, double secondsPlayed) noexcept;

/**
 * A shuffle order of `count` positions: `start` first and the rest in uniformly random
 * order when `start` is a position and `randomStart` is false; otherwise all of them at
 * random. Fisher–Yates from the front with unbiased draws from `random`.
 */
[[nodiscard]] std::vector<int64_t> shuffledOrder(int64_t count, int64_t start, bool randomStart,
                                                 RandomSource& random);

/** `shuffledOrder` drawing from the system's secure random source. Throws on its failure. */
[[nodiscard]] std::vector<int64_t> shuffledOrder(int64_t count, int64_t start, bool randomStart);

} // namespace QueueOps

} // namespace vorrata
