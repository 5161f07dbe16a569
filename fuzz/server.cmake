# Outside input of the LAN server: requests from the network and pair links.
vorrata_add_fuzzer(HttpRequestFuzz SOURCES HttpRequestFuzz.cpp LIBS vorrata_server)
vorrata_add_fuzzer(PairLinkFuzz SOURCES PairLinkFuzz.cpp LIBS vorrata_server)
find_package(nlohmann_json 3.11 REQUIRED)
vorrata_add_fuzzer(ManifestJsonFuzz SOURCES ManifestJsonFuzz.cpp
    LIBS vorrata_server nlohmann_json::nlohmann_json)
