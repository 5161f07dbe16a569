/*
 * Compares the MD5 and SHA-256 helpers with known digests in lower-case hex, including those of
 * empty and non-ASCII text, and checks that input is hashed past a zero byte.
 */
#include "lib/openssl/Digest.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

// Expected values from coreutils md5sum / sha256sum over the same bytes.
constexpr struct {
    const char* input;
    const char* md5;
    const char* sha256;
} kDigests[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"beyoncé", "ee42de06b9e48169a93b48dfd3abc923",
     "71f3684f25a986d0dd378de58d05fa983dc73b5cb0e4cadfddf520f003a6d3bc"},
};

TEST(Digest, MatchesKnownDigests) {
    for (const auto& row : kDigests) {
        SCOPED_TRACE(row.input);
        EXPECT_EQ(md5Hex(row.input), row.md5);
        if (row.sha256) {
            EXPECT_EQ(sha256Hex(row.input), row.sha256);
        }
    }
}

TEST(Digest, HashesEmbeddedZeroBytes) {
    // The length of 3 is needed, as the literal would otherwise end at its zero and equal "a".
    std::string withZero("a\0b", 3);
    EXPECT_NE(md5Hex(withZero), md5Hex("a"));
    EXPECT_EQ(sha256Hex(withZero).size(), 64u);
}

} // namespace
} // namespace vorrata
