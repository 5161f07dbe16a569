/*
 * Checks that an image's file extension is chosen from its first two bytes alone, so even RIFF
 * audio gives webp.
 */
#include "database/ImageFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace vorrata {
namespace {

// Fewer than two bytes fall back to jpg. The last case states its length because a NUL would
// otherwise end the string.
TEST(ImageFormat, ExtensionFollowsTheFirstTwoBytes) {
    const struct {
        std::string bytes;
        const char* extension;
    } cases[] = {
        {"", "jpg"},
        {"\x89", "jpg"},
        {"\x89PNG\r\n\x1a\n", "png"},
        {"\x89P", "png"},
        {"RIFF....WEBPVP8 ", "webp"},
        {"RIFF....WAVEfmt ", "webp"},
        {"RX", "jpg"},
        {"\xff\xd8\xff\xe0", "jpg"},
        {"GIF89a", "jpg"},
        {std::string("\x89\0", 2), "jpg"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        EXPECT_STREQ(imageFileExtension(row.bytes), row.extension);
    }
}

} // namespace
} // namespace vorrata
