/*
 * Checks the form and distinctness of random UUIDs, and that a large buffer is filled to its end.
 */
#include "base/SecureRandom.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace vorrata {
namespace {

TEST(SecureRandom, UuidIsVersion4TextInTheAskedCase) {
    // The fixed 4 is the version digit, and the group after it starts with 8, 9, a or b because
    // its top two bits are the variant.
    const std::regex lower("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    const std::regex upper("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        auto l = randomUuid();
        auto u = randomUuid(UuidCase::Upper);
        ASSERT_TRUE(std::regex_match(l, lower)) << l;
        ASSERT_TRUE(std::regex_match(u, upper)) << u;
        seen.insert(l);
        seen.insert(u);
    }
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(SecureRandom, FillsLargeBuffersCompletely) {
    // A buffer larger than one getrandom call may return must still be filled to the end.
    std::vector<unsigned char> bytes(40 << 20, 0);
    secureRandomBytes(bytes.data(), bytes.size());
    // Random data has about 16 zeros in 4,096 bytes, while an unfilled tail would have 4,096, so a
    // limit of 64 separates them clearly.
    size_t zeroTail = 0;
    for (size_t i = bytes.size() - 4096; i < bytes.size(); ++i) {
        zeroTail += bytes[i] == 0;
    }
    EXPECT_LT(zeroTail, 64u);
}

} // namespace
} // namespace vorrata
