#pragma once

#include "lib/keychain/KeychainJobs.h"
#include "lib/keychain/KeychainQueue.h"
#include "server/ServerTLSKeyStore.h"

#include <QString>

namespace vorrata {

/**
 * The server's private key in the user's keyring: one binary item per server id under the
 * service "co.vorrata.mac.server-tls", never written anywhere else. The keyring's jobs run on
 * the process's keyring thread (KeychainQueue); load and add block their caller (the server's
 * control thread) until the job ends. Without a keyring every call fails, so the server does not
 * start.
 *
 * Keyring errors map onto the store's status codes:
 *
 * | QtKeychain            | status |
 * |-----------------------|--------|
 * | EntryNotFound         | -25300 (not found) |
 * | found, but no bytes   | -26275 (cannot decode) |
 * | AccessDeniedByUser    | -128   |
 * | AccessDenied          | -25293 |
 * | NoBackendAvailable    | -25291 (no keyring in this session) |
 * | NotImplemented        | -4     |
 * | anything else         | -2070  |
 *
 * A keyring that is locked answers -25308 (locked), whatever QtKeychain said: a locked item
 * reads as "not found" there, and a new key must never be made for it. One that did not answer
 * answers -2070.
 *
 * An item that is already there answers add with Duplicate (-25299 when it cannot be used).
 */
class KeychainServerTLSKeyStore : public ServerTLSKeyStoring {
public:
    static constexpr const char* kDefaultService = "co.vorrata.mac.server-tls";

    explicit KeychainServerTLSKeyStore(QString service = QString::fromLatin1(kDefaultService));
    ~KeychainServerTLSKeyStore() override;

    /** The status a QtKeychain error code stands for. Pure. */
    [[nodiscard]] static int32_t statusOf(int keychainError) noexcept;
    /** The status of a read that found no key; a locked keyring's own. Pure. */
    [[nodiscard]] static int32_t statusOfRead(const KeychainRead& read) noexcept;

    ServerTLSKeyLookup load(const std::string& serverId) override;
    /** Reads first: an existing item answers Duplicate and is left as it is. */
    ServerTLSKeyAdd add(const std::string& key, const std::string& serverId) override;

private:
    template <class Work> auto onStoreThread(Work&& work);

    QString mService;
    KeychainQueue mQueue;
};

} // namespace vorrata
