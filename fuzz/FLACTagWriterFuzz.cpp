/*
 * Puts the FLAC writer's plan function through the shared rewrite check.
 */
#include "TagWriterFuzzing.h"
#include "media/FLACTagWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vorrata::fuzz::fuzzTagWriter(data, size, &vorrata::FLACTagWriter::plan);
}
