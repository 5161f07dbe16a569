#pragma once

#include <QByteArray>
#include <QString>

namespace vorrata {

/** What reading a keyring item gave. `error` is QtKeychain's error code, 0 on success. */
struct KeychainRead {
    enum class Kind { Found, NotFound, Failed };
    Kind kind = Kind::Failed;
    QByteArray data;
    int error = 0;
    QString message;
};

/** What writing a keyring item gave. */
struct KeychainWrite {
    bool ok = false;
    int error = 0;
    QString message;
};

/**
 * The Secret Service keyring through QtKeychain, as binary items (service, key). Never a
 * plain-text fallback: without a keyring every call fails. Each call runs its job to the end
 * on the process's one keyring thread (see KeychainQueue), so it blocks its caller; called
 * from elsewhere, it waits there behind every job already posted.
 */
namespace KeychainJobs {

[[nodiscard]] KeychainRead readBinary(const QString& service, const QString& key);
[[nodiscard]] KeychainWrite writeBinary(const QString& service, const QString& key,
                                        const QByteArray& data);
/** The same as text items, which the keyring shows as they are. */
[[nodiscard]] KeychainRead readText(const QString& service, const QString& key);
[[nodiscard]] KeychainWrite writeText(const QString& service, const QString& key,
                                      const QString& text);
/** Removes an item; true when it is gone (also when it never was). */
bool remove(const QString& service, const QString& key);

} // namespace KeychainJobs
} // namespace vorrata
