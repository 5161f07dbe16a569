/*
 * Reads a file into a string in binary mode, so no line endings are translated.
 */
#include "support/FileBytes.h"

#include <fstream>
#include <iterator>

namespace vorrata::test {

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace vorrata::test
