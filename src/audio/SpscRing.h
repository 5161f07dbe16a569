#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vorrata {

/**
 * A single-producer/single-consumer ring of trivially copyable elements, sized once.
 * The producer and the consumer may each be on their own thread; neither ever allocates,
 * locks or waits, so the consumer may be the audio render thread.
 */
template <typename T> class SpscRing {
public:
    /** Holds at least `capacity` elements (rounded up to a power of two). Main thread. */
    explicit SpscRing(size_t capacity) {
        size_t size = 2;
        while (size < capacity) {
            size *= 2;
        }
        mCapacity = size;
        mStorage = std::make_unique<T[]>(size);
    }

    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    [[nodiscard]] size_t capacity() const noexcept { return mCapacity; }

    /** Elements ready for the consumer. Either side. */
    [[nodiscard]] size_t readable() const noexcept {
        return static_cast<size_t>(mWrite.load(std::memory_order_acquire) -
                                   mRead.load(std::memory_order_acquire));
    }

    /** Room for the producer. Either side. */
    [[nodiscard]] size_t writable() const noexcept { return mCapacity - readable(); }

    /** Producer: appends up to `count` elements; returns how many fitted. */
    size_t write(const T* data, size_t count) noexcept {
        const uint64_t w = mWrite.load(std::memory_order_relaxed);
        const uint64_t r = mRead.load(std::memory_order_acquire);
        count = std::min<size_t>(count, mCapacity - static_cast<size_t>(w - r));
        copyIn(data, count, w);
        mWrite.store(w + count, std::memory_order_release);
        return count;
    }

    /** Consumer: takes up to `count` elements into `out`; returns how many it took. */
    size_t read(T* out, size_t count) noexcept {
        const uint64_t r = mRead.load(std::memory_order_relaxed);
        const uint64_t w = mWrite.load(std::memory_order_acquire);
        count = std::min<size_t>(count, static_cast<size_t>(w - r));
        copyOut(out, count, r);
        mRead.store(r + count, std::memory_order_release);
        return count;
    }

    /** Consumer: drops up to `count` elements; returns how many it dropped. */
    size_t discard(size_t count) noexcept {
        const uint64_t r = mRead.load(std::memory_order_relaxed);
        const uint64_t w = mWrite.load(std::memory_order_acquire);
        count = std::min<size_t>(count, static_cast<size_t>(w - r));
        mRead.store(r + count, std::memory_order_release);
        return count;
    }

private:
    // At most two block moves each: up to the end of storage, then from its start.
    void copyIn(const T* data, size_t count, uint64_t at) noexcept {
        for (size_t done = 0; done < count;) {
            size_t index = static_cast<size_t>((at + done) & (mCapacity - 1));
            size_t chunk = std::min(mCapacity - index, count - done);
            std::copy_n(data + done, chunk, mStorage.get() + index);
            done += chunk;
        }
    }
    void copyOut(T* out, size_t count, uint64_t at) const noexcept {
        for (size_t done = 0; done < count;) {
            size_t index = static_cast<size_t>((at + done) & (mCapacity - 1));
            size_t chunk = std::min(mCapacity - index, count - done);
            std::copy_n(mStorage.get() + index, chunk, out + done);
            done += chunk;
        }
    }

    size_t mCapacity = 0;
    std::unique_ptr<T[]> mStorage;
    alignas(64) std::atomic<uint64_t> mWrite{0}; // elements ever written; producer stores
    alignas(64) std::atomic<uint64_t> mRead{0};  // elements ever read; consumer stores
};

} // namespace vorrata
