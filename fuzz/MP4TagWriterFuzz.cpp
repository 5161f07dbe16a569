#include "TagWriterFuzzing.h"
#include "media/MP4TagWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vorrata::fuzz::fuzzTagWriter(data, size, &vorrata::MP4TagWriter::plan);
}
