#include "lib/keychain/KeychainJobs.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace vorrata::KeychainJobs {
namespace {

void runToEnd(QKeychain::Job& job) {
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
}

} // namespace

KeychainRead readBinary(const QString& service, const QString& key) {
    QKeychain::ReadPasswordJob job(service);
    job.setKey(key);
    runToEnd(job);
    KeychainRead result;
    result.error = job.error();
    result.message = job.errorString();
    if (job.error() == QKeychain::NoError) {
        result.kind = KeychainRead::Kind::Found;
        result.data = job.binaryData();
    } else if (job.error() == QKeychain::EntryNotFound) {
        result.kind = KeychainRead::Kind::NotFound;
    }
    return result;
}

KeychainWrite writeBinary(const QString& service, const QString& key, const QByteArray& data) {
    QKeychain::WritePasswordJob job(service);
    job.setKey(key);
    job.setBinaryData(data);
    runToEnd(job);
    return KeychainWrite{job.error() == QKeychain::NoError, job.error(), job.errorString()};
}

KeychainRead readText(const QString& service, const QString& key) {
    QKeychain::ReadPasswordJob job(service);
    job.setKey(key);
    runToEnd(job);
    KeychainRead result;
    result.error = job.error();
    result.message = job.errorString();
    if (job.error() == QKeychain::NoError) {
        result.kind = KeychainRead::Kind::Found;
        result.data = job.textData().toUtf8();
    } else if (job.error() == QKeychain::EntryNotFound) {
        result.kind = KeychainRead::Kind::NotFound;
    }
    return result;
}

KeychainWrite writeText(const QString& service, const QString& key, const QString& text) {
    QKeychain::WritePasswordJob job(service);
    job.setKey(key);
    job.setTextData(text);
    runToEnd(job);
    return KeychainWrite{job.error() == QKeychain::NoError, job.error(), job.errorString()};
}

bool remove(const QString& service, const QString& key) {
    QKeychain::DeletePasswordJob job(service);
    job.setKey(key);
    runToEnd(job);
    return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
}

} // namespace vorrata::KeychainJobs
