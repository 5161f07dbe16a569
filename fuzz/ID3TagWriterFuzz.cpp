/*
 * Feeds the same bytes first to the MP3 length reader, then to the shared rewrite check with the
 * ID3 writer's plan.
 */
#include "TagWriterFuzzing.h"
#include "media/ID3TagWriter.h"
#include "lib/ffmpeg/Mp3PlayableLength.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader's length parser sees the same untrusted bytes.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)vorrata::readMp3PlayableLength(size, [&](uint64_t offset, size_t count) {
        // substr throws for an offset past the end, so such reads yield an empty string.
        return offset >= size ? std::string() : std::string(bytes.substr(offset, count));
    });
    return vorrata::fuzz::fuzzTagWriter(data, size, &vorrata::ID3TagWriter::plan);
}
