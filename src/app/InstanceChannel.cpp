/*
 * Hands the links of a later start to the program already running. Sender and receiver derive the
 * same socket name from the data folder; the sender connects, writes one link a line and hangs up,
 * which tells the receiver that the batch is complete. The receiver gathers each connection's
 * bytes apart and emits linksReceived once for each. Sending blocks in short waits, while
 * receiving runs on signals and needs the event loop.
 */
#include "app/InstanceChannel.h"

#include "base/Log.h"
#include "ui/sharing/AddLink.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <memory>
#include <string>
#include <utility>

namespace vorrata {

namespace {

constexpr int kConnectMs = 1000;
// A sender that stalls is cut off; the 4 KiB cap bounds what a fast one can send.
constexpr int kReadMs = 2000;

} // namespace

QString InstanceChannel::endpointFor(const std::filesystem::path& dataFolder) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        // Normalising gives /a/b/../c and /a/c one name; symlinks are not resolved. The name stays
        // at 24 characters however long the folder's path is, which matters because Unix socket
        // paths have a small size limit.
        const QByteArray digest =
            QCryptographicHash::hash(
                QByteArray::fromStdString(dataFolder.lexically_normal().string()),
                QCryptographicHash::Sha256)
                .toHex()
                .left(16);
        return QDir(runtime).filePath(QStringLiteral("vorrata-") + QString::fromLatin1(digest));
    }
    return QString::fromStdString((dataFolder / "instance.sock").string());
}

bool InstanceChannel::sendToRunning(const QString& endpoint, const QStringList& links) {
    QLocalSocket socket;
    socket.connectToServer(endpoint);
    if (!socket.waitForConnected(kConnectMs)) {
        return false;
    }
    QByteArray bytes;
    for (const QString& link : links) {
        bytes += link.toUtf8() + '\n';
    }
    socket.write(bytes);
    socket.flush();
    // One wait may write only part of the bytes; a wait that fails or times out ends the loop.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kConnectMs)) {
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kConnectMs);
    }
    return true;
}

InstanceChannel::InstanceChannel(QString webHost, QObject* parent)
    : QObject(parent), mWebHost(std::move(webHost)) {}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::listen(const QString& endpoint) {
    mServer = std::make_unique<QLocalServer>();
    mServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!mServer->listen(endpoint)) {
        // Nobody answered there, so the socket is left over from a program that died.
        QLocalServer::removeServer(endpoint);
        if (!mServer->listen(endpoint)) {
            log("InstanceChannel", "cannot listen: " + mServer->errorString().toStdString());
            mServer.reset();
            return false;
        }
    }
    connect(mServer.get(), &QLocalServer::newConnection, this, &InstanceChannel::accept);
    return true;
}

void InstanceChannel::accept() {
    struct Intake {
        QByteArray bytes;
        bool done = false;
    };
    while (QLocalSocket* socket = mServer->nextPendingConnection()) {
        auto intake = std::make_shared<Intake>();
        const auto take = [socket, intake] {
            if (!socket->isOpen()) {
                return;
            }
            // Asks only for the room left: with a 4096-byte cap and 4000 bytes held, at most 96
            // more.
            intake->bytes.append(socket->read(AddLink::kMaxIntake - intake->bytes.size()));
        };
        // The cap, a hang-up and the timer can each end an intake, and abort() may itself raise
        // disconnected, so the flag is set before it.
        const auto finish = [this, socket, intake] {
            if (intake->done) {
                return;
            }
            intake->done = true;
            socket->abort();
            socket->deleteLater();
            emit linksReceived(AddLink::linksFromIntake(intake->bytes, mWebHost));
        };
        connect(socket, &QLocalSocket::readyRead, this, [take, finish, intake] {
            take();
            if (intake->bytes.size() >= AddLink::kMaxIntake) {
                finish();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [take, finish] {
            take();
            finish();
        });
        QTimer::singleShot(kReadMs, socket, finish);
        // A quick sender may have hung up before the handlers above were connected; that signal
        // will not come again, so its bytes are taken here.
        if (socket->state() != QLocalSocket::ConnectedState) {
            take();
            finish();
        }
    }
}

} // namespace vorrata
