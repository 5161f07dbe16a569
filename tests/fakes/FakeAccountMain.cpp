// vorrata-fake-account [--fixtures DIR]: serves the account service's fake on 127.0.0.1 with the
// accounts of DIR/accounts.json (see FakeAccountService for the e-mails that pick outcomes).
// Prints "port N", then "request <route>" per request, and runs until it is stopped.
#include "fakes/FakeAccountService.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const char* fixtures = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fixtures") == 0 && i + 1 < argc) {
            fixtures = argv[++i];
        } else {
            std::fprintf(stderr, "usage: vorrata-fake-account [--fixtures DIR]\n");
            return 2;
        }
    }
    try {
        vorrata::test::FakeAccountService service;
        if (fixtures != nullptr) {
            service.loadFixtures(fixtures);
        }
        std::printf("port %u\n", static_cast<unsigned>(service.server().port()));
        std::fflush(stdout);
        return QCoreApplication::exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vorrata-fake-account: %s\n", error.what());
        return 1;
    }
}
