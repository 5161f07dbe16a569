#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorrata {

/**
 * The mono history of the output: one writer (the render thread), any number of readers
 * that never block it. `written` counts every sample ever written; the sample with absolute
 * index k lives at k AND (capacity − 1). A reader copies a block and then checks that the
 * writer has not reached it meanwhile, so an overwritten block is dropped, never shown.
 *
 * The writer announces how far it is about to write before it stores the samples, so a
 * reader also notices a write that is still in progress while it copies.
 */
class SampleRing {
public:
    /** Capacity: the smallest power of two ≥ `requested`, and at least 2. Zero-filled. */
    explicit SampleRing(int64_t requested);

    [[nodiscard]] int64_t capacity() const noexcept { return mCapacity; }

    /** Samples ever written. Any thread. */
    [[nodiscard]] int64_t written() const noexcept {
        return mWritten.load(std::memory_order_acquire);
    }

    /** Appends `count` samples. The one writer thread; never blocks or allocates. */
    void write(const float* samples, int64_t count) noexcept;

    /**
     * Copies the `count` samples ending before absolute index `end` into `out` and returns
     * true; false when `count` ≤ 0, the block starts below 0, is not written yet, or was (or
     * is being) overwritten. Any thread.
     */
    bool read(int64_t end, int64_t count, std::vector<float>& out) const;

private:
    int64_t mCapacity;
    int64_t mMask;
    std::unique_ptr<std::atomic<float>[]> mStorage;
    std::atomic<int64_t> mWritten{0};
    std::atomic<int64_t> mReserved{0}; // end of the write in progress (≥ mWritten)
};

} // namespace vorrata
