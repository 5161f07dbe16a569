# Frames from the account relay.
vorrata_add_fuzzer(SyncMessageFuzz SOURCES SyncMessageFuzz.cpp LIBS vorrata_sync)
