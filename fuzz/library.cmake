# Texts that reach the library's values from outside: thumbnails and title styles sent by
# paired devices, and names from tags that get folded and indexed.
vorrata_add_fuzzer(ArtThumbnailFuzz SOURCES ArtThumbnailFuzz.cpp LIBS vorrata_library)
vorrata_add_fuzzer(CoverTitleStyleFuzz SOURCES CoverTitleStyleFuzz.cpp LIBS vorrata_library)
vorrata_add_fuzzer(SearchFoldingFuzz SOURCES SearchFoldingFuzz.cpp LIBS vorrata_library)
