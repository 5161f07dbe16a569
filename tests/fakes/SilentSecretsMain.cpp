// vorrata-fake-silent-secrets: owns the Secret Service's name on the session bus and never
// answers. Prints "ready" once it holds the name, then "call MEMBER" for every call it takes;
// ends when its standard input closes or on SIGTERM.
#include "fakes/SilentSecretService.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>

#include <unistd.h>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    vorrata::test::SilentSecretService keyring([](const QString& member) {
        std::printf("call %s\n", qPrintable(member));
        std::fflush(stdout);
    });
    if (!keyring.onBus()) {
        std::fprintf(stderr, "vorrata-fake-silent-secrets: the name is taken or no bus\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return QCoreApplication::exec();
}
