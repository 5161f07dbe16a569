#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorrata {

/**
 * The list edits of the play queue, generic over the element (the player uses Track).
 * The queue is three parallel lists: the play order, the natural order (the list it was
 * started from, later additions appended) and the shuffle order (for each play position,
 * the natural index of its track). Pure; any thread.
 */
namespace QueueEngine {

template <typename T> struct Queue {
    std::vector<T> play;
    std::vector<T> natural;
    std::vector<int64_t> shuffleOrder;
};

/**
 * Inserts `items` to play right after play position `after` (clamped; -1 puts them first,
 * past the end appends), appends them to the natural order, and records their new natural
 * indices in the shuffle order at the same place. No items: the queue comes back as is.
 */
template <typename T>
[[nodiscard]] Queue<T> insertNext(const std::vector<T>& items, int64_t after, Queue<T> queue) {
    if (items.empty()) {
        return queue;
    }
    const auto n = static_cast<int64_t>(queue.natural.size());
    const auto playCount = static_cast<int64_t>(queue.play.size());
    const int64_t pos = std::clamp<int64_t>(after + 1, 0, playCount);
    queue.natural.insert(queue.natural.end(), items.begin(), items.end());
    queue.play.insert(queue.play.begin() + pos, items.begin(), items.end());
    std::vector<int64_t> indices(items.size());
    for (size_t k = 0; k < items.size(); ++k) {
        indices[k] = n + static_cast<int64_t>(k);
    }
    const int64_t at = std::min<int64_t>(static_cast<int64_t>(queue.shuffleOrder.size()), pos);
    queue.shuffleOrder.insert(queue.shuffleOrder.begin() + at, indices.begin(), indices.end());
    return queue;
}

template <typename T> struct Deduped {
    std::vector<T> distinct;       // first appearances, in order
    std::vector<int64_t> indexMap; // for each input item, its entry in `distinct`
};

/**
 * The distinct items by `key` (first appearance wins) and, for every input item, the
 * index of its distinct element: from a saved play order, a natural order and a shuffle
 * order that fit together.
 */
template <typename T, typename KeyOf>
[[nodiscard]] Deduped<T> dedupe(const std::vector<T>& items, KeyOf keyOf) {
    using Key = std::decay_t<decltype(keyOf(items.front()))>;
    Deduped<T> result;
    result.indexMap.reserve(items.size());
    std::unordered_map<Key, int64_t> seen;
    for (const auto& item : items) {
        auto [it, inserted] =
            seen.emplace(keyOf(item), static_cast<int64_t>(result.distinct.size()));
        if (inserted) {
            result.distinct.push_back(item);
        }
        result.indexMap.push_back(it->second);
    }
    return result;
}

} // namespace QueueEngine

} // namespace vorrata
