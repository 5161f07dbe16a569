/*
 * Runs a private gnome-keyring daemon and drives it by blocking D-Bus calls. The constructor makes
 * a password, feeds it to the daemon and waits for the service name; the later calls go through
 * ask, and those that need the password wrap it with secretOf. Lock state is read back from the
 * daemon rather than kept here, so it also reflects changes made by the program under test.
 */
#include "support/TestKeyring.h"

#include "support/Process.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariantMap>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

// A secret as the Secret Service carries it: (session, parameters, value, content type).
struct Secret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The order of the fields sets the D-Bus signature (oayays), and the reading operator below must
// follow the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const Secret& secret) {
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Secret& secret) {
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace

// The macro specializes a Qt template, so it stands outside the namespaces, and before the first
// QVariant made from a Secret.
Q_DECLARE_METATYPE(Secret)

namespace vorrata::test {
namespace {

const QString kSecrets = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kService = QStringLiteral("org.freedesktop.Secret.Service");
// The daemon's own calls that take the password where a person would type it at a prompt.
const QString kMasterPassword =
    QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface");

// Blocks for up to 10 s. An error or a timeout comes back as a message of another type, not as an
// exception, so callers that need the result check type().
QDBusMessage ask(const QString& path, const QString& interface, const QString& method,
                 const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(kSecrets, path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10'000);
}

// The password, under a session opened on this connection, which is what the daemon asks of it.
QVariant secretOf(const std::string& password) {
    // Qt can marshal Secret only once it is registered; the static makes that happen on the first
    // call alone.
    static const QMetaType registered = qDBusRegisterMetaType<Secret>();
    (void)registered;
    const QDBusMessage opened =
        ask(kServicePath, kService, QStringLiteral("OpenSession"),
            {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    // OpenSession answers with its output and then the session's path, so the path is argument 1
    // and a shorter reply has none. The caller then gets an invalid QVariant.
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() < 2) {
        return {};
    }
    // A plain session does not encrypt, so the parameters stay empty and the value is the
    // password's own bytes.
    return QVariant::fromValue(Secret{opened.arguments().at(1).value<QDBusObjectPath>(),
                                      {},
                                      QByteArray::fromStdString(password),
                                      QStringLiteral("text/plain")});
}

} // namespace

TestKeyring::TestKeyring() {
    std::random_device random;
    // Kept for the object's life, since unlock and makeDefaultKeyring must present the same
    // password later.
    mPassword = "test-" + std::to_string(random()) + std::to_string(random());
    const std::filesystem::path control =
        std::filesystem::path(std::getenv("HOME")) / "keyring-control";
    std::filesystem::create_directories(control);
    std::filesystem::permissions(control, std::filesystem::perms::owner_all);
    mDaemon = std::make_unique<ChildProcess>(std::vector<std::string>{
        "gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets",
        "--control-directory=" + control.string()});
    mDaemon->write(mPassword);
    // The daemon reads the password until its input ends, so closing the input completes it. No
    // line break is written, as it would count as part of the password.
    mDaemon->closeInput();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 20 ms for up to 30 s, and stops early when the daemon has exited, so its output
    // reaches the exception without the full wait.
    while (!QDBusConnection::sessionBus().interface()->isServiceRegistered(kSecrets)) {
        if (std::chrono::steady_clock::now() > giveUp || !mDaemon->running()) {
            throw std::runtime_error("gnome-keyring did not take the Secret Service's name: " +
                                     mDaemon->output());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Defined here because the header only declares ChildProcess, and unique_ptr needs the whole type
// to delete it.
TestKeyring::~TestKeyring() = default;

bool TestKeyring::lock(const QString& collection) {
    // Lock takes a list of paths, even for one collection. Its reply is not used: the result comes
    // from asking for the state afterwards.
    ask(kServicePath, kService, QStringLiteral("Lock"),
        {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)})});
    return locked(collection);
}

bool TestKeyring::unlock(const QString& collection) {
    ask(kServicePath, kMasterPassword, QStringLiteral("UnlockWithMasterPassword"),
        {QVariant::fromValue(QDBusObjectPath(collection)), secretOf(mPassword)});
    return !locked(collection);
}

bool TestKeyring::locked(const QString& collection) {
    const QDBusMessage answer =
        ask(collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")});
    // Properties.Get wraps its result in a variant, which is opened before the bool is read.
    return answer.type() == QDBusMessage::ReplyMessage &&
           answer.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

QString TestKeyring::makeDefaultKeyring(const QString& label) {
    const QVariantMap properties{
        {QStringLiteral("org.freedesktop.Secret.Collection.Label"), label}};
    // The keyring is made first, since the alias below needs the path this call returns.
    const QDBusMessage made =
        ask(kServicePath, kMasterPassword, QStringLiteral("CreateWithMasterPassword"),
            {properties, secretOf(mPassword)});
    if (made.type() != QDBusMessage::ReplyMessage || made.arguments().isEmpty()) {
        return {};
    }
    const QDBusObjectPath path = made.arguments().at(0).value<QDBusObjectPath>();
    const QDBusMessage aliased = ask(kServicePath, kService, QStringLiteral("SetAlias"),
                                     {QStringLiteral("default"), QVariant::fromValue(path)});
    // The path is returned only when the alias was set too; otherwise the result is empty although
    // the new keyring exists.
    return aliased.type() == QDBusMessage::ReplyMessage ? path.path() : QString();
}

} // namespace vorrata::test
