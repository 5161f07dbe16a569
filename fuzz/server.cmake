# Outside input of the LAN server: requests from the network and pair links.
vorrata_add_fuzzer(HttpRequestFuzz SOURCES HttpRequestFuzz.cpp LIBS vorrata_server)
vorrata_add_fuzzer(PairLinkFuzz SOURCES PairLinkFuzz.cpp LIBS vorrata_server)
