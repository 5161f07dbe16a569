/*
 * Starts programs with posix_spawnp and talks to them through pipes. runProcess does it in one go:
 * it feeds the input, reads the output to its end and then collects the exit status. ChildProcess
 * keeps its pipes open between calls; pump is the one reader behind readLine, output and wait, and
 * gathers into mOutput, so what wait takes in is still there for the other two. A descriptor of -1
 * marks a closed end, and mExit is set once the program has ended.
 */
#include "support/Process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace vorrata::test {

ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& input) {
    ProcessResult result;
    int out[2];
    int in[2];
    // O_CLOEXEC keeps the test's ends out of the child, which would otherwise hold its own input
    // open and never see it end. The copies made by dup2 lack the flag and survive the exec.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);

    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The child's two ends are closed here next: while this process held out[1], the read loop
    // would never meet the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        result.output = "cannot start " + argv[0];
        return result;
    }
    size_t written = 0;
    while (written < input.size()) {
        ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<size_t>(n);
    }
    ::close(in[1]);
    char buffer[4096];
    // Reading comes before waitpid, since a program blocked on a full pipe would never exit.
    for (;;) {
        ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        result.output.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit(3) gives 3; a death by SIGKILL gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int out[2];
    int in[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe for " + argv.at(0));
    }
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        throw std::runtime_error("no pipe for " + argv.at(0));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const int rc = ::posix_spawnp(&mPid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    mIn = in[1];
    mOut = out[0];
    // The destructor does not run when a constructor throws, so both ends are closed by hand.
    if (rc != 0) {
        ::close(mIn);
        ::close(mOut);
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

ChildProcess::~ChildProcess() {
    closeInput();
    // Tests whether there is an exit code at all, not its value: an exit code of 0 counts as
    // ended.
    if (!wait(std::chrono::seconds(1))) {
        kill();
    }
    if (mOut >= 0) {
        ::close(mOut);
    }
}

bool ChildProcess::write(std::string_view text) {
    // A program that is gone fails the write instead of ending the test.
    static const bool sigpipeIgnored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)sigpipeIgnored;
    // A pipe may take only part of the text, so the rest is offered again. After closeInput
    // nothing is written, and only an empty text gives true.
    while (!text.empty() && mIn >= 0) {
        const ssize_t n = ::write(mIn, text.data(), text.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return text.empty();
}

void ChildProcess::closeInput() {
    if (mIn >= 0) {
        ::close(mIn);
        mIn = -1;
    }
}

int ChildProcess::pump(std::chrono::milliseconds timeout) {
    if (mOut < 0) {
        return -1;
    }
    pollfd ready{mOut, POLLIN, 0};
    // A timeout and an interrupted poll both give 0; readLine and wait then go by their own
    // deadlines.
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) {
        return 0;
    }
    char buffer[4096];
    const ssize_t n = ::read(mOut, buffer, sizeof buffer);
    if (n < 0) {
        return 0;
    }
    if (n == 0) {
        ::close(mOut);
        mOut = -1;
        return -1;
    }
    mOutput.append(buffer, static_cast<size_t>(n));
    return static_cast<int>(n);
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // One read may bring several lines: after "a\nb\n" the first call gives "a" and the next
        // gives "b" without reading. An unfinished line stays in mOutput for a later call.
        if (const size_t end = mOutput.find('\n'); end != std::string::npos) {
            std::string line = mOutput.substr(0, end);
            mOutput.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || pump(left) < 0) {
            return std::nullopt;
        }
    }
}

std::string ChildProcess::output(std::chrono::milliseconds timeout) {
    // Only the first pump waits; the others take what is already there, until nothing is left or
    // the output ends.
    for (int read = pump(timeout); read > 0; read = pump(std::chrono::milliseconds(0))) {
    }
    return std::exchange(mOutput, {});
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!mExit) {
        int status = 0;
        const pid_t ended = ::waitpid(mPid, &status, WNOHANG);
        if (ended == mPid) {
            mExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        // There is no such child left to wait for, so its exit code cannot be had; -1 ends the
        // loop.
        if (ended < 0 && errno != EINTR) {
            mExit = -1;
            break;
        }
        // Checked after waitpid, so a timeout of 0 still looks once, which running() relies on.
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        // What it writes meanwhile is kept, so a full pipe never holds it up.
        if (pump(std::chrono::milliseconds(10)) < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return mExit;
}

bool ChildProcess::running() {
    return !wait(std::chrono::milliseconds(0));
}

void ChildProcess::kill() {
    // Once the child has been collected its pid may pass to another process, so no signal is sent
    // then.
    if (!mExit) {
        ::kill(mPid, SIGKILL);
        wait(std::chrono::seconds(30));
    }
}

bool hasProgram(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) {
        return false;
    }
    std::string all = path;
    size_t start = 0;
    // The <= lets an empty last entry count: for "/bin:" the second round starts at 5, the size,
    // and tries the bare program name, relative to the current folder.
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        auto candidate = std::filesystem::path(all.substr(start, end - start)) / program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace vorrata::test
