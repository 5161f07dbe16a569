// The weighted shuffle: favourites come up more often than their share of the queue,
// every entry still plays at least once, and one favourite never returns within
// kFavoriteRepeatGap entries. The order of random draws is part of the contract (a
// seeded source must give the same order everywhere): the shuffle of the others, the
// shuffle of the pool, one real per step while others remain, and a pool shuffle at
// each new pass.

#include "library/RandomSource.h"
#include "library/Track.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorrata {

namespace {

void shuffleInPlace(std::vector<int64_t>& values, RandomSource& random) {
    const size_t count = values.size();
    for (size_t i = 0; i + 1 < count; ++i) {
        const size_t j = i + static_cast<size_t>(random.below(count - i));
        std::swap(values[i], values[j]);
    }
}

} // namespace

std::vector<int64_t> Track::shuffled(const std::vector<bool>& favorites, int64_t start,
                                     bool randomStart, RandomSource& random) {
    const auto n = static_cast<int64_t>(favorites.size());
    if (n == 0) {
        return {};
    }
    const bool hasPinned = !randomStart && start >= 0 && start < n;
    const int64_t pinned = hasPinned ? start : -1;

    std::vector<int64_t> favIdx;
    for (int64_t position = 0; position < n; ++position) {
        if (favorites[static_cast<size_t>(position)]) {
            favIdx.push_back(position);
        }
    }

    if (favIdx.empty() || static_cast<int64_t>(favIdx.size()) == n) {
        std::vector<int64_t> order;
        order.reserve(static_cast<size_t>(n));
        for (int64_t position = 0; position < n; ++position) {
            if (position != pinned) {
                order.push_back(position);
            }
        }
        shuffleInPlace(order, random);
        if (hasPinned) {
            order.insert(order.begin(), pinned);
        }
        return order;
    }

    const double share =
        std::max(static_cast<double>(favIdx.size()) / static_cast<double>(n), kFavoriteShareFloor);

    std::vector<int64_t> others;
    others.reserve(static_cast<size_t>(n) - favIdx.size());
    for (int64_t position = 0; position < n; ++position) {
        if (!favorites[static_cast<size_t>(position)] && position != pinned) {
            others.push_back(position);
        }
    }
    shuffleInPlace(others, random);
    size_t nextOther = 0;

    std::vector<int64_t> order;
    order.reserve(static_cast<size_t>(std::floor(1.5 * static_cast<double>(n))));
    // Positions are dense, so plain arrays stand in for the hash map and set.
    std::vector<int64_t> lastPlaced(static_cast<size_t>(n), -1);
    std::vector<bool> unplaced(favorites);
    size_t unplacedCount = favIdx.size();

    std::vector<int64_t> pool;
    pool.reserve(favIdx.size());
    for (const int64_t position : favIdx) {
        if (position != pinned) {
            pool.push_back(position);
        }
    }
    shuffleInPlace(pool, random);
    size_t cursor = 0;

    const auto place = [&](int64_t position) {
        const auto index = static_cast<size_t>(position);
        if (favorites[index]) {
            lastPlaced[index] = static_cast<int64_t>(order.size());
            if (unplaced[index]) {
                unplaced[index] = false;
                --unplacedCount;
            }
        }
        order.push_back(position);
    };
    const auto eligible = [&](int64_t position) {
        const int64_t last = lastPlaced[static_cast<size_t>(position)];
        return last < 0 || static_cast<int64_t>(order.size()) - last - 1 >= kFavoriteRepeatGap;
    };
    // Places the first eligible favourite from the cursor on; false when none is.
    const auto placeFavorite = [&]() {
        for (size_t l = cursor; l < pool.size(); ++l) {
            if (eligible(pool[l])) {
                std::swap(pool[cursor], pool[l]);
                place(pool[cursor]);
                ++cursor;
                return true;
            }
        }
        return false;
    };

    if (hasPinned) {
        place(pinned);
    } else {
        placeFavorite(); // the pool holds every favourite here, none placed yet
    }

    while (true) {
        if (nextOther < others.size()) {
            const double r = random.unitReal();
            if (share <= r) {
                place(others[nextOther++]);
                continue;
            }
        } else if (unplacedCount == 0) {
            break;
        }
        if (cursor >= pool.size()) {
            pool = favIdx;
            shuffleInPlace(pool, random);
            cursor = 0;
        }
        if (!placeFavorite()) {
            if (nextOther >= others.size()) {
                break;
            }
            place(others[nextOther++]);
        }
    }
    return order;
}

std::vector<int64_t> Track::shuffled(const std::vector<bool>& favorites, int64_t start,
                                     bool randomStart) {
    thread_local const std::unique_ptr<RandomSource> random = makeSystemRandom();
    return shuffled(favorites, start, randomStart, *random);
}

} // namespace vorrata
