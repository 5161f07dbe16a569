/*
 * Runs the MP4 writer's plan through the shared rewrite check, with inputs up to 512 KiB by
 * default.
 */
#include "TagWriterFuzzing.h"
#include "media/MP4TagWriter.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    vorrata::fuzz::defaultMaxLen(argc, argv, 512 << 10);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vorrata::fuzz::fuzzTagWriter(data, size, &vorrata::MP4TagWriter::plan);
}
