# Picture files from outside (tag pictures, online art, covers from phones) through the one
# decode gate. Seeds in fuzz/ArtworkDecodeFuzz/seeds/: a 16 x 12 gradient in each allowed
# format, made with ImageMagick's convert (baseline and progressive JPEG, RGB and RGBA PNG,
# WebP, GIF, BMP), the JPEG again with an EXIF block giving orientation 6, and a 16 x 12 PNG
# whose text chunk after the pixels claims 1,426,063,397 bytes (272 bytes in all).
vorrata_add_fuzzer(ArtworkDecodeFuzz SOURCES ArtworkDecodeFuzz.cpp LIBS vorrata_image)
