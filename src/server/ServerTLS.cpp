/*
 * Builds the server's TLS identity from a long-lived key. ServerTLS::make gets the key through
 * obtainKey, which loads the stored one or generates and stores a new one, then derives the
 * certificate, the private key bytes and the fingerprint from it. Store failures and unusable key
 * bytes leave as ServerTLSError, whose text errorText composes.
 */
#include "server/ServerTLS.h"

#include "lib/openssl/P256Key.h"
#include "server/PairLink.h"
#include "server/ServerTLSKeyStore.h"

namespace vorrata {
namespace {

const char* describe(ServerTLSError::Kind kind) {
    switch (kind) {
    case ServerTLSError::Kind::KeyUnreadable:
        return "the server key could not be read from the keyring";
    case ServerTLSError::Kind::KeyNotSaved:
        return "a new server key could not be saved to the keyring";
    case ServerTLSError::Kind::KeyCorrupt:
        return "the stored server key is not a P-256 private key";
    }
    // Reached only by a value cast from outside the enum.
    return "server key failure";
}

std::string errorText(ServerTLSError::Kind kind, int32_t status) {
    std::string text = describe(kind);
    // A corrupt key was read successfully, so there is no store status to report.
    if (kind != ServerTLSError::Kind::KeyCorrupt) {
        text += " (status " + std::to_string(status) + ")";
    }
    return text;
}

P256Key keyFrom(const std::string& raw) {
    std::optional<P256Key> key = P256Key::fromRawScalar(raw);
    if (!key) {
        throw ServerTLSError(ServerTLSError::Kind::KeyCorrupt, 0);
    }
    return std::move(*key);
}

P256Key obtainKey(const std::string& serverId, ServerTLSKeyStoring& keys) {
    ServerTLSKeyLookup lookup = keys.load(serverId);
    switch (lookup.kind) {
    case ServerTLSKeyLookup::Kind::Found:
        return keyFrom(lookup.data);
    case ServerTLSKeyLookup::Kind::Failed:
        // A failed look-up does not fall through to generating: a key may well be stored, and a
        // different one would change the fingerprint.
        throw ServerTLSError(ServerTLSError::Kind::KeyUnreadable, lookup.status);
    case ServerTLSKeyLookup::Kind::NotFound:
        break;
    }
    P256Key fresh = P256Key::generateCompact();
    // The new key is used only once stored; otherwise the next start would have another
    // fingerprint.
    ServerTLSKeyAdd added = keys.add(fresh.rawScalar(), serverId);
    switch (added.kind) {
    case ServerTLSKeyAdd::Kind::Added:
        return fresh;
    case ServerTLSKeyAdd::Kind::Failed:
        throw ServerTLSError(ServerTLSError::Kind::KeyNotSaved, added.status);
    case ServerTLSKeyAdd::Kind::Duplicate:
        break;
    }
    // Another start stored its key first: use that one, so there is only ever one.
    ServerTLSKeyLookup again = keys.load(serverId);
    if (again.kind != ServerTLSKeyLookup::Kind::Found) {
        // The second look-up's own status is dropped; the error carries the duplicate status that
        // led here.
        throw ServerTLSError(ServerTLSError::Kind::KeyNotSaved, KeyStoreStatus::kDuplicateItem);
    }
    return keyFrom(again.data);
}

} // namespace

ServerTLSError::ServerTLSError(Kind kind, int32_t status)
    : std::runtime_error(errorText(kind, status)), mKind(kind), mStatus(status) {}

ServerTLS ServerTLS::make(const std::string& serverId, ServerTLSKeyStoring& keys, int64_t nowMs) {
    P256Key key = obtainKey(serverId, keys);
    ServerTLS tls;
    tls.certificateDer = makeSelfSignedCertificate(key, {"Vorrata " + serverId, nowMs});
    tls.privateKeyDer = key.pkcs8Der();
    // Taken from the public key, not the certificate, so it stays the same although the
    // certificate changes with `nowMs`.
    tls.fingerprint = ServerPin::fingerprint(key.spkiDer());
    return tls;
}

} // namespace vorrata
