#include "base/Base64.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

TEST(Base64, EncodesAndDecodesTheRfcVectors) {
    static const struct {
        const char* bytes;
        const char* text;
    } rows[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(base64Encode(row.bytes), row.text);
        EXPECT_EQ(base64Decode(row.text), std::optional<std::string>(row.bytes));
    }
}

TEST(Base64, RoundTripsEveryByteValue) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    for (size_t cut = 0; cut < 4; ++cut) {
        const std::string part = bytes.substr(cut);
        EXPECT_EQ(base64Decode(base64Encode(part)), part);
    }
}

TEST(Base64, RefusesEverythingButStrictStandardText) {
    static const char* const rows[] = {
        "Zm9v\n",    // line break
        "Zm9v Zm9v", // space
        "Zm9",       // length not a multiple of four
        "Zm9vY",     // ditto
        "Zg",        // padding left out
        "Z===",      // three padding signs
        "====",      // padding only
        "Zg==Zm9v",  // padding in the middle
        "Zm=v",      // "=" inside a group
        "Zm9-",      // URL-safe alphabet
        "Zm9_",      // URL-safe alphabet
        "Zh==",      // unused bits not zero
        "Zm9=",      // unused bits not zero
        "Zm9v\xC3\xA9",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        EXPECT_EQ(base64Decode(row), std::nullopt);
    }
}

// The URL-safe form differs from the standard one only in the two last alphabet letters and
// the missing padding; bytes 0xfb 0xff give both of those letters.
TEST(Base64, UrlSafeFormSwapsTheTwoLettersAndDropsPadding) {
    static const struct {
        std::string bytes;
        const char* text;
    } rows[] = {
        {"", ""},
        {"f", "Zg"},
        {"fo", "Zm8"},
        {"foo", "Zm9v"},
        {"\xfb\xff", "-_8"},
        {"\xfb\xef\xbe", "----"},
        {"\xff\xff\xff", "____"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(base64UrlEncode(row.bytes), row.text);
    }
}

} // namespace
} // namespace vorrata
