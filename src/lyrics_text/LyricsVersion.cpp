/*
 * Chains one 64-bit state through the synced text, a separator byte and the plain text, then
 * prints it as hex.
 */
#include "lyrics_text/LyricsVersion.h"

#include <cstdint>

namespace vorrata::LyricsVersion {
namespace {

constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t kPrime = 0x100000001b3ULL;

uint64_t mix(uint64_t hash, std::string_view bytes) {
    // The bytes must be unsigned: a negative char would sign-extend and flip the upper hash bits.
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= kPrime;
    }
    return hash;
}

} // namespace

std::string make(const std::optional<std::string>& synced,
                 const std::optional<std::string>& plain) {
    uint64_t hash = mix(kOffsetBasis, synced.value_or(""));
    // The separator keeps ("ab", "c") apart from ("a", "bc").
    hash = mix(hash, "\x1f");
    hash = mix(hash, plain.value_or(""));
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Filled from the last digit back, so small values keep their leading zeros.
    for (int i = 15; i >= 0; --i) {
        text[static_cast<size_t>(i)] = kDigits[hash & 0xf];
        hash >>= 4;
    }
    return text;
}

} // namespace vorrata::LyricsVersion
