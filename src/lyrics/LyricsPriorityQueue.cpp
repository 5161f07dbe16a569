/*
 * Keeps waiting ids free of duplicates by rebuilding the list on each push, with the newest call's
 * ids ahead of earlier ones.
 */
#include "lyrics/LyricsPriorityQueue.h"

#include <algorithm>
#include <unordered_set>

namespace vorrata {

void LyricsPriorityQueue::push(const std::vector<std::string>& ids) {
    std::lock_guard lock(mMutex);
    std::deque<std::string> next;
    std::unordered_set<std::string> seen;
    for (const auto& id : ids) {
        if (seen.insert(id).second) {
            next.push_back(id);
        }
    }
    // With a, b, c waiting, pushing c, d, c gives c, d, a, b: the older c is dropped here.
    for (auto& id : mIds) {
        if (!seen.contains(id)) {
            next.push_back(std::move(id));
        }
    }
    mIds = std::move(next);
}

std::optional<std::string> LyricsPriorityQueue::pop() {
    std::lock_guard lock(mMutex);
    if (mIds.empty()) {
        return std::nullopt;
    }
    std::string front = std::move(mIds.front());
    mIds.pop_front();
    return front;
}

bool LyricsPriorityQueue::isEmpty() const {
    std::lock_guard lock(mMutex);
    return mIds.empty();
}

} // namespace vorrata
