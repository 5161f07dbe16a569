# The release feed the updater reads from the network.
vorrata_add_fuzzer(UpdateFeedFuzz SOURCES UpdateFeedFuzz.cpp LIBS vorrata_update)
