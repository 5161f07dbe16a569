# Answers of the share service: song records, match, search and link replies, artwork addresses.
vorrata_add_fuzzer(ShareReplyFuzz SOURCES ShareReplyFuzz.cpp LIBS vorrata_sharing_client)
# Answers of the wishlist service and the catalogue, and the song-recognition shares that
# arrive as text.
vorrata_add_fuzzer(WishlistReplyFuzz SOURCES WishlistReplyFuzz.cpp LIBS vorrata_sharing)
vorrata_add_fuzzer(RecognitionShareFuzz SOURCES RecognitionShareFuzz.cpp LIBS vorrata_sharing)
