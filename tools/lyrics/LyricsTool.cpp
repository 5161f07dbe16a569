// vorrata-lyrics --home DIR --base URL: runs a real lyrics job on the library at DIR/.vorrata
// against the lyrics service at URL (plain http only for a loopback address) and prints what it
// did.
#include "database/DatabaseOwner.h"
#include "database/LibraryPaths.h"
#include "lyrics/LyricsJob.h"
#include "net/OnlineServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

// An empty optional is a result of its own, for which main exits with 1. The switch has no
// default, so a compiler can warn when an enumerator is added, and the final return covers a value
// outside the enumeration.
const char* endingText(std::optional<vorrata::LyricsPassEnding> ending) {
    if (!ending) {
        return "none (the library could not be opened)";
    }
    switch (*ending) {
    case vorrata::LyricsPassEnding::Finished:
        return "finished";
    case vorrata::LyricsPassEnding::Cancelled:
        return "cancelled";
    case vorrata::LyricsPassEnding::GaveUp:
        return "gave up";
    }
    return "?";
}

} // namespace

// Runs one lyrics job to its end inside a local event loop, then prints its counters. Exits 2 on a
// usage or address error.
int main(int argc, char** argv) {
    const char* home = nullptr;
    const char* base = nullptr;
    // Arguments are read in pairs, so an unknown name is skipped together with its value and a
    // single argument left at the end is ignored. A repeated option keeps its last value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--home") == 0) {
            home = argv[i + 1];
        } else if (std::strcmp(argv[i], "--base") == 0) {
            base = argv[i + 1];
        }
    }
    if (home == nullptr || base == nullptr) {
        std::fprintf(stderr, "usage: vorrata-lyrics --home DIR --base URL\n");
        return 2;
    }
    ::setenv("HOME", home, 1);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(vorrata::projectVersion());

    // Must come after HOME is set, since databaseFile takes no folder and DIR is passed on in no
    // other way.
    auto environment = vorrata::LyricsJobEnvironment::forLibrary(
        std::make_shared<vorrata::DatabaseOwner>(vorrata::LibraryPaths::databaseFile()));
    // The services are changed before the job is constructed, because the job gets its environment
    // in the constructor.
    environment.services.lrclibBase = QUrl(QString::fromUtf8(base));
    environment.services.allowLoopbackHttp = true;
    if (!vorrata::isAllowedAddress(environment.services.lrclibBase, true)) {
        std::fprintf(stderr, "vorrata-lyrics: %s is neither https nor a loopback http address\n",
                     base);
        return 2;
    }
    try {
        vorrata::LyricsJob job(environment);
        int resolved = 0;
        // Counts change signals, so the figure printed as resolved is how often the last resolved
        // song changed.
        QObject::connect(&job, &vorrata::LyricsJob::lastResolvedSongIdChanged,
                         [&resolved] { ++resolved; });
        QEventLoop loop;
        // The signal reports both starting and stopping. The isRunning check ignores the start and
        // quits the loop on the stop.
        QObject::connect(&job, &vorrata::LyricsJob::isRunningChanged, &loop, [&] {
            if (!job.isRunning()) {
                loop.quit();
            }
        });
        QElapsedTimer timer;
        timer.start();
        job.start();
        loop.exec();
        std::printf("total %lld\ndone %lld\nresolved %d\nending %s\nrequests %lld\ntime %.3f s\n",
                    static_cast<long long>(job.total()), static_cast<long long>(job.done()),
                    resolved, endingText(job.lastEnding()),
                    static_cast<long long>(job.requestsSent()),
                    static_cast<double>(timer.elapsed()) / 1000.0);
        // Any ending counts as success here, even cancelled or gave up; the status is 1 when there
        // was none.
        return job.lastEnding() ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vorrata-lyrics: %s\n", error.what());
        return 1;
    }
}
