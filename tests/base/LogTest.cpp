/*
 * Captures log output in memory and checks the finished lines. A capture receives lines for as
 * long as it lives, from other threads too, and the newest one takes precedence. The tests cover
 * the component prefix, the escaping of control characters, the reasons given for caught failures
 * and whole lines under concurrent logging.
 */
#include "base/Log.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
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

// What a line quotes from outside cannot start a line of its own or drive the terminal.
TEST(Log, ControlCharactersInALineAreWrittenOut) {
    LogCapture capture;
    // The bytes c2 85 are the control character U+0085 in UTF-8 and are escaped as one code point,
    // while c3 a9, an ordinary é, passes unchanged.
    log("SyncServer", "edits from a\nregistered: evil (new)\r\x1b[2J\t\x7f\xc2\x85 \xc3\xa9 done");
    log("Odd\nComponent", "x");
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.lines()[0],
              "[SyncServer] edits from a\\nregistered: evil (new)\\r\\x1b[2J\\t\\x7f\\u0085 \xc3\xa9 done");
    EXPECT_EQ(capture.lines()[1], "[Odd\\nComponent] x");
    // The explicit length keeps the NUL inside the view; built from the bare literal, it would end
    // after the first letter.
    EXPECT_EQ(escapedControls(std::string_view("a\0b", 3)), "a\\x00b");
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

// A catch block's one line names what failed and why, whatever was thrown.
TEST(Log, ACaughtFailureIsLoggedWithItsReason) {
    const struct {
        const char* thrown;
        std::function<void()> raise;
        std::string line;
    } cases[] = {
        {"runtime_error", [] { throw std::runtime_error("disk I/O error"); },
         "[Store] saving failed: disk I/O error"},
        {"not an exception", [] { throw 42; }, "[Store] saving failed: unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thrown);
        LogCapture capture;
        try {
            c.raise();
        } catch (...) {
            // The exception is not passed in, so this call must stand inside the catch block,
            // where the current exception can still be reached.
            logCaught("Store", "saving failed");
        }
        EXPECT_EQ(capture.lines(), std::vector<std::string>{c.line});
    }
    EXPECT_EQ(describeError(nullptr), "unknown error");
    EXPECT_EQ(describeError(std::make_exception_ptr(std::logic_error("no"))), "no");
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
    // Read only after every thread has joined, so all 8 times 200 lines are there.
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1600u);
    for (const auto& line : lines) {
        // A prefix such as "[T3] " takes 5 characters and the text 50. The last letter tells which
        // thread wrote the line, so the whole line can be rebuilt and compared.
        ASSERT_EQ(line.size(), 55u) << line;
        char c = line[line.size() - 1];
        EXPECT_EQ(line, "[T" + std::to_string(c - 'a') + "] " + std::string(50, c));
    }
}

} // namespace
} // namespace vorrata
