// vorrata-enrich --home DIR --catalogue-base URL --artist-base URL [--no-pacing]: runs the
// library refresh's enricher on the library at DIR/.vorrata against the album catalogue and the
// artist search at those bases (plain http only for a loopback address), printing each progress
// text, then the requests sent and the time taken. --no-pacing drops the wait between searches,
// for a local fake.
#include "database/DatabaseOwner.h"
#include "database/LibraryDatabase.h"
#include "database/LibraryPaths.h"
#include "lyrics/LibraryEnricher.h"
#include "lyrics/TimerSleep.h"
#include "net/OnlineServices.h"
#include "net/QtHttpTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

// Arguments and addresses are checked before the library is opened, so a usage error leaves it
// untouched. Exits 2 on such an error, 1 when the run throws and 0 otherwise.
int main(int argc, char** argv) {
    const char* home = nullptr;
    const char* catalogue = nullptr;
    const char* artists = nullptr;
    bool pacing = true;
    for (int i = 1; i < argc; ++i) {
        // An option given last without its value matches no branch that needs one, falls through
        // to the else and ends in the usage text.
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--home") == 0 && hasValue) {
            home = argv[++i];
        } else if (std::strcmp(argv[i], "--catalogue-base") == 0 && hasValue) {
            catalogue = argv[++i];
        } else if (std::strcmp(argv[i], "--artist-base") == 0 && hasValue) {
            artists = argv[++i];
        } else if (std::strcmp(argv[i], "--no-pacing") == 0) {
            pacing = false;
        } else {
            // Clearing home lets the one check below catch an unknown argument too. The break
            // matters, since a later --home would set it again.
            home = nullptr;
            break;
        }
    }
    if (home == nullptr || catalogue == nullptr || artists == nullptr) {
        std::fprintf(stderr, "usage: vorrata-enrich --home DIR --catalogue-base URL "
                             "--artist-base URL [--no-pacing]\n");
        return 2;
    }
    ::setenv("HOME", home, 1);
    // HOME is already replaced at this point, ahead of Qt and of databaseFile, because DIR reaches
    // the library only through that variable.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(vorrata::projectVersion());

    // Starts from the defaults so that just the two addresses, the loopback permission and, with
    // --no-pacing, the intervals differ from them.
    vorrata::OnlineServices services = vorrata::OnlineServices::defaults();
    services.albumSearchBase = QUrl(QString::fromUtf8(catalogue));
    services.artistSearchBase = QUrl(QString::fromUtf8(artists));
    services.allowLoopbackHttp = true;
    if (!pacing) {
        services.albumSearchInterval = std::chrono::milliseconds(0);
        services.artistSearchInterval = std::chrono::milliseconds(0);
    }
    for (const QUrl& base : {services.albumSearchBase, services.artistSearchBase}) {
        if (!vorrata::isAllowedAddress(base, true)) {
            std::fprintf(stderr,
                         "vorrata-enrich: %s is neither https nor a loopback http address\n",
                         base.toString().toUtf8().constData());
            return 2;
        }
    }
    try {
        // Declaration order matters: the enricher is built on the database and the transport, and
        // being declared last it is destroyed first.
        vorrata::DatabaseOwner owner(vorrata::LibraryPaths::databaseFile());
        vorrata::LibraryDatabase& database = owner.database();
        vorrata::QtHttpTransport transport(services);
        auto enricher =
            vorrata::LibraryEnricher::online(database, transport, services, vorrata::timerSleep);
        QElapsedTimer timer;
        timer.start();
        // waitFor spins an event loop until the coroutine ends, which lets network replies arrive
        // while main stands here. The enricher was built before the timer started, so the time
        // printed covers the run alone.
        QCoro::waitFor(enricher.run(
            [](const std::string& text) {
                std::printf("%s\n", text.c_str());
                // Output to a pipe is buffered in blocks, so without the flush progress would show
                // up late.
                std::fflush(stdout);
            },
            {}));
        std::printf("requests %lld\ntime %.3f s\n",
                    static_cast<long long>(transport.requestsSent()),
                    static_cast<double>(timer.elapsed()) / 1000.0);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vorrata-enrich: %s\n", error.what());
        return 1;
    }
}
