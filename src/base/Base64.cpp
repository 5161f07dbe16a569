/*
 * Converts bytes to Base64 text and back, through one alphabet string and a reverse table built
 * from it at compile time, so the two directions cannot disagree. Encoding turns three bytes at a
 * time into four characters and pads the last group; the URL form rewrites that result. Decoding
 * gathers six bits per character and emits a byte whenever eight are ready.
 */
#include "base/Base64.h"

#include <array>
#include <cstdint>

namespace vorrata {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kInvalid = -1;

constexpr std::array<int8_t, 256> makeDecodeTable() {
    std::array<int8_t, 256> table{};
    for (auto& value : table) {
        value = kInvalid;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    }
    return table;
}

constexpr auto kDecodeTable = makeDecodeTable();

} // namespace

std::string base64Encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                               static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1]))
                                   << 8 |
                               static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += kAlphabet[group >> 6 & 63];
        out += kAlphabet[group & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero bits: "M" (0x4D) gives indexes 19 and 16, so "TQ==".
        uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) {
            group |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += rest == 2 ? kAlphabet[group >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        // The length is at least four here, so size() - 2 stays in range.
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    const size_t dataLength = text.size() - padding;
    uint32_t group = 0;
    int bits = 0;
    for (size_t i = 0; i < dataLength; ++i) {
        // Without the cast, bytes from 0x80 up could become negative indexes where char is signed.
        const int8_t value = kDecodeTable[static_cast<unsigned char>(text[i])];
        if (value == kInvalid) {
            return std::nullopt; // also catches "=" before the padding
        }
        // Bits already emitted are not cleared but shift out at the top; only the low `bits` bits
        // are still pending.
        group = group << 6 | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(group >> bits & 0xFF);
        }
    }
    // Leftover bits must be zero, or two different texts would decode to the same bytes.
    if ((group & ((1u << bits) - 1)) != 0) {
        // "TR==" ends here: its four leftover bits are 0001, while "TQ==" leaves 0000.
        return std::nullopt;
    }
    return out;
}

std::string base64UrlEncode(std::string_view bytes) {
    std::string text = base64Encode(bytes);
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    for (char& c : text) {
        if (c == '+') {
            c = '-';
        } else if (c == '/') {
            c = '_';
        }
    }
    return text;
}

} // namespace vorrata
