// Shared body of the tag-writer fuzz targets. The first input byte chooses which fields the
// write carries; the rest is the old file. A write must either refuse with a typed error or
// produce a file that the same writer accepts again and rewrites to identical bytes, so a
// file we wrote never becomes one we cannot write or read back the same way.
#pragma once

#include "media/TagRewrite.h"
#include "media/TagWriteError.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vorrata::fuzz {

inline TagFields fieldsFor(uint8_t choice) {
    TagFields fields;
    if (choice & 0x01)
        fields.title = "Fuzzed title";
    if (choice & 0x02)
        fields.artist = "";
    if (choice & 0x04)
        fields.lyrics = "la la\nla";
    // A PNG signature is embedded as it is, so no image decoding runs while fuzzing.
    if (choice & 0x08)
        fields.artwork = std::string("\x89PNG\r\n\x1A\n tiny", 13);
    if (choice & 0x10)
        fields.trackNumber = -70000;
    if (choice & 0x20)
        fields.year = 2024;
    if (choice & 0x40)
        fields.album = std::string(300, 'a');
    return fields;
}

/**
 * For LLVMFuzzerInitialize: adds "-max_len=<bytes>" to the arguments unless one is given.
 * libFuzzer otherwise caps inputs near the largest seed, far below the sizes at which
 * deeply nested structures overflow a stack.
 */
inline void defaultMaxLen(int* argc, char*** argv, size_t bytes) {
    for (int i = 1; i < *argc; ++i) {
        if (std::string((*argv)[i]).rfind("-max_len=", 0) == 0) {
            return;
        }
    }
    static std::string flag;
    static std::vector<char*> arguments;
    flag = "-max_len=" + std::to_string(bytes);
    arguments.assign(*argv, *argv + *argc);
    arguments.push_back(flag.data());
    arguments.push_back(nullptr);
    *argv = arguments.data();
    *argc += 1;
}

template <typename Plan> int fuzzTagWriter(const uint8_t* data, size_t size, Plan plan) {
    if (size == 0) {
        return 0;
    }
    const TagFields fields = fieldsFor(data[0]);
    const std::string old(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string first;
    try {
        MemoryByteSource source(old);
        RewritePlan written = plan(source, fields);
        first = written.render(source);
        if (first.size() != written.size()) {
            std::fprintf(stderr, "plan size %zu but rendered %zu\n",
                         static_cast<size_t>(written.size()), first.size());
            std::abort();
        }
    } catch (const TagWriteError&) {
        return 0;
    }
    std::string second;
    try {
        MemoryByteSource source(first);
        second = plan(source, fields).render(source);
    } catch (const TagWriteError& error) {
        std::fprintf(stderr, "own output refused: %s\n", error.what());
        std::abort();
    }
    if (second != first) {
        std::fprintf(stderr, "rewriting own output changed it\n");
        std::abort();
    }
    return 0;
}

} // namespace vorrata::fuzz
