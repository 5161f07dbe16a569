// vorrata-scan DIR...: scans the folders into the library at $HOME/.vorrata the way the app's
// library refresh does (the scanner, then scan apply), and prints the song count, the count of
// files that could not be read and the time it took. The folders join the library's music
// folders, as adding them in the app does. Exits 1 when storing the scan fails.
#include "database/LibraryDatabase.h"
#include "database/SettingsStore.h"
#include "database/LibraryPaths.h"
#include "media/AVAudioMetadataReader.h"
#include "media/LibraryScanner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace vorrata;
    if (argc < 2) {
        std::fprintf(stderr, "usage: vorrata-scan DIR...\n");
        return 2;
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::filesystem::path> folders;
        for (int i = 1; i < argc; ++i) {
            // Stored paths are absolute, but links in them stay as the user named them.
            folders.push_back(std::filesystem::absolute(argv[i]));
        }
        LibraryDatabase database;
        SettingsStore settings(database);
        AVAudioMetadataReader reader;
        ScanResult result =
            LibraryScanner(reader, LibraryPaths::artDirectory()).scanInto(database, folders);
        std::vector<std::string> known = settings.musicDirectories();
        for (const auto& folder : folders) {
            if (std::find(known.begin(), known.end(), folder.string()) == known.end()) {
                known.push_back(folder.string());
            }
        }
        settings.setMusicDirectories(known);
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
