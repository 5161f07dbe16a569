// vorrata-fake-online --fixtures DIR: serves the lyrics service's fake on 127.0.0.1 from the
// records in DIR/lrclib.json, prints "port N" and runs until it is stopped.
#include "fakes/LrclibFake.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const char* fixtures = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--fixtures") == 0) {
            fixtures = argv[i + 1];
        }
    }
    if (fixtures == nullptr) {
        std::fprintf(stderr, "usage: vorrata-fake-online --fixtures DIR\n");
        return 2;
    }
    try {
        vorrata::test::FakeHttpServer server;
        server.setHandler(
            vorrata::test::lrclibHandler(vorrata::test::loadLrclibFixtures(fixtures)));
        std::printf("port %u\n", static_cast<unsigned>(server.port()));
        std::fflush(stdout);
        return QCoreApplication::exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vorrata-fake-online: %s\n", error.what());
        return 1;
    }
}
