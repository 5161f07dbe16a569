#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <vector>

namespace vorrata::test {

/**
 * A stand-in for the desktop's file-chooser portal: it owns `service` on the session bus
 * through a connection of its own and answers FileChooser.OpenFile as the portal does, with a
 * request path and then that request's Response. Main thread only.
 */
class FakeFilePortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)

public:
    /** How the next OpenFile is answered. */
    struct Answer {
        uint response = 0; // 0 chosen, 1 cancelled, 2 other
        QStringList uris;  // the results' "uris"
        QString error;     // set: the call itself fails with this message
    };
    struct Request {
        QString parentWindow;
        QString title;
        QVariantMap options;
    };

    /** Takes `service` on the session bus. Throws std::runtime_error when it cannot. */
    FakeFilePortal(QString service, uint version);
    ~FakeFilePortal() override;

    [[nodiscard]] uint version() const noexcept { return mVersion; }
    void answerWith(Answer answer) { mAnswer = std::move(answer); }
    [[nodiscard]] const std::vector<Request>& requests() const noexcept { return mRequests; }

public slots:
    QDBusObjectPath OpenFile(const QString& parentWindow, const QString& title,
                             const QVariantMap& options, const QDBusMessage& message);

private:
    QString mService;
    QString mConnectionName;
    QDBusConnection mBus;
    uint mVersion;
    Answer mAnswer;
    std::vector<Request> mRequests;
};

} // namespace vorrata::test
