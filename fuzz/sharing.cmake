# Answers of the share service: song records, match, search and link replies, artwork addresses.
vorrata_add_fuzzer(ShareReplyFuzz SOURCES ShareReplyFuzz.cpp LIBS vorrata_sharing_client)
