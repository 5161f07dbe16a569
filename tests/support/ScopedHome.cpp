/*
 * Swaps HOME for a new folder and puts the old state back, an unset HOME staying unset; the folder
 * needs useTemporaryHome called before.
 */
#include "support/ScopedHome.h"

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

} // namespace vorrata::test
