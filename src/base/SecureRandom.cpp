/*
 * Draws bytes from the kernel in a loop and shapes 16 of them into UUID text. The formatting step
 * is separate from the drawing, so it makes no system call.
 */
#include "base/SecureRandom.h"

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <sys/random.h>

namespace vorrata {

void secureRandomBytes(void* data, size_t size) {
    auto* p = static_cast<unsigned char*>(data);
    while (size > 0) {
        // getrandom returns at most 32 MiB per call and can be interrupted by a signal.
        ssize_t n = ::getrandom(p, size, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        // A short read is normal: the loop moves on by what arrived and asks again for the rest,
        // so it ends only with the buffer full or by throwing.
        p += n;
        size -= static_cast<size_t>(n);
    }
}

std::string randomUuid(UuidCase letterCase) {
    unsigned char bytes[16];
    secureRandomBytes(bytes, sizeof bytes);
    return uuidFromRandomBytes(bytes, letterCase);
}

std::string uuidFromRandomBytes(const unsigned char (&bytes)[16], UuidCase letterCase) {
    uint8_t b[16];
    for (int i = 0; i < 16; ++i) {
        b[i] = bytes[i];
    }
    // The high digit of byte 6 becomes 4 and that of byte 8 becomes 8, 9, a or b: 0xFF turns into
    // 0x4F and 0xBF.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    const char* digits = letterCase == UuidCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += digits[b[i] >> 4];
        text += digits[b[i] & 0x0F];
    }
    return text;
}

} // namespace vorrata
