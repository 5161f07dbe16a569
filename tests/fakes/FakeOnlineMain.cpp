// vorrata-fake-online [--fixtures DIR]: serves the fakes of the online services on 127.0.0.1 and
// one port: the lyrics service from the records in DIR/lrclib.json (none without DIR), and the
// album and artist picture catalogues, which answer every name. Prints "port N", then one line
// "request <ms since start> <target>" per request, and runs until it is stopped. The account
// service's wishlist routes ("/share/...", "/wishlist...") answer as well, so the same base
// serves as the account base of a by-hand run.
#include "fakes/ArtworkFake.h"
#include "fakes/LrclibFake.h"
#include "fakes/WishlistFake.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const char* fixtures = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fixtures") == 0 && i + 1 < argc) {
            fixtures = argv[++i];
        } else {
            std::fprintf(stderr, "usage: vorrata-fake-online [--fixtures DIR]\n");
            return 2;
        }
    }
    try {
        vorrata::test::FakeHttpServer server;
        auto lyrics = vorrata::test::lrclibHandler(fixtures != nullptr
                                                       ? vorrata::test::loadLrclibFixtures(fixtures)
                                                       : nlohmann::json::array());
        auto artwork = vorrata::test::artworkHandler();
        auto wishlist = vorrata::test::wishlistHandler();
        QElapsedTimer clock;
        clock.start();
        std::mutex logMutex;
        server.setHandler([&](const vorrata::test::FakeRequest& request) {
            {
                std::lock_guard lock(logMutex);
                std::printf("request %lld %s\n", static_cast<long long>(clock.elapsed()),
                            request.target.constData());
                std::fflush(stdout);
            }
            if (request.target.startsWith("/share/") || request.target.startsWith("/wishlist")) {
                return wishlist(request);
            }
            return request.target.startsWith("/api/") ? lyrics(request) : artwork(request);
        });
        std::printf("port %u\n", static_cast<unsigned>(server.port()));
        std::fflush(stdout);
        return QCoreApplication::exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vorrata-fake-online: %s\n", error.what());
        return 1;
    }
}
