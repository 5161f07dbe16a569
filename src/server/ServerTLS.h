#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vorrata {

class ServerTLSKeyStoring;

/** Why the server has no TLS identity. */
class ServerTLSError : public std::runtime_error {
public:
    enum class Kind {
        /** Looking the key up failed with `status`. */
        KeyUnreadable,
        /** Storing a new key failed with `status`. */
        KeyNotSaved,
        /** The stored bytes are not a P-256 private key; they are left as they are. */
        KeyCorrupt,
    };
    ServerTLSError(Kind kind, int32_t status);

    [[nodiscard]] Kind kind() const noexcept { return mKind; }
    [[nodiscard]] int32_t status() const noexcept { return mStatus; }

private:
    Kind mKind;
    int32_t mStatus;
};

/**
 * The server's TLS identity for one start: a certificate made afresh from the stored key, and
 * the key's fingerprint, which stays the same for as long as the key does.
 */
struct ServerTLS {
    /** Unpadded base64url SHA-256 of the public key's SubjectPublicKeyInfo; 43 characters. */
    std::string fingerprint;
    std::string certificateDer;
    /** The private key as PKCS #8 DER, for the TLS context only; never written anywhere. */
    std::string privateKeyDer;

    /**
     * Loads the key for `serverId` from `keys`, or makes and stores a new one, and builds the
     * certificate ("Vorrata <serverId>", valid from a day before `nowMs` for 7,301 days).
     * Throws ServerTLSError, or OpensslError from the certificate builder. Blocks on the store.
     */
    [[nodiscard]] static ServerTLS make(const std::string& serverId, ServerTLSKeyStoring& keys,
                                        int64_t nowMs);
};

} // namespace vorrata
