/*
 * Checks a detached Ed25519 signature against the bytes of a file on disk. The lengths are tested
 * first, then the raw key becomes an OpenSSL key, the file is opened and mapped, and one verify
 * call runs over the mapping. A failure at any of these steps gives the same false as a signature
 * that does not match, so a caller cannot tell them apart.
 */
#include "lib/openssl/Ed25519.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace vorrata {

namespace {

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Null stands for the empty file, which was never mapped, and MAP_FAILED for a refused map;
// neither may reach munmap.
struct Mapping {
    void* data;
    size_t size;
    ~Mapping() {
        if (data != MAP_FAILED && data != nullptr) {
            ::munmap(data, size);
        }
    }
};

} // namespace

bool verifyEd25519File(const std::filesystem::path& file, std::string_view publicKey,
                       std::string_view signature) {
    if (publicKey.size() != 32 || signature.size() != 64) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.data()),
                                    publicKey.size()),
        &EVP_PKEY_free);
    if (!key) {
        return false;
    }
    Fd fd{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat info {};
    // The type and size are taken from the open descriptor, not from the path, so they belong to
    // the very file that is mapped below. A directory opens read-only too, and is turned away
    // here.
    if (fd.fd < 0 || ::fstat(fd.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    const auto size = static_cast<size_t>(info.st_size);
    // An empty file cannot be mapped; its signature is checked over no bytes.
    static const unsigned char kNothing = 0;
    Mapping mapping{size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.fd, 0) : nullptr,
                    size};
    if (mapping.data == MAP_FAILED) {
        return false;
    }
    const auto* bytes = size > 0 ? static_cast<const unsigned char*>(mapping.data) : &kNothing;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    // The digest argument has to be null for Ed25519, which does its own hashing.
    if (!context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Ed25519 signs the message itself, so the check takes the whole file in one call.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), bytes, size) == 1;
}

} // namespace vorrata
