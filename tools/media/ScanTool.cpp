// vorrata-scan [--] DIR...: adds the folders to the library's music folders at $HOME/.vorrata
// as the app does, then refreshes the library the way the app's refresh does (the scanner over
// every music folder, then scan apply), and prints the song count, the count of files that
// could not be read and the time it took. A folder that is listed already, under any spelling,
// or lies inside a listed one, is said so and changes nothing. --help prints the usage. Exits 1
// when storing the scan fails, 2 on a wrong command line.
#include "database/DatabaseOwner.h"
#include "database/LibraryDatabase.h"
#include "database/SettingsStore.h"
#include "database/LibraryPaths.h"
#include "media/AVAudioMetadataReader.h"
#include "media/LibraryScanner.h"
#include "media/MusicFolders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: vorrata-scan [--] DIR...\n"
    "Adds the folders to the library's music folders at $HOME/.vorrata and scans them.\n"
    "A folder whose name begins with \"-\" follows \"--\".\n";

} // namespace

int main(int argc, char** argv) {
    using namespace vorrata;
    std::vector<std::string> names;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "--help" || argument == "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (options && argument.size() > 1 && argument.front() == '-') {
            // An option this tool does not know is a mistake, not a folder to add.
            std::fprintf(stderr, "vorrata-scan: unknown option %s\n%s", argument.c_str(), kUsage);
            return 2;
        } else {
            names.push_back(argument);
        }
    }
    if (names.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        DatabaseOwner owner(LibraryPaths::databaseFile());
        LibraryDatabase& database = owner.database();
        SettingsStore settings(database);
        const std::vector<std::string> stored = settings.musicDirectories();
        std::vector<std::string> known = stored;
        for (const std::string& name : names) {
            const std::string folder = MusicFolders::canonical(name);
            if (auto listed = MusicFolders::covering(known, folder)) {
                std::printf("%s is already in the library's music folders (as %s)\n",
                            folder.c_str(), listed->c_str());
                continue;
            }
            known.push_back(folder);
        }
        if (known != stored) {
            settings.setMusicDirectories(known);
        }
        // Every music folder is walked, as the app's refresh walks them: a scan of some alone
        // would take the songs of the others out of the library.
        std::vector<std::filesystem::path> folders;
        for (const std::string& root : MusicFolders::scanRoots(known)) {
            folders.emplace_back(root);
        }
        AVAudioMetadataReader reader;
        ScanResult result = LibraryScanner(reader, LibraryPaths::artDirectory())
                                .scanInto(database, folders, MusicFolders::insideOthers(known));
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::printf("songs: %lld\nunreadable: %lld\nelapsed: %.3f s\n",
                    static_cast<long long>(result.usableCount()),
                    static_cast<long long>(result.unreadableCount), elapsed.count());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vorrata-scan: %s\n", error.what());
        return 1;
    }
}
