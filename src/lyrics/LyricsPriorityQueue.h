#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/**
 * The song ids whose lyrics are settled first (the playing song and the next ones), shared by the
 * lyrics job, which pushes, and its passes, which pop. Any thread; every operation holds the lock
 * for its whole body and never calls out.
 */
class LyricsPriorityQueue {
public:
    /** Puts `ids` in their order at the front; an id already waiting moves rather than repeats. */
    void push(const std::vector<std::string>& ids);
    /** Removes and returns the front id; absent when none waits. */
    [[nodiscard]] std::optional<std::string> pop();
    [[nodiscard]] bool isEmpty() const;

private:
    mutable std::mutex mMutex; // guards mIds
    std::deque<std::string> mIds;
};

} // namespace vorrata
