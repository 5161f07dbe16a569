#include "base/Log.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vorrata {
namespace {

TEST(Log, PrefixesTheComponentInBrackets) {
    LogCapture capture;
    log("Player", "cannot open a.flac: No such file");
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0], "[Player] cannot open a.flac: No such file");
}

TEST(Log, InnermostCaptureReceivesAndOuterResumes) {
    LogCapture outer;
    {
        LogCapture inner;
        log("A", "one");
        EXPECT_TRUE(inner.contains("[A] one"));
    }
    log("B", "two");
    EXPECT_FALSE(outer.contains("one"));
    EXPECT_TRUE(outer.contains("[B] two"));
}

TEST(Log, LinesFromManyThreadsStayWhole) {
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                log("T" + std::to_string(t), std::string(50, static_cast<char>('a' + t)));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1600u);
    for (const auto& line : lines) {
        ASSERT_EQ(line.size(), 55u) << line;
        char c = line[line.size() - 1];
        EXPECT_EQ(line, "[T" + std::to_string(c - 'a') + "] " + std::string(50, c));
    }
}

} // namespace
} // namespace vorrata
