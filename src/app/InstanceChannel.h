#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <filesystem>
#include <memory>

class QLocalServer;

namespace vorrata {

/**
 * Keeps the program to one instance per user and library: the first start listens on a
 * local socket only its user can open; a later start hands its links over it and exits.
 * Main thread only.
 */
class InstanceChannel final : public QObject {
    Q_OBJECT

public:
    /**
     * The socket for the library in `dataFolder`: in the user's runtime folder, named from a
     * digest of the folder, or inside the folder when there is no runtime folder.
     */
    [[nodiscard]] static QString endpointFor(const std::filesystem::path& dataFolder);

    /** Sends `links`, one a line, to an instance at `endpoint`; false when none answers. */
    static bool sendToRunning(const QString& endpoint, const QStringList& links);

    /** `webHost` is the account web site's host, whose add links are taken too. */
    explicit InstanceChannel(QString webHost = {}, QObject* parent = nullptr);
    ~InstanceChannel() override;

    /** Listens at `endpoint`, replacing a socket nobody answers on. False after a log line. */
    bool listen(const QString& endpoint);

signals:
    /** A later start reached this one; the add links it sent (maybe none). */
    void linksReceived(const QList<QUrl>& links);

private:
    void accept();

    QString mWebHost;
    std::unique_ptr<QLocalServer> mServer;
};

} // namespace vorrata
