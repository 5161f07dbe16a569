/*
 * Keeps the server's key as a keyring item and turns what the keyring answers into the store's own
 * results. load and add both hand their work to onStoreThread and wait for it, and both pass a
 * failed read through statusOfRead, which singles out a locked keyring before statusOf maps the
 * rest.
 */
#include "server/qt/KeychainServerTLSKeyStore.h"

#include "lib/keychain/KeychainJobs.h"

namespace vorrata {
namespace {

// QtKeychain's error codes (QKeychain::Error), kept here so the table above stays the one map.
enum : int {
    kNoError = 0,
    kEntryNotFound = 1,
    kAccessDeniedByUser = 3,
    kAccessDenied = 4,
    kNoBackendAvailable = 5,
    kNotImplemented = 6,
};

} // namespace

KeychainServerTLSKeyStore::KeychainServerTLSKeyStore(QString service)
    : mService(std::move(service)) {}

KeychainServerTLSKeyStore::~KeychainServerTLSKeyStore() = default;

int32_t KeychainServerTLSKeyStore::statusOf(int keychainError) noexcept {
    switch (keychainError) {
    case kNoError:
        return 0;
    case kEntryNotFound:
        return KeyStoreStatus::kItemNotFound;
    case kAccessDeniedByUser:
        return -128;
    case kAccessDenied:
        return -25293;
    case kNoBackendAvailable:
        return KeyStoreStatus::kNoKeyring;
    case kNotImplemented:
        return -4;
    // Codes without a case of their own end here; a code of 7, for one, answers -2070.
    default:
        return -2070;
    }
}

int32_t KeychainServerTLSKeyStore::statusOfRead(const KeychainRead& read) noexcept {
    // The lock has to be recognised before the general map, which has no case for it and would
    // lose the difference between locked and failed.
    if (read.kind == KeychainRead::Kind::Closed && read.error == KeychainJobs::kLocked) {
        return KeyStoreStatus::kLocked;
    }
    return statusOf(read.error);
}

// The work may capture the caller's locals by reference, since takeResult returns only once the
// work has ended.
template <class Work> auto KeychainServerTLSKeyStore::onStoreThread(Work&& work) {
    return mQueue.run(std::forward<Work>(work)).takeResult();
}

ServerTLSKeyLookup KeychainServerTLSKeyStore::load(const std::string& serverId) {
    KeychainRead read = onStoreThread(
        [&] { return KeychainJobs::readBinary(mService, QString::fromStdString(serverId)); });
    switch (read.kind) {
    case KeychainRead::Kind::Found:
        // An item without bytes is a failure, not NotFound: it does exist, and add would answer
        // Duplicate for it.
        if (read.data.isEmpty()) {
            return ServerTLSKeyLookup::failed(KeyStoreStatus::kDecodeFailed);
        }
        return ServerTLSKeyLookup::found(read.data.toStdString());
    case KeychainRead::Kind::NotFound:
        return ServerTLSKeyLookup::notFound();
    case KeychainRead::Kind::Failed:
    case KeychainRead::Kind::Closed:
        break;
    }
    return ServerTLSKeyLookup::failed(statusOfRead(read));
}

ServerTLSKeyAdd KeychainServerTLSKeyStore::add(const std::string& key,
                                               const std::string& serverId) {
    // The read and the write are one piece of work on the queue, not two that are queued
    // separately.
    return onStoreThread([&] {
        QString account = QString::fromStdString(serverId);
        KeychainRead existing = KeychainJobs::readBinary(mService, account);
        if (existing.kind == KeychainRead::Kind::Found) {
            return ServerTLSKeyAdd::duplicate();
        }
        // Only a clear NotFound lets the write go ahead; a locked or failing keyring may still
        // hold a key.
        if (existing.kind != KeychainRead::Kind::NotFound) {
            return ServerTLSKeyAdd::failed(statusOfRead(existing));
        }
        // The size is given because the key is raw bytes: a zero byte within it must not end the
        // copy.
        KeychainWrite written = KeychainJobs::writeBinary(
            mService, account, QByteArray(key.data(), static_cast<qsizetype>(key.size())));
        return written.ok ? ServerTLSKeyAdd::added()
                          : ServerTLSKeyAdd::failed(statusOf(written.error));
    });
}

} // namespace vorrata
