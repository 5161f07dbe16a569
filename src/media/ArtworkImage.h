#pragma once

#include <string>
#include <string_view>

namespace vorrata {

/** Cover bytes ready to embed, with the type they are labelled as. */
struct ArtworkImage {
    std::string bytes;
    bool isPng = false; // otherwise JPEG

    [[nodiscard]] const char* mimeType() const noexcept {
        return isPng ? "image/png" : "image/jpeg";
    }

    /**
     * PNG and JPEG bytes are kept unchanged; any other image (WebP, GIF, BMP, ...) is
     * re-encoded as JPEG, so a picture is never labelled with a type it does not have.
     * Throws TagWriteError(malformedFile, "unreadable artwork") when the bytes are no image.
     * Any worker thread.
     */
    [[nodiscard]] static ArtworkImage prepare(std::string_view imageBytes);

    /** The text of the malformedFile error prepare() throws for bytes that are no image. */
    static constexpr const char* kUnreadable = "unreadable artwork";
};

} // namespace vorrata
