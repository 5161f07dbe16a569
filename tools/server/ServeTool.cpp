// vorrata-serve --home DIR [--port N] [--bind ADDR] [--threads N] [--pair NAME]
//               [--key-store keyring|memory]
// Serves the library at DIR/.vorrata over HTTPS as the app's LAN server does, on 127.0.0.1
// unless told otherwise. Prints the port, the key fingerprint and, with --pair, a pair link;
// then prints each registration and each upload's applied edits until interrupted.
#include "base/Log.h"
#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/DeviceStore.h"
#include "database/EditLogStore.h"
#include "database/LibraryDatabase.h"
#include "database/LibraryPaths.h"
#include "server/AudioTranscoder.h"
#include "server/LibraryServer.h"
#include "server/qt/KeychainServerTLSKeyStore.h"
#include "server/qt/QueuedLibraryServerEvents.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

// Set by the signal handlers and read by the polling timer in main. A volatile sig_atomic_t is a
// type the language lets a handler write to without further care.
volatile std::sig_atomic_t gStop = 0;

void usage() {
    std::fprintf(stderr, "usage: vorrata-serve --home DIR [--port N] [--bind ADDR] [--threads N] "
                         "[--pair NAME] [--key-store keyring|memory]\n");
}

} // namespace

int main(int argc, char** argv) {
    using namespace vorrata;
    QCoreApplication app(argc, argv);
    std::string home;
    uint16_t port = 8384;
    std::string bind = "127.0.0.1";
    int threads = 2;
    std::optional<std::string> pairName;
    std::string keyStore = "keyring";
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        // Options here come in pairs, so a name in last place has no value and is a usage error.
        // This also covers a lone "--help".
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        std::string value = argv[++i];
        // A repeated option keeps its last value. A thread count below one is raised to one, so
        // "--threads 0" still gives the server a thread to work with.
        if (option == "--home")
            home = value;
        else if (option == "--port")
            port = static_cast<uint16_t>(std::stoi(value));
        else if (option == "--bind")
            bind = value;
        else if (option == "--threads")
            threads = std::max(1, std::stoi(value));
        else if (option == "--pair")
            pairName = value;
        else if (option == "--key-store")
            keyStore = value;
        else {
            usage();
            return 2;
        }
    }
    // Checked after the loop so that the options may come in whatever order. An empty --home
    // counts as a missing one.
    if (home.empty() || (keyStore != "keyring" && keyStore != "memory")) {
        usage();
        return 2;
    }
    // Has to come before the first LibraryPaths call below, as the database, artwork and
    // converted-file paths are meant to lie under the given directory.
    setenv("HOME", home.c_str(), 1);
    try {
        // Declared ahead of the stores, the reader and the server, which are therefore destroyed
        // before it. They hold on to the database it owns.
        DatabaseOwner owner(LibraryPaths::databaseFile());
        LibraryDatabase& database = owner.database();
        DeviceStore devices(database);
        EditLogStore edits(database);
        const std::unique_ptr<DesktopLibraryReader> reader = owner.reader();
        std::unique_ptr<ServerTLSKeyStoring> keys;
        if (keyStore == "keyring") {
            keys = std::make_unique<KeychainServerTLSKeyStore>();
        } else {
            keys = std::make_unique<InMemoryServerTLSKeyStore>();
        }
        // Declared before the server, which keeps a pointer to it, and connected before the server
        // starts, so that an early registration already has a listener.
        QueuedLibraryServerEvents events;
        QObject::connect(&events, &QueuedLibraryServerEvents::registered,
                         [](const QString& deviceId, bool isNew) {
                             std::printf("registered: %s (%s)\n",
                                         escapedControls(deviceId.toStdString()).c_str(),
                                         isNew ? "new" : "known");
                             // Output to a pipe or file is buffered in blocks, so without the
                             // flush a program following this output would see the line much
                             // later.
                             std::fflush(stdout);
                         });
        QObject::connect(&events, &QueuedLibraryServerEvents::applied, [](const QStringList& ids) {
            std::printf("edits applied: %s\n",
                        escapedControls(ids.join(", ").toStdString()).c_str());
            std::fflush(stdout);
        });
        LibraryServerOptions options;
        options.bindAddress = bind;
        options.ioThreads = threads;
        // Lets the server open further readers besides the one passed to it. The closure refers to
        // the owner, which outlives the server.
        options.openReader = [&owner] { return owner.reader(); };
        AudioTranscoder transcoder(LibraryPaths::convertedDirectory());
        LibraryServer server(*reader, devices, edits, *keys, &events, LibraryPaths::artDirectory(),
                             LibraryPaths::artistImagesDirectory(), &transcoder, options);
        // Port and fingerprint are dereferenced right after this call, so it must have finished
        // starting the server first. The port printed is the one the server reports as bound, not
        // the option repeated.
        server.startAndWait(port);
        std::printf("port: %u\nfingerprint: %s\n", static_cast<unsigned>(*server.boundPort()),
                    server.fingerprint()->c_str());
        // Pairing is opened on the running server. If no ticket comes back, "(none)" is printed
        // and serving goes on.
        if (pairName) {
            std::optional<PairingTicket> ticket = server.openPairingAndWait(*pairName);
            std::printf("pair link: %s\n", ticket ? ticket->link.c_str() : "(none)");
        }
        std::fflush(stdout);

        // Until these handlers are in place an interrupt ends the process at once. Afterwards it
        // leads to the ordered stop below.
        std::signal(SIGINT, [](int) { gStop = 1; });
        std::signal(SIGTERM, [](int) { gStop = 1; });
        // Quitting the application is not something a signal handler may do, so the handler sets a
        // flag and this timer looks at it every 100 ms, on the event loop's own thread.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (gStop)
                app.quit();
        });
        poll.start(100);
        app.exec();
        // Stops the server while the reader, stores, keys and transcoder it was given still exist.
        server.stopAndWait();
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vorrata-serve: %s\n", error.what());
        return 1;
    }
}
