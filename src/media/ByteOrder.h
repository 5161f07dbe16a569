/*
 * Converts between integers and big-endian or little-endian bytes by shifting, so the result does
 * not depend on the host's own byte order. The append functions grow the string, while the put
 * functions overwrite bytes that must already be there. No function checks a bound.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Fixed-width numbers inside tag blocks. Callers check lengths before reading.
namespace vorrata::bytes {

inline uint32_t be32(std::string_view data, size_t at) {
    // Going through unsigned char matters: a signed 0x80 would widen to 0xFFFFFF80 and spoil the
    // higher bytes. The bytes 00 00 01 02 give 258.
    auto b = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(data[at + i]));
    };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

// Needs eight bytes from `at`; the first four become the high half.
inline uint64_t be64(std::string_view data, size_t at) {
    return (static_cast<uint64_t>(be32(data, at)) << 32) | be32(data, at + 4);
}

inline uint16_t be16(std::string_view data, size_t at) {
    return static_cast<uint16_t>((static_cast<unsigned char>(data[at]) << 8) |
                                 static_cast<unsigned char>(data[at + 1]));
}

// The bytes 34 12 give 0x1234.
inline uint16_t le16(std::string_view data, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(data[at]) |
                                 (static_cast<unsigned char>(data[at + 1]) << 8));
}

inline uint32_t le32(std::string_view data, size_t at) {
    auto b = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(data[at + i]));
    };
    return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}

inline void appendBe32(std::string& out, uint32_t value) {
    // The cast to char keeps only the low eight bits, so no masking is needed.
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

// 258 is stored as 02 01 00 00.
inline void appendLe32(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>(value));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 24));
}

inline void putBe16(std::string& out, size_t at, uint16_t value) {
    out[at] = static_cast<char>(value >> 8);
    out[at + 1] = static_cast<char>(value);
}

inline void putBe32(std::string& out, size_t at, uint32_t value) {
    out[at] = static_cast<char>(value >> 24);
    out[at + 1] = static_cast<char>(value >> 16);
    out[at + 2] = static_cast<char>(value >> 8);
    out[at + 3] = static_cast<char>(value);
}

// High half first, the order be64 reads.
inline void putBe64(std::string& out, size_t at, uint64_t value) {
    putBe32(out, at, static_cast<uint32_t>(value >> 32));
    putBe32(out, at + 4, static_cast<uint32_t>(value));
}

} // namespace vorrata::bytes
