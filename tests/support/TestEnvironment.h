#pragma once

#include <filesystem>

namespace vorrata::test {

/**
 * Points HOME (and the XDG folders) at a new empty folder that is removed at exit,
 * so no test reads or writes the real user's files. Called by the test mains.
 */
void useTemporaryHome();

/** The temporary HOME of this test process. */
[[nodiscard]] const std::filesystem::path& temporaryHome();

/** A new empty folder inside the temporary HOME. */
[[nodiscard]] std::filesystem::path makeTemporaryFolder(const char* prefix = "tmp");

} // namespace vorrata::test
