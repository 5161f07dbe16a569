#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace vorrata::test {

struct ProcessResult {
    int exitCode = -1;  // -1 when the program could not start or was killed by a signal
    std::string output; // standard output and standard error together
};

/**
 * Runs a program (looked up in PATH) with the given arguments, no shell involved, and
 * waits for it. Standard input is /dev/null.
 */
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input = {});

/**
 * A program running beside the test (looked up in PATH), no shell involved, with a pipe to its
 * standard input and one from its standard output; its standard error is the test's. Started
 * with posix_spawn rather than QProcess: after a QProcess start the thread checker no longer
 * sees the starting thread's locks, and every hand-over from that thread reads as a race.
 * The destructor closes the input, gives the program a second to end and then kills it.
 */
class ChildProcess {
public:
    /** Throws std::runtime_error when the program cannot start. */
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /** Writes all of `text` to its standard input; false when it no longer reads it. */
    bool write(std::string_view text);
    void closeInput();
    /** The next line of its output, without the newline; none when none came in `timeout`. */
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    /** All it wrote so far that no readLine took, waiting at most `timeout` for more. */
    std::string output(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));
    /** Waits for it to end: its exit code (-1 for a signal), none while it still runs. */
    std::optional<int> wait(std::chrono::milliseconds timeout);
    [[nodiscard]] bool running();
    /** Kills it and waits for it. */
    void kill();

private:
    // Reads what has come, waiting at most `timeout` for the first of it: the bytes read, 0
    // when none came, -1 once the output has ended.
    int pump(std::chrono::milliseconds timeout);

    pid_t mPid = -1;
    int mIn = -1;
    int mOut = -1;
    std::string mOutput;
    std::optional<int> mExit;
};

/** True when `program` is found in PATH. */
[[nodiscard]] bool hasProgram(const std::string& program);

} // namespace vorrata::test
