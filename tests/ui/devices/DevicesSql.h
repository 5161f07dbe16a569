#pragma once

#include "support/Process.h"

#include <string>

namespace vorrata::test {

// One value read with sqlite3 from the library file at `database`, without the last line break.
inline std::string sqlValue(const std::string& database, const std::string& query) {
    auto result = runProcess({"sqlite3", database, query});
    while (!result.output.empty() && result.output.back() == '\n') {
        result.output.pop_back();
    }
    return result.output;
}

} // namespace vorrata::test
