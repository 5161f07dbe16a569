// ui_startup_probe: what the kit adds to start-up, in a fresh process: registering every
// face from the resources, building Env and Theme, and resolving the font of every role and
// design name (the font table). Prints the milliseconds; run it a few times.
#include "ui/kit/Env.h"
#include "ui/kit/FontBook.h"
#include "ui/kit/FontRegistry.h"
#include "ui/kit/Theme.h"

#include <QElapsedTimer>
#include <QFontInfo>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QElapsedTimer timer;
    timer.start();

    vorrata::FontRegistry::registerAll();
    const qint64 registered = timer.nsecsElapsed();

    vorrata::Env& env = vorrata::Env::instance();
    int checksum = env.accentColor().red();
    for (const QString& role : vorrata::Theme::roleNames()) {
        checksum += vorrata::Theme::role(role).alpha();
    }
    const qint64 built = timer.nsecsElapsed();

    vorrata::FontBook book(nullptr);
    for (int role = vorrata::FontBook::DisplayMedium; role <= vorrata::FontBook::LabelMedium;
         ++role) {
        checksum += QFontInfo(book.font(static_cast<vorrata::FontBook::Role>(role))).pixelSize();
    }
    for (const auto& face : vorrata::FontRegistry::faces()) {
        checksum += QFontInfo(vorrata::FontRegistry::font(face.designName, 14)).weight();
    }
    const qint64 resolved = timer.nsecsElapsed();

    std::printf("fonts registered %.2f ms, Env and Theme %.3f ms, font table %.2f ms, total %.2f "
                "ms (checksum %d)\n",
                registered / 1e6, (built - registered) / 1e6, (resolved - built) / 1e6,
                resolved / 1e6, checksum);
    return 0;
}
