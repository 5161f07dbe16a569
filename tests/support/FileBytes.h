#pragma once

#include <filesystem>
#include <string>

namespace vorrata::test {

/** The whole content of a file; empty when it cannot be read. */
[[nodiscard]] std::string readBytes(const std::filesystem::path& path);

} // namespace vorrata::test
