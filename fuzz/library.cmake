# Texts that reach the library's values from outside: thumbnails and title styles sent by
# paired devices, names from tags that get folded and indexed, and edits from phones, the
# account relay and the edit log.
vorrata_add_fuzzer(ArtThumbnailFuzz SOURCES ArtThumbnailFuzz.cpp LIBS vorrata_library)
vorrata_add_fuzzer(CoverTitleStyleFuzz SOURCES CoverTitleStyleFuzz.cpp LIBS vorrata_library)
vorrata_add_fuzzer(SearchFoldingFuzz SOURCES SearchFoldingFuzz.cpp LIBS vorrata_library)
vorrata_add_fuzzer(LibraryEditJsonFuzz SOURCES LibraryEditJsonFuzz.cpp LIBS vorrata_library)
vorrata_add_fuzzer(LibraryEditBatchJsonFuzz SOURCES LibraryEditBatchJsonFuzz.cpp LIBS vorrata_library)
vorrata_add_fuzzer(RelayEditJsonFuzz SOURCES RelayEditJsonFuzz.cpp LIBS vorrata_library)
