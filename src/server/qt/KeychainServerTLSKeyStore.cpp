#include "server/qt/KeychainServerTLSKeyStore.h"

#include "lib/keychain/KeychainJobs.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <future>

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
    : mService(std::move(service)), mThread(std::make_unique<QThread>()), mContext(new QObject) {
    mThread->setObjectName(QStringLiteral("vorrata-keyring"));
    mContext->moveToThread(mThread.get());
    QObject::connect(mThread.get(), &QThread::finished, mContext, &QObject::deleteLater);
    mThread->start();
}

KeychainServerTLSKeyStore::~KeychainServerTLSKeyStore() {
    mThread->quit();
    mThread->wait();
}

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
        return -25291;
    case kNotImplemented:
        return -4;
    default:
        return -2070;
    }
}

template <class Work> auto KeychainServerTLSKeyStore::onStoreThread(Work&& work) {
    using Result = decltype(work());
    std::promise<Result> done;
    QMetaObject::invokeMethod(
        mContext, [&] { done.set_value(work()); }, Qt::QueuedConnection);
    return done.get_future().get();
}

ServerTLSKeyLookup KeychainServerTLSKeyStore::load(const std::string& serverId) {
    KeychainRead read = onStoreThread(
        [&] { return KeychainJobs::readBinary(mService, QString::fromStdString(serverId)); });
    switch (read.kind) {
    case KeychainRead::Kind::Found:
        if (read.data.isEmpty()) {
            return ServerTLSKeyLookup::failed(KeyStoreStatus::kDecodeFailed);
        }
        return ServerTLSKeyLookup::found(read.data.toStdString());
    case KeychainRead::Kind::NotFound:
        return ServerTLSKeyLookup::notFound();
    case KeychainRead::Kind::Failed:
        break;
    }
    return ServerTLSKeyLookup::failed(statusOf(read.error));
}

ServerTLSKeyAdd KeychainServerTLSKeyStore::add(const std::string& key,
                                               const std::string& serverId) {
    return onStoreThread([&] {
        QString account = QString::fromStdString(serverId);
        KeychainRead existing = KeychainJobs::readBinary(mService, account);
        if (existing.kind == KeychainRead::Kind::Found) {
            return ServerTLSKeyAdd::duplicate();
        }
        if (existing.kind == KeychainRead::Kind::Failed) {
            return ServerTLSKeyAdd::failed(statusOf(existing.error));
        }
        KeychainWrite written = KeychainJobs::writeBinary(
            mService, account, QByteArray(key.data(), static_cast<qsizetype>(key.size())));
        return written.ok ? ServerTLSKeyAdd::added()
                          : ServerTLSKeyAdd::failed(statusOf(written.error));
    });
}

} // namespace vorrata
