# Decoders of edits from phones, the account relay and the edit log.
vorrata_add_fuzzer(LibraryEditJson SOURCES LibraryEditJsonFuzz.cpp LIBS vorrata_library)
vorrata_add_fuzzer(LibraryEditBatchJson SOURCES LibraryEditBatchJsonFuzz.cpp LIBS vorrata_library)
vorrata_add_fuzzer(RelayEditJson SOURCES RelayEditJsonFuzz.cpp LIBS vorrata_library)
