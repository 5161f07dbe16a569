#pragma once

#include <string>
#include <vector>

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

/** True when `program` is found in PATH. */
[[nodiscard]] bool hasProgram(const std::string& program);

} // namespace vorrata::test
