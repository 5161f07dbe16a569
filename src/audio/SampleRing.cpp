#include "audio/SampleRing.h"

#include <algorithm>

namespace vorrata {

SampleRing::SampleRing(int64_t requested) {
    int64_t capacity = 2;
    while (capacity < requested) {
        capacity *= 2;
    }
    mCapacity = capacity;
    mMask = capacity - 1;
    mStorage = std::make_unique<std::atomic<float>[]>(static_cast<size_t>(capacity));
    for (int64_t i = 0; i < capacity; ++i) {
        mStorage[i].store(0.0f, std::memory_order_relaxed);
    }
}

void SampleRing::write(const float* samples, int64_t count) noexcept {
    if (count <= 0) {
        return;
    }
    const int64_t w = mWritten.load(std::memory_order_relaxed);
    // Each sample is stored with release, after the reservation: a reader that sees any new
    // sample also sees the reservation (plain moves on x86).
    mReserved.store(w + count, std::memory_order_relaxed);
    for (int64_t d = 0; d < count;) {
        const int64_t at = (w + d) & mMask;
        const int64_t chunk = std::min(mCapacity - at, count - d);
        for (int64_t i = 0; i < chunk; ++i) {
            mStorage[at + i].store(samples[d + i], std::memory_order_release);
        }
        d += chunk;
    }
    mWritten.store(w + count, std::memory_order_release);
}

bool SampleRing::read(int64_t end, int64_t count, std::vector<float>& out) const {
    const int64_t start = end - count;
    if (count <= 0 || start < 0) {
        return false;
    }
    const int64_t w = mWritten.load(std::memory_order_acquire);
    if (w < end || w - start > mCapacity) {
        return false;
    }
    out.resize(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) {
        out[k] = mStorage[(start + k) & mMask].load(std::memory_order_acquire);
    }
    // Second look: had the writer reached the block during the copy, it may be torn.
    return mReserved.load(std::memory_order_relaxed) - start <= mCapacity;
}

} // namespace vorrata
