// The whole write path on untrusted files: dispatch, temporary file, re-read check and the
// one-step replace. Whatever the input, the write either lands and reads back, or fails with
// a typed error leaving the old bytes exactly as they were and no temporary file behind.
#include "TagWriterFuzzing.h"
#include "media/AVAudioMetadataReader.h"
#include "media/AudioTagWriter.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
    static const fs::path made = [] {
        std::string pattern = (fs::temp_directory_path() / "vorrata-tagfuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return fs::path(pattern);
    }();
    return made;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

// Whole MP4 files reach the tag reader's recursive parser, so large inputs matter here too.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vorrata::fuzz::defaultMaxLen(argc, argv, 512 << 10);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    static const char* const kNames[] = {"song.flac", "song.mp3", "song.m4a"};
    const auto fields = vorrata::fuzz::fieldsFor(data[0]);
    const fs::path file = folder() / kNames[data[1] % 3];
    const std::string old(reinterpret_cast<const char*>(data) + 2, size - 2);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(old.data(), static_cast<std::streamsize>(old.size()));
    }
    bool written = false;
    try {
        vorrata::AudioTagWriter().write(fields, file);
        written = true;
    } catch (const vorrata::TagWriteError&) {
    } catch (const vorrata::AudioMetadataError&) {
    } catch (const std::system_error&) {
    }
    for (const auto& entry : fs::directory_iterator(folder())) {
        if (entry.path().filename().string().rfind(".vr-", 0) == 0) {
            fail("temporary file left behind");
        }
    }
    if (!written && readAll(file) != old) {
        fail("a failed write changed the file");
    }
    if (written) {
        try {
            (void)vorrata::AVAudioMetadataReader().read(file);
        } catch (const vorrata::AudioMetadataError&) {
            fail("a written file does not read back");
        }
    }
    fs::remove(file);
    return 0;
}
