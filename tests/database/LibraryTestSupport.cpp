#include "LibraryTestSupport.h"

#include "support/TestEnvironment.h"

#include <cstdlib>

namespace vorrata::test {

ScopedHome::ScopedHome() : mPath(makeTemporaryFolder("home")) {
    if (const char* home = std::getenv("HOME")) {
        mOldHome = home;
        mHadHome = true;
    }
    ::setenv("HOME", mPath.c_str(), 1);
}

ScopedHome::~ScopedHome() {
    if (mHadHome) {
        ::setenv("HOME", mOldHome.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}

std::string newLibraryPath() {
    return (makeTemporaryFolder("library") / "vorrata.db").string();
}

} // namespace vorrata::test
