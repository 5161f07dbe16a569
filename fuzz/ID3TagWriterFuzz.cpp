#include "TagWriterFuzzing.h"
#include "media/ID3TagWriter.h"
#include "media/Mp3PlayableLength.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader's length parser sees the same untrusted bytes.
    vorrata::MemoryByteSource source(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)vorrata::readMp3PlayableLength(source);
    return vorrata::fuzz::fuzzTagWriter(data, size, &vorrata::ID3TagWriter::plan);
}
