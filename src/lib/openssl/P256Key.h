#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct evp_pkey_st;

namespace vorrata {

/**
 * A P-256 private key. Its stored form is the bare 32-byte big-endian scalar, so the same key
 * can be rebuilt from a keyring item on every start. Move-only; any thread, one at a time.
 */
class P256Key {
public:
    /**
     * The key with scalar `raw` (32 bytes, big-endian), public point computed. Absent unless
     * the length is 32 and 1 <= scalar < the group order. Throws OpensslError on error.
     */
    [[nodiscard]] static std::optional<P256Key> fromRawScalar(std::string_view raw);

    /**
     * A fresh key whose public point has the smaller of y and p - y, so that x alone names the
     * point. Throws OpensslError on error.
     */
    [[nodiscard]] static P256Key generateCompact();

    P256Key(P256Key&&) noexcept;
    P256Key& operator=(P256Key&&) noexcept;
    ~P256Key();

    /** The 32-byte big-endian scalar. Throws OpensslError on error. */
    [[nodiscard]] std::string rawScalar() const;
    /** SubjectPublicKeyInfo DER (id-ecPublicKey, prime256v1, uncompressed point). */
    [[nodiscard]] std::string spkiDer() const;
    /** The private key as PKCS #8 DER. Throws OpensslError on error. */
    [[nodiscard]] std::string pkcs8Der() const;
    /** Whether the public point's y is the smaller of y and p - y. */
    [[nodiscard]] bool isCompact() const;

    /** The OpenSSL key, owned by this object. */
    [[nodiscard]] evp_pkey_st* get() const noexcept { return mKey.get(); }

private:
    struct Free {
        void operator()(evp_pkey_st* key) const noexcept;
    };
    explicit P256Key(evp_pkey_st* key) noexcept : mKey(key) {}
    std::unique_ptr<evp_pkey_st, Free> mKey;
};

/** What goes into a self-signed server certificate. */
struct SelfSignedProfile {
    /** The commonName of issuer and subject, written as a UTF8String. */
    std::string commonName;
    /** Now, in milliseconds since 1970; validity is counted from it in whole seconds. */
    int64_t nowMs = 0;
    /** notBefore = now - this. */
    int64_t secondsBefore = 86'400;
    /** notAfter = now + this. */
    int64_t secondsAfter = 630'806'400;
};

/**
 * A v3 certificate signed by `key` itself with ECDSA-SHA256: a fresh random 20-byte serial
 * (leading zero bytes dropped), issuer = subject = one commonName, and exactly one extension,
 * basicConstraints critical with cA false. Returns its DER. Throws OpensslError on error.
 */
[[nodiscard]] std::string makeSelfSignedCertificate(const P256Key& key,
                                                    const SelfSignedProfile& profile);

} // namespace vorrata
