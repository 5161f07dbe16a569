# Tag writers over untrusted files: each target parses an old file and plans the new one.
# Seeds in fuzz/<Name>/seeds/: first byte = field choice (see TagWriterFuzzing.h), then a
# file: tiny real files made with ffmpeg (0.05 s of sine, tags and a cover via -metadata and
# an attached picture), plus hand-built odd layouts from the unit tests (v2.3 unsynchronised
# and extended-header tags, a v2.4 footer, moov-first and moov-last MP4, FLAC with every block
# type). fuzz/make-media-seeds.sh rebuilds them.
# TagWriteFuzz runs the whole write on a file (second byte: 0 flac, 1 mp3, 2 m4a); its seeds
# are the others' with that byte inserted. The MP4 targets take inputs of up to 512 KiB unless
# -max_len says otherwise (deep atom nesting only hurts in large files), and a seed nests
# tracks past the 64 levels the walks accept.
foreach(name FLACTagWriterFuzz ID3TagWriterFuzz MP4TagWriterFuzz TagWriteFuzz)
    vorrata_add_fuzzer(${name} SOURCES ${name}.cpp LIBS vorrata_media)
endforeach()
