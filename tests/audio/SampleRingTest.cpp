#include "audio/SampleRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

namespace vorrata {
namespace {

std::vector<float> counting(int64_t from, int64_t count) {
    std::vector<float> v(static_cast<size_t>(count));
    std::iota(v.begin(), v.end(), static_cast<float>(from));
    return v;
}

TEST(SampleRing, CapacityIsThePowerOfTwoAtOrAboveTheRequest) {
    struct Row {
        int64_t requested;
        int64_t capacity;
    } rows[] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {5, 8}, {8, 8}, {32768, 32768}, {32769, 65536}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.requested);
        EXPECT_EQ(SampleRing(row.requested).capacity(), row.capacity);
    }
}

TEST(SampleRing, WrappingWriteKeepsTheNewestSamples) {
    SampleRing ring(8);
    ring.write(counting(0, 3).data(), 3);
    ring.write(counting(3, 10).data(), 10);
    EXPECT_EQ(ring.written(), 13);
    std::vector<float> out;
    ASSERT_TRUE(ring.read(13, 8, out));
    EXPECT_EQ(out, counting(5, 8));
    ASSERT_TRUE(ring.read(10, 3, out));
    EXPECT_EQ(out, counting(7, 3));
}

TEST(SampleRing, ReadRefusesBlocksOutsideWhatIsHeld) {
    SampleRing ring(8);
    ring.write(counting(0, 13).data(), 13);
    struct Row {
        const char* why;
        int64_t end;
        int64_t count;
    } rows[] = {
        {"not written yet", 14, 4}, {"overwritten", 12, 8},   {"count 0", 10, 0},
        {"negative count", 10, -2}, {"starts below 0", 2, 4},
    };
    std::vector<float> out;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_FALSE(ring.read(row.end, row.count, out));
    }
}

// One writer and one reader at full speed: every block the reader accepts must be a run of
// consecutive values, never a mix of two laps.
TEST(SampleRing, ConcurrentReaderNeverAcceptsATornBlock) {
    SampleRing ring(256);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::vector<float> chunk(100);
        for (int64_t next = 0; next < 2'000'000; next += 100) {
            std::iota(chunk.begin(), chunk.end(), static_cast<float>(next % 1'000'000));
            ring.write(chunk.data(), 100);
        }
        done = true;
    });
    std::vector<float> out;
    int64_t accepted = 0;
    // A loaded machine may run the whole writer before this thread gets a turn; a ring at rest
    // then still has to give its latest block.
    while (!done || accepted == 0) {
        const int64_t end = ring.written();
        if (ring.read(end, 200, out)) {
            ++accepted;
            for (size_t i = 1; i < out.size(); ++i) {
                float expected = out[i - 1] + 1;
                if (expected >= 1'000'000) {
                    expected -= 1'000'000;
                }
                ASSERT_EQ(out[i], expected) << "torn block ending at " << end;
            }
        }
    }
    writer.join();
    EXPECT_GT(accepted, 0);
}

} // namespace
} // namespace vorrata
