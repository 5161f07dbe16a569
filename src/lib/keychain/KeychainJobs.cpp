#include "lib/keychain/KeychainJobs.h"

#include "lib/keychain/KeychainQueue.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

#include <functional>

namespace vorrata::KeychainJobs {
namespace {

/** Runs `call` on the keyring thread, where every QtKeychain job must run, and waits for it. */
template <class Call> auto onTheKeyringThread(Call call) -> decltype(call()) {
    if (KeychainQueue::onKeyringThread()) {
        return call();
    }
    KeychainQueue queue;
    return queue.run(std::move(call)).takeResult();
}

void runToEnd(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

KeychainRead read(const QString& service, const QString& key, bool binary) {
    return onTheKeyringThread([&] {
        QKeychain::ReadPasswordJob job(service);
        job.setKey(key);
        runToEnd(job);
        KeychainRead result;
        result.error = job.error();
        result.message = job.errorString();
        if (job.error() == QKeychain::NoError) {
            result.kind = KeychainRead::Kind::Found;
            result.data = binary ? job.binaryData() : job.textData().toUtf8();
        } else if (job.error() == QKeychain::EntryNotFound) {
            result.kind = KeychainRead::Kind::NotFound;
        }
        return result;
    });
}

KeychainWrite write(const QString& service, const QString& key,
                    const std::function<void(QKeychain::WritePasswordJob&)>& setData) {
    return onTheKeyringThread([&] {
        QKeychain::WritePasswordJob job(service);
        job.setKey(key);
        setData(job);
        runToEnd(job);
        return KeychainWrite{job.error() == QKeychain::NoError, job.error(), job.errorString()};
    });
}

} // namespace

KeychainRead readBinary(const QString& service, const QString& key) {
    return read(service, key, true);
}

KeychainWrite writeBinary(const QString& service, const QString& key, const QByteArray& data) {
    return write(service, key, [&](QKeychain::WritePasswordJob& job) { job.setBinaryData(data); });
}

KeychainRead readText(const QString& service, const QString& key) {
    return read(service, key, false);
}

KeychainWrite writeText(const QString& service, const QString& key, const QString& text) {
    return write(service, key, [&](QKeychain::WritePasswordJob& job) { job.setTextData(text); });
}

bool remove(const QString& service, const QString& key) {
    return onTheKeyringThread([&] {
        QKeychain::DeletePasswordJob job(service);
        job.setKey(key);
        runToEnd(job);
        return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
    });
}

} // namespace vorrata::KeychainJobs
