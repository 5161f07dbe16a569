# Decoders of edits from phones, the account relay and the edit log.
vorrata_add_fuzzer(LibraryEditJsonFuzz SOURCES LibraryEditJsonFuzz.cpp LIBS vorrata_library)
vorrata_add_fuzzer(LibraryEditBatchJsonFuzz SOURCES LibraryEditBatchJsonFuzz.cpp LIBS vorrata_library)
vorrata_add_fuzzer(RelayEditJsonFuzz SOURCES RelayEditJsonFuzz.cpp LIBS vorrata_library)
