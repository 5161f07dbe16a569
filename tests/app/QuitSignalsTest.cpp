#include "app/QuitSignals.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace vorrata {
namespace {

TEST(QuitSignals, EachQuitSignalReachesTheMainThreadAndTheOldHandlersComeBack) {
    std::vector<int> seen;
    {
        QuitSignals quit;
        ASSERT_TRUE(quit.isInstalled());
        QObject::connect(&quit, &QuitSignals::received,
                         [&](int number) { seen.push_back(number); });
        for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
            ASSERT_EQ(::raise(number), 0);
            ASSERT_TRUE(test::runUntil([&] { return !seen.empty() && seen.back() == number; }));
        }
        QuitSignals second; // one per process: the second changes nothing
        EXPECT_FALSE(second.isInstalled());
    }
    EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

} // namespace
} // namespace vorrata
