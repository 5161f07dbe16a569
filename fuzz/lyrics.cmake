# Lyrics text from outside: lyrics tags of audio files, side files next to them, the online
# lyrics service and what the user types.
vorrata_add_fuzzer(LRCFuzz SOURCES LRCFuzz.cpp LIBS vorrata_lyrics_text)
# Records of the online lyrics service (one and arrays) and the lyrics payloads devices send.
vorrata_add_fuzzer(LRCLIBJsonFuzz SOURCES LRCLIBJsonFuzz.cpp LIBS vorrata_lyrics_text)
# Answers of the album art and artist photo searches.
vorrata_add_fuzzer(ArtworkJsonFuzz SOURCES ArtworkJsonFuzz.cpp LIBS vorrata_lyrics)
