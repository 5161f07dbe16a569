// app_large_home HOME: writes the 50,000-song library of the database benchmarks as the
// library of HOME (HOME/.vorrata), so the program can be started over it.
#include "../database/LargeLibrary.h"

#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: app_large_home HOME\n");
        return 2;
    }
    try {
        ::setenv("HOME", argv[1], 1);
        const auto file = vorrata::LibraryPaths::databaseFile();
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::remove(file);
        vorrata::DesktopLibraryWriter writer(file.string());
        writer.write(vorrata::fillLargeLibrary);
        std::printf("%s: %d songs\n", file.c_str(), vorrata::kLargeSongs);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "app_large_home: %s\n", error.what());
        return 1;
    }
    return 0;
}
