#include "lib/openssl/Digest.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace vorrata {

std::string opensslErrorText(const char* what) {
    std::string text = what;
    unsigned long code = ERR_get_error();
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    ERR_clear_error();
    return text;
}

namespace {

// OpenSSL keeps each thread's error state under a thread-local key that its exit handler
// deletes; a worker (the scan's, a pool's) that ends after that handler can then never free
// its state. The program takes no such handler, so every thread frees its own as it ends and
// the system takes back the rest at exit. Made before main, ahead of any other use.
[[maybe_unused]] const int kNoExitHandler = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);

template <size_t N>
std::array<uint8_t, N> digest(const EVP_MD* md, std::string_view bytes, const char* name) {
    std::array<uint8_t, N> out{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, md, nullptr) != 1 ||
        length != N) {
        throw OpensslError(opensslErrorText(name));
    }
    return out;
}

} // namespace

OpensslError::OpensslError(const std::string& what) : std::runtime_error(what) {}

std::string hexLower(const uint8_t* data, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        text[2 * i] = kDigits[data[i] >> 4];
        text[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
    return text;
}

std::string md5Hex(std::string_view bytes) {
    auto d = digest<16>(EVP_md5(), bytes, "MD5");
    return hexLower(d.data(), d.size());
}

Sha256Digest sha256(std::string_view bytes) {
    // Fetched once: EVP_sha256() is looked up again on every use, and every keyed request of
    // the LAN server hashes its key.
    static EVP_MD* const kSha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return digest<32>(kSha256 ? kSha256 : EVP_sha256(), bytes, "SHA-256");
}

std::string sha256Hex(std::string_view bytes) {
    auto d = sha256(bytes);
    return hexLower(d.data(), d.size());
}

} // namespace vorrata
