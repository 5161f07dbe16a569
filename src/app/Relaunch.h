#pragma once

#include <filesystem>
#include <optional>

namespace vorrata {

/**
 * Starts the program an update installed once the old one has let go of everything: made
 * first in `main`, it is destroyed last, after the instance socket and the library closed, so
 * the new process neither hands its start to the old one nor meets its database. Main thread.
 */
class RelaunchOnExit {
public:
    RelaunchOnExit() = default;
    ~RelaunchOnExit();
    RelaunchOnExit(const RelaunchOnExit&) = delete;
    RelaunchOnExit& operator=(const RelaunchOnExit&) = delete;

    /** From now on, `program` starts when the process ends normally. */
    static void request(std::filesystem::path program);

private:
    static std::optional<std::filesystem::path>& pending();
};

} // namespace vorrata
