#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <string>

namespace vorrata {

/** The relay's address. Any thread. */
struct SyncConfig {
    /**
     * The relay base for an account service base: its scheme turned https → wss and http → ws
     * (any letter case), host and port kept, path dropped. Absent for any other scheme.
     */
    [[nodiscard]] static std::optional<QString> relayBase(const QUrl& accountBase);

    /**
     * `base` + "/ws/sync?token=" + the token percent-encoded as one query value. Absent unless
     * the address is "wss", or "ws" to a loopback address with `allowLoopbackWs`: a token never
     * travels in the clear to another host.
     */
    [[nodiscard]] static std::optional<QUrl>
    socketUrl(const QString& base, const std::string& token, bool allowLoopbackWs);
};

} // namespace vorrata
