// vorrata-update: installs a signed release into the updater's prefix, or runs an update
// check with its console and prints the transcript.
//
// Usage: vorrata-update install ARCHIVE SIGNATURE [--prefix DIR] [--key BASE64]
//          Checks the Ed25519 signature (raw bytes in the file SIGNATURE) and unpacks the
//          release as <prefix>/<VERSION>, points <prefix>/current at it, links
//          ~/.local/bin/vorrata to its program and writes the desktop file.
//        vorrata-update check --running VERSION [--answer y|n]
//          Runs a user check as the copy <prefix>/VERSION would, with the console, and
//          answers its question (default n). Settings come from ~/.vorrata/update.json.
#include "base/Base64.h"
#include "playback/LoopClock.h"
#include "ui/settings/AppUpdater.h"
#include "ui/settings/TerminalController.h"
#include "update/Installer.h"
#include "update/PrefixUpdateEngine.h"
#include "update/UpdateFeed.h"
#include "update/UpdateSettings.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace vorrata;
namespace fs = std::filesystem;

// Returns 2 so that callers can pass it straight on as the exit code, distinct from the 1 used
// when the work itself fails.
int usage() {
    std::fprintf(stderr,
                 "usage: vorrata-update install ARCHIVE SIGNATURE [--prefix DIR] [--key BASE64]\n"
                 "       vorrata-update check --running VERSION [--answer y|n]\n");
    return 2;
}

// Binary mode keeps the bytes exact. A file that cannot be opened gives an empty string, not an
// exception.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The first two arguments are the archive and the signature file; the rest are read as flag and
// value pairs that override the loaded settings for this run.
int install(const QStringList& args) {
    if (args.size() < 2) {
        return usage();
    }
    UpdateSettings settings = UpdateSettings::load();
    for (qsizetype i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--prefix") {
            settings.prefix = args[i + 1].toStdString();
        } else if (args[i] == u"--key") {
            // Text that does not decode becomes an empty key, which the length test below turns
            // away.
            settings.publicKey = base64Decode(args[i + 1].toStdString()).value_or("");
        } else {
            return usage();
        }
    }
    // An Ed25519 public key is 32 bytes long, so a missing key and a malformed one both stop here,
    // before anything is written.
    if (settings.publicKey.size() != 32) {
        std::fprintf(stderr, "vorrata-update: no release key (--key or update.json)\n");
        return 1;
    }
    try {
        // Held until the try block ends, so staging, switching, linking and the desktop file all
        // happen under it.
        PrefixLock lock(settings.prefix);
        const std::string signature = base64Encode(readFile(args[1].toStdString()));
        // The version comes out of the staging step, not from the command line. If staging throws,
        // the switch below is skipped.
        const std::string version = stageRelease(settings.prefix, args[0].toStdString(), signature,
                                                 settings.publicKey, std::nullopt);
        switchCurrent(settings.prefix, version, version);
        // The path goes through `current` and not the version directory, so the link and the
        // desktop entry keep working when `current` is pointed at another release.
        const fs::path program = settings.prefix / "current" / "bin" / "vorrata";
        const fs::path home = QDir::homePath().toStdString();
        fs::create_directories(home / ".local" / "bin");
        const fs::path link = home / ".local" / "bin" / "vorrata";
        std::error_code ignored;
        // create_symlink fails when the name is taken, so an earlier link has to go first.
        // Removing a symlink leaves its target alone. An error here is ignored because
        // create_symlink would then throw and be reported.
        fs::remove(link, ignored);
        fs::create_symlink(program, link);
        const fs::path applications = home / ".local" / "share" / "applications";
        fs::create_directories(applications);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement.
        std::ofstream(applications / "vorrata.desktop")
            << "[Desktop Entry]\nType=Application\nName=Vorrata\nComment=Music library and player\n"
            << "Exec=" << program.string() << " %U\nIcon=vorrata\nTerminal=false\n"
            << "Categories=AudioVideo;Audio;Player;\n";
        std::printf("installed %s in %s\n", version.c_str(), settings.prefix.c_str());
        return 0;
    } catch (const std::exception& error) {
        // Steps finished before the exception are not undone.
        std::fprintf(stderr, "vorrata-update: %s\n", error.what());
        return 1;
    }
}

// Builds the updater and the console in this process, answers the question through simulated keys
// and leaves the event loop once the console stops running.
int check(const QStringList& args) {
    std::string running;
    bool yes = false;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--running") {
            running = args[i + 1].toStdString();
        } else if (args[i] == u"--answer") {
            yes = args[i + 1] == u"y";
        } else {
            return usage();
        }
    }
    if (running.empty()) {
        return usage();
    }
    UpdateSettings settings = UpdateSettings::load();
    RunningBuild build;
    build.version = running;
    // For version 1.4.0 this is <prefix>/1.4.0/bin/vorrata, which is how the check passes for that
    // copy.
    build.executable = settings.prefix / running / "bin" / "vorrata";
    auto owned = std::make_unique<PrefixUpdateEngine>(settings, build);
    // Taken before the move, since `owned` is null afterwards; the updater owns the engine from
    // then on.
    PrefixUpdateEngine* engine = owned.get();
    SystemLoopClock clock;
    AppUpdater updater(std::move(owned), clock);
    // Replaces the restart with a printed line, as there is no application here to start again.
    engine->onRelaunch = [] { std::printf("(the application would restart now)\n"); };
    TerminalController console(clock);
    size_t printed = 0;
    auto print = [&](bool all) {
        const auto lines = console.transcript();
        // A line is final once another follows it.
        const size_t upTo = all ? lines.size() : (lines.empty() ? 0 : lines.size() - 1);
        for (; printed < upTo; ++printed) {
            std::printf("%s\n", lines[printed].c_str());
        }
        std::fflush(stdout);
    };
    QObject::connect(&console, &TerminalController::revisionChanged, [&] { print(false); });
    QObject::connect(&console, &TerminalController::awaitingAnswerChanged, [&] {
        if (console.awaitingAnswer()) {
            // The question is the last line and nothing follows it yet, so it must be printed in
            // full before the keys are sent.
            print(true);
            console.handleKey(yes ? Qt::Key_Y : Qt::Key_N, yes ? "y" : "n");
            console.handleKey(Qt::Key_Return, "\r");
        }
    });
    QObject::connect(&console, &TerminalController::isRunningChanged, [&] {
        if (!console.isRunning()) {
            print(true);
            QCoreApplication::exit(0);
        }
    });
    // Started after the handlers are connected, so that none of its signals is missed.
    console.run(&updater);
    const int status = QCoreApplication::exec();
    // The loop's own status is 0 after a normal end, so a failed update has to be read from the
    // updater's phase.
    return std::holds_alternative<UpdatePhases::Failed>(updater.phase()) ? 1 : status;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorrata"));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        return usage();
    }
    // Takes the verb off the list, so install and check see their own arguments from index 0.
    const QString verb = args.takeFirst();
    if (verb == u"install") {
        return install(args);
    }
    if (verb == u"check") {
        return check(args);
    }
    return usage();
}
